// The page's one state: what the panels share. It changes only through the functions here,
// each of which tells the panels that listen for that change.

export const state = {
  ready: false, // a worker has started: the commands can run
  entries: [], // the chosen files: { file, handle, row parts, url, content }
  job: null, // the conversion under way: { cancel() }
  // The content in the editor: { bytes, entry, decoded, names: { file, content }, history,
  // changes (the compare's ranges, or null) }; null until View is pressed.
  shown: null,
};

const listeners = { ready: [], entries: [], job: [], shown: [], edited: [], changes: [] };

// Calls `listener` after each change of that name.
export function on(change, listener) {
  listeners[change].push(listener);
}
const tell = (change, detail) => {
  for (const listener of listeners[change]) listener(detail);
};

export function setReady() {
  state.ready = true;
  tell('ready');
}

export function setEntries(entries) {
  state.entries = entries;
  tell('entries');
}

export function setJob(job) {
  state.job = job;
  tell('job');
}

export function showContent(shown) {
  state.shown = { changes: null, ...shown };
  tell('shown');
}

// The content's bytes changed (an edit, an undo or a redo) over [start, end).
export function edited(range) {
  tell('edited', range);
}

// The ranges that differ from a compared content ({ ranges, bytes }), or null.
export function setChanges(changes) {
  state.shown.changes = changes;
  tell('changes');
}
