// Compare: the ranges that differ from another chosen file's content (by default the one
// after the file shown), found in slices with its progress and a Cancel, marked in the
// view, counted and listed with the bytes on both sides, and a jump to the next or previous
// one.
import { comparing, nextRange, previousRange } from '../editor/compare.js';
import { hexByte, offsetText } from '../editor/hex.js';
import { runSliced } from '../editor/slices.js';
import { compareWith } from './choices.js';
import { $, write, oneTabStop, startWork, showShare } from './dom.js';
import { cursor, selectRange } from './hexview.js';
import { listSnapshots, selectedEntry, snapshotBytes } from './snapshots.js';
import { state, on, setChanges } from './state.js';
import { counted } from './texts.js';

const RANGES_LISTED = 500;
// A range's first bytes, in hex; a side that ends before the range shows what it has.
const SHOWN_OF_RANGE = 8;
let pending = null;

function rangeBytes(bytes, start, end) {
  const part = bytes.subarray(start, Math.min(end, start + SHOWN_OF_RANGE));
  return [...part].map(hexByte).join(' ') + (end - start > SHOWN_OF_RANGE ? ' …' : '') || '—';
}

function showChange(index) {
  const [start, end] = state.shown.changes.ranges[index];
  selectRange(start, Math.min(end, state.shown.bytes.length) - 1);
}

function listChanges(ranges, bytes, other) {
  const list = $('changes');
  list.replaceChildren();
  ranges.slice(0, RANGES_LISTED).forEach(([start, end], index) => {
    const item = document.createElement('li');
    const jump = document.createElement('button');
    jump.type = 'button';
    jump.lang = 'en'; // offsets and hex digits
    jump.tabIndex = index === 0 ? 0 : -1;
    jump.textContent =
      `0x${offsetText(start)}  ${counted(end - start, 'byte', 'bytes')}  ` +
      `${rangeBytes(bytes, start, end)} → ${rangeBytes(other, start, end)}`;
    jump.addEventListener('click', () => showChange(index));
    item.append(jump);
    list.append(item);
  });
}

async function compare() {
  if (!state.shown || pending) return;
  const shown = state.shown;
  const report = $('compare-count');
  const work = startWork([$('compare-go')], $('compare-cancel'));
  pending = work;
  try {
    const other = await snapshotBytes($('compare-source'), report, work.signal);
    if (!other || state.shown !== shown) return;
    write(report, '正在对比…', 'Comparing…', 'working');
    const started = performance.now();
    const changes = await runSliced(comparing(shown.bytes, other), {
      signal: work.signal,
      onProgress: (share) => showShare($('compare-progress'), share),
    });
    report.dataset.ms = (performance.now() - started).toFixed(1);
    const { ranges, bytes } = changes;
    const listed = ranges.length > RANGES_LISTED;
    write(
      report,
      `${ranges.length} 处不同, 共 ${bytes} 字节${listed ? ` (列出前 ${RANGES_LISTED} 处)` : ''}.`,
      `${counted(ranges.length, 'range', 'ranges')}, ${counted(bytes, 'byte', 'bytes')} differ${listed ? `, the first ${RANGES_LISTED} listed` : ''}.`,
    );
    $('diff-previous').disabled = $('diff-next').disabled = ranges.length === 0;
    listChanges(ranges, shown.bytes, other);
    setChanges(changes);
  } catch (error) {
    if (error.name !== 'AbortError') throw error;
    if (state.shown === shown) write(report, '已取消.', 'Cancelled.', 'warn');
  } finally {
    showShare($('compare-progress'), null);
    work.end();
    pending = null;
  }
}

// Lists the chosen files to compare with: the one chosen stays while it is there; otherwise
// another file than the one shown.
function chooseOther() {
  const select = $('compare-source');
  const kept = state.entries.indexOf(selectedEntry(select));
  const shown = state.shown ? state.entries.indexOf(state.shown.entry) : -1;
  listSnapshots(select, kept >= 0 ? kept : compareWith(state.entries.length, shown));
}

function jumpToChange(forward) {
  const ranges = state.shown?.changes?.ranges;
  if (!ranges?.length) return;
  let index = forward ? nextRange(ranges, cursor()) : previousRange(ranges, cursor());
  if (index < 0) index = forward ? 0 : ranges.length - 1; // round again
  showChange(index);
}

export function setupCompare() {
  $('compare-go').addEventListener('click', compare);
  $('diff-next').addEventListener('click', () => jumpToChange(true));
  $('diff-previous').addEventListener('click', () => jumpToChange(false));
  oneTabStop($('changes'));
  on('shown', () => {
    pending?.cancel();
    $('compare-count').replaceChildren();
    $('changes').replaceChildren();
    $('diff-previous').disabled = $('diff-next').disabled = true;
    $('compare-source').replaceChildren(); // a new content: another file than this one
    chooseOther();
  });
  on('entries', chooseOther);
}
