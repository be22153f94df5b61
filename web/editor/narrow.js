// Narrowing down across saves, the way players find their gold: the places that held a
// number in the first snapshot, then only those that in the next one hold a given number,
// or changed, stayed, grew or shrank. Any number of snapshots; each place keeps its value in
// every one. No DOM here, so it is tested in Node.
'use strict';

const READERS = {
  u8: (view, at) => view.getUint8(at),
  i8: (view, at) => view.getInt8(at),
  u16: (view, at) => view.getUint16(at, true),
  i16: (view, at) => view.getInt16(at, true),
  u32: (view, at) => view.getUint32(at, true),
  i32: (view, at) => view.getInt32(at, true),
  f32: (view, at) => view.getFloat32(at, true),
  f64: (view, at) => view.getFloat64(at, true),
};
const WIDTH = { u8: 1, i8: 1, u16: 2, i16: 2, u32: 4, i32: 4, f32: 4, f64: 8 };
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
  const width = WIDTH[state.kind];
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
