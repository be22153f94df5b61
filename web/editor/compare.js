// Comparing two saves' contents: the ranges of bytes that differ, counted, and the next or
// previous one from a place. Bytes past the shorter content count as changed. No DOM here,
// so it is tested in Node.
import { runWhole } from './slices.js';

// Bytes compared between two yields: a few milliseconds of work.
const STEP_BYTES = 4 << 20;

// [[start, end), ...] in order, and how many bytes they cover: { ranges, bytes }. A
// generator for runSliced.
export function* comparing(a, b) {
  const common = Math.min(a.length, b.length);
  const ranges = [];
  let changed = 0;
  // Four bytes at a time where both start on a word: most of a save does not change.
  const aligned = a.byteOffset % 4 === 0 && b.byteOffset % 4 === 0;
  const words = aligned ? Math.floor(common / 4) : 0;
  const wa = aligned ? new Uint32Array(a.buffer, a.byteOffset, words) : null;
  const wb = aligned ? new Uint32Array(b.buffer, b.byteOffset, words) : null;
  let start = -1;
  const close = (at) => {
    if (start >= 0) {
      ranges.push([start, at]);
      changed += at - start;
      start = -1;
    }
  };
  let i = 0;
  for (let checkpoint = STEP_BYTES; i < common; checkpoint += STEP_BYTES) {
    const stop = Math.min(common, checkpoint);
    while (i < stop) {
      if (start < 0 && i % 4 === 0 && i / 4 < words) {
        let w = i / 4;
        const lastWord = Math.min(words, stop / 4);
        while (w < lastWord && wa[w] === wb[w]) w++;
        i = w * 4;
        if (i >= stop) break;
      }
      if (a[i] !== b[i]) {
        if (start < 0) start = i;
      } else {
        close(i);
      }
      i++;
    }
    yield stop / Math.max(common, 1);
  }
  close(common);
  if (a.length !== b.length) {
    const end = Math.max(a.length, b.length);
    const last = ranges[ranges.length - 1];
    if (last && last[1] === common) {
      last[1] = end;
    } else ranges.push([common, end]);
    changed += end - common;
  }
  return { ranges, bytes: changed };
}

// The same at once: for tests and small contents.
export const changedRanges = (a, b) => runWhole(comparing(a, b));

// The index of the first range that starts after `at`, or -1.
export function nextRange(ranges, at) {
  let low = 0,
    high = ranges.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (ranges[middle][0] > at) high = middle;
    else low = middle + 1;
  }
  return low < ranges.length ? low : -1;
}

// The index of the last range that starts before `at`, or -1.
export function previousRange(ranges, at) {
  let low = 0,
    high = ranges.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (ranges[middle][0] < at) low = middle + 1;
    else high = middle;
  }
  return low - 1;
}

// The ranges that touch [start, end), for drawing a few rows.
export function rangesIn(ranges, start, end) {
  let low = 0,
    high = ranges.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (ranges[middle][1] <= start) low = middle + 1;
    else high = middle;
  }
  const touching = [];
  for (let i = low; i < ranges.length && ranges[i][0] < end; i++) touching.push(ranges[i]);
  return touching;
}
