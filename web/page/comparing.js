// Compare: the ranges that differ from another chosen file's content, marked in the view,
// counted and listed with the bytes on both sides, and a jump to the next or previous one.
import { changedRanges, nextRange, previousRange } from '../editor/compare.js';
import { hexByte, offsetText } from '../editor/hex.js';
import { $, write, oneTabStop, startWork } from './dom.js';
import { cursor, selectRange } from './hexview.js';
import { listSnapshots, snapshotBytes } from './snapshots.js';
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
  const work = startWork([$('compare-go')], $('compare-cancel'));
  pending = work;
  try {
    const other = await snapshotBytes($('compare-source'), $('compare-count'), work.signal);
    if (!other || state.shown !== shown) return;
    const started = performance.now();
    const changes = changedRanges(shown.bytes, other);
    $('compare-count').dataset.ms = (performance.now() - started).toFixed(1);
    const { ranges, bytes } = changes;
    const listed = ranges.length > RANGES_LISTED;
    write(
      $('compare-count'),
      `${ranges.length} 处不同, 共 ${bytes} 字节${listed ? ` (列出前 ${RANGES_LISTED} 处)` : ''}.`,
      `${counted(ranges.length, 'range', 'ranges')}, ${counted(bytes, 'byte', 'bytes')} differ${listed ? `, the first ${RANGES_LISTED} listed` : ''}.`,
    );
    $('diff-previous').disabled = $('diff-next').disabled = ranges.length === 0;
    listChanges(ranges, shown.bytes, other);
    setChanges(changes);
  } catch (error) {
    if (error.name !== 'AbortError') throw error;
    write($('compare-count'), '已取消.', 'Cancelled.', 'warn');
  } finally {
    work.end();
    pending = null;
  }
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
    listSnapshots($('compare-source'));
  });
  on('entries', () => listSnapshots($('compare-source')));
}
