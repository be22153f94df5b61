// Narrowing: the places a number search found, kept or dropped snapshot by snapshot. A
// snapshot is another chosen file: its decoded content, or the file itself. A step waits
// for its snapshot to be read; a new search or a new content drops it.
import { offsetText } from '../editor/hex.js';
import { narrow, placeAt, startNarrowing } from '../editor/narrow.js';
import { WIDTHS } from '../editor/search.js';
import { $, write, oneTabStop, startWork } from './dom.js';
import { moveCursor, focusView } from './hexview.js';
import { listSnapshots, snapshotBytes } from './snapshots.js';
import { state, on } from './state.js';
import { counted } from './texts.js';

// A search keeps this many places for a narrowing (8 MiB of u8, 32 MiB of u32 and more);
// the page says so when it found more.
export const PLACES_KEPT = 1 << 23;
const PLACES_LISTED = 500;

let narrowing = null;
let pending = null; // the step waiting for its snapshot

function drop() {
  pending?.cancel();
  pending = null;
  narrowing = null;
  $('narrow').hidden = true;
}

// Starts over from what a search found; a search for no number ends the narrowing.
export function narrowFrom(kind, found) {
  drop();
  if (!(kind in WIDTHS)) return;
  narrowing = startNarrowing(kind, state.shown.bytes, found.offsets, found.count);
  listSnapshots($('narrow-source'));
  $('narrow').hidden = false;
  showPlaces();
}

function showPlaces() {
  const { snapshots, offsets, dropped } = narrowing;
  const left = offsets.length;
  write(
    $('narrow-count'),
    `${snapshots} 个快照, 剩下 ${left} 处.`,
    `${counted(snapshots, 'snapshot', 'snapshots')}, ${counted(left, 'place', 'places')} left.`,
  );
  const note = $('narrow-dropped');
  note.hidden = dropped === 0;
  if (dropped > 0) {
    const last = `0x${offsetText(narrowing.offsets.length ? narrowing.offsets[narrowing.offsets.length - 1] : 0)}`;
    write(
      note,
      `只保留了找到的前 ${PLACES_KEPT} 处 (到 ${last} 为止), 之后的 ${dropped} 处没有保留; 请查找一个不那么常见的值.`,
      `Only the first ${PLACES_KEPT} places found are kept (up to ${last}); the ${dropped} found after them are not: search for a less common value.`,
      'warn',
    );
  }
  const table = $('places');
  table.replaceChildren();
  for (let i = 0; i < Math.min(left, PLACES_LISTED); i++) {
    const { offset, values } = placeAt(narrowing, i);
    const line = table.insertRow();
    const jump = document.createElement('button');
    jump.type = 'button';
    jump.textContent = `0x${offsetText(offset)}`;
    jump.tabIndex = i === 0 ? 0 : -1;
    jump.lang = 'en';
    jump.addEventListener('click', () => {
      moveCursor(offset, false);
      focusView();
    });
    line.insertCell().append(jump);
    line.insertCell().textContent = values.join(' → ');
  }
}

async function step() {
  if (!narrowing || pending) return;
  const from = narrowing;
  const work = startWork([$('narrow-go')], $('narrow-cancel'));
  pending = work;
  try {
    const bytes = await snapshotBytes($('narrow-source'), $('narrow-count'), work.signal);
    if (!bytes || narrowing !== from) return;
    const rule = $('narrow-rule').value;
    const typed = $('narrow-value').value.trim();
    const value = typed === '' ? NaN : Number(typed);
    const tolerance = from.kind.startsWith('f') ? Number($('search-tolerance').value) : 0;
    narrowing = narrow(from, bytes, rule, value, tolerance);
    showPlaces();
  } catch (error) {
    if (error.name === 'AbortError') {
      if (narrowing === from) showPlaces();
    } else write($('narrow-count'), '无法筛选.', error.message, 'bad');
  } finally {
    work.end();
    if (pending === work) pending = null;
  }
}

export function setupNarrowing() {
  $('narrow-rule').addEventListener('change', () => {
    $('narrow-value').hidden = $('narrow-rule').value !== 'equals';
  });
  $('narrow-go').addEventListener('click', step);
  oneTabStop($('places'));
  on('shown', drop);
  on('entries', () => listSnapshots($('narrow-source')));
}
