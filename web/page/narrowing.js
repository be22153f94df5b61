// Narrowing: places kept or dropped snapshot by snapshot, from what a number search found or
// from every place of a type when the value is not known. A snapshot is another chosen file:
// its decoded content, or the file itself; by default the next one after those used. Each
// step runs in slices with its progress and a Cancel, and can be undone; a new search or a
// new content starts over.
import { offsetText } from '../editor/hex.js';
import { RULES, narrowing, ruleValues, startEverywhere, startNarrowing, valuesAt } from '../editor/narrow.js';
import { copying, runSliced } from '../editor/slices.js';
import { isFloat } from '../editor/values.js';
import { nextSnapshot } from './choices.js';
import { $, write, oneTabStop, startWork, showShare } from './dom.js';
import { moveCursor, focusView } from './hexview.js';
import { listSnapshots, selectedEntry, snapshotBytes } from './snapshots.js';
import { state, on } from './state.js';
import { counted } from './texts.js';

const PLACES_LISTED = 500;

let steps = []; // the narrowing after each step, the first from the start
let used = []; // the entries each snapshot came from (the content shown for the first)
let pending = null; // the step under way
let picked = false; // the player chose the next snapshot

const current = () => steps[steps.length - 1] ?? null;

function stop() {
  pending?.cancel();
  pending?.end();
  pending = null;
  showShare($('narrow-progress'), null);
}

// Lists the chosen files as snapshots: the one the player chose stays chosen while it is
// there; otherwise the next one after those used.
function chooseSource() {
  const select = $('narrow-source');
  const kept = picked ? state.entries.indexOf(selectedEntry(select)) : -1;
  picked = kept >= 0;
  const usedIndices = used.map((entry) => state.entries.indexOf(entry)).filter((index) => index >= 0);
  listSnapshots(select, kept >= 0 ? kept : nextSnapshot(state.entries.length, usedIndices));
}

// Starts over from a narrowing made by `start(copy)` from a copy of the content shown, taken
// in slices; an edit or a new content meanwhile is not in the copy or drops the start.
async function begin(start) {
  stop();
  const shown = state.shown;
  const work = startWork([$('narrow-all'), $('narrow-go'), $('narrow-undo')], $('narrow-cancel'));
  pending = work;
  $('places').replaceChildren();
  write($('narrow-count'), '正在准备…', 'Getting ready…', 'working');
  let copy = null;
  try {
    copy = await runSliced(copying(shown.bytes), { signal: work.signal });
  } catch (error) {
    if (error.name !== 'AbortError') throw error;
  }
  if (pending !== work) return; // a newer start or a new content took its place
  stop();
  if (copy) {
    steps = [start(copy)];
    used = [shown.entry];
    $('narrow-kind').value = steps[0].kind;
    $('narrow-align').value = String(steps[0].alignment);
  }
  chooseSource();
  show();
}

// Starts over from what a number search found.
export function narrowFrom(kind, places) {
  return begin((copy) => startNarrowing(kind, copy, places));
}

function startAll() {
  if (!state.shown) return;
  const kind = $('narrow-kind').value;
  const alignment = Number($('narrow-align').value);
  return begin((copy) => startEverywhere(kind, alignment, copy));
}

function valueText(value) {
  return value === null ? '—' : String(value);
}

// Shows the narrowing: its count (unless `report` is false: a failure stays there), its
// first places with their values in each snapshot, and which buttons work.
function show({ report = true } = {}) {
  const step = current();
  const ready = step !== null;
  $('narrow-go').disabled = !ready || pending !== null;
  $('narrow-undo').disabled = steps.length < 2 || pending !== null;
  $('narrow-tolerance-label').hidden = !ready || !isFloat(step.kind);
  const table = $('places');
  table.replaceChildren();
  if (!ready) {
    write(
      $('narrow-count'),
      '查找一个数值, 或者在不知道数值时从所有位置开始.',
      'Find a number, or start from every place when the value is not known.',
    );
    return;
  }
  const snapshots = step.snapshots.length;
  const left = step.places.count;
  if (report)
    write(
      $('narrow-count'),
      `${snapshots} 个快照, 剩下 ${left} 处 (${step.kind}, 对齐 ${step.alignment}).`,
      `${counted(snapshots, 'snapshot', 'snapshots')}, ${counted(left, 'place', 'places')} left (${step.kind}, alignment ${step.alignment}).`,
    );
  step.places.first(PLACES_LISTED).forEach((offset, i) => {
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
    line.insertCell().textContent = valuesAt(step, offset).map(valueText).join(' → ');
  });
}

function showRule() {
  const count = RULES[$('narrow-rule').value];
  $('narrow-value').hidden = count < 1;
  $('narrow-value2').hidden = count < 2;
}

async function step(event) {
  event.preventDefault();
  const from = current();
  if (!from || pending) return;
  const report = $('narrow-count');
  const rule = $('narrow-rule').value;
  let values;
  try {
    values = ruleValues(from.kind, rule, [$('narrow-value').value, $('narrow-value2').value]);
  } catch (error) {
    write(report, error.zh || '无法筛选.', error.message, 'bad');
    return;
  }
  const source = selectedEntry($('narrow-source'));
  const tolerance = Number($('narrow-tolerance').value) || 0;
  const work = startWork([$('narrow-go'), $('narrow-undo')], $('narrow-cancel'));
  pending = work;
  let failed = false;
  try {
    const bytes = await snapshotBytes($('narrow-source'), report, work.signal);
    failed = bytes === null; // the reason is in the report
    if (failed) return;
    write(report, '正在筛选…', 'Narrowing…', 'working');
    const next = await runSliced(narrowing(from, bytes, rule, values, tolerance), {
      signal: work.signal,
      onProgress: (share) => showShare($('narrow-progress'), share),
    });
    steps.push(next);
    used.push(source);
    picked = false;
  } catch (error) {
    failed = error.name !== 'AbortError';
    if (failed) write(report, '无法筛选.', error.message, 'bad');
  } finally {
    // Unless a new start has taken its place.
    if (pending === work) {
      stop();
      chooseSource();
      show({ report: !failed });
    }
  }
}

function undo() {
  if (steps.length < 2 || pending) return;
  steps.pop();
  used.pop();
  picked = false;
  chooseSource();
  show();
}

export function setupNarrowing() {
  $('narrow-rule').addEventListener('change', showRule);
  showRule();
  $('narrow-source').addEventListener('change', () => {
    picked = true;
  });
  $('narrow-form').addEventListener('submit', step);
  $('narrow-undo').addEventListener('click', undo);
  $('narrow-all').addEventListener('click', startAll);
  oneTabStop($('places'));
  on('shown', () => {
    stop();
    steps = [];
    used = [state.shown.entry];
    picked = false;
    chooseSource();
    show();
  });
  on('entries', chooseSource);
}
