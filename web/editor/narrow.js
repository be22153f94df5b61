// Narrowing down across saves, the way players find their gold: the places that held a
// number in the first snapshot, then only those that in the next one hold a given number,
// or changed, stayed, grew or shrank. Any number of snapshots; each place keeps its value in
// every one. No DOM here, so it is tested in Node.
'use strict';

/* global numberValues */
// In Node a module; in the page the one before it.
const { READERS: ALL_READERS, WIDTHS } = typeof require === 'function' ? require('./values.js') : numberValues;
// 64-bit numbers are not searched for, so not narrowed down either.
const READERS = Object.fromEntries(Object.entries(ALL_READERS).filter(([kind]) => !kind.endsWith('64') || kind.startsWith('f')));
const RULES = ['equals', 'changed', 'unchanged', 'increased', 'decreased'];

const viewOf = (bytes) => new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);

// A narrowing that starts from the offsets a search found in the first snapshot.
function startNarrowing(kind, bytes, offsets) {
  if (!(kind in READERS)) throw new RangeError(`only numbers can be narrowed down, not ${kind}`);
  const view = viewOf(bytes);
  return { kind, snapshots: 1, places: offsets.map((offset) => ({ offset, values: [READERS[kind](view, offset)] })) };
}

// The places that in `bytes`, the next snapshot, keep to `rule` ('equals' with `value`, with
// `tolerance` for floats; or changed, unchanged, increased, decreased against the last
// snapshot). A new narrowing; the one given is left as it was, so a step can be undone.
function narrow(state, bytes, rule, value, tolerance = 0) {
  if (!RULES.includes(rule)) throw new RangeError(`unknown rule ${rule}`);
  if (rule === 'equals' && !Number.isFinite(value)) throw new RangeError('a number is needed to compare with');
  const read = READERS[state.kind];
  const width = WIDTHS[state.kind];
  const view = viewOf(bytes);
  const keep = {
    equals: (now) => Math.abs(now - value) <= tolerance,
    changed: (now, before) => now !== before,
    unchanged: (now, before) => now === before,
    increased: (now, before) => now > before,
    decreased: (now, before) => now < before,
  }[rule];
  const places = [];
  for (const place of state.places) {
    if (place.offset + width > bytes.length) continue;
    const now = read(view, place.offset);
    if (keep(now, place.values[place.values.length - 1])) places.push({ offset: place.offset, values: [...place.values, now] });
  }
  return { kind: state.kind, snapshots: state.snapshots + 1, places };
}

const valueNarrowing = { RULES, startNarrowing, narrow };
if (typeof module === 'object' && module.exports) module.exports = valueNarrowing;
