// Narrowing down across saves, the way players find their gold: the places that held a
// number in the first snapshot, then only those that in the next one hold a given number,
// or changed, stayed, grew or shrank. Any number of snapshots; each place keeps its value in
// every one. Millions of places are kept in typed arrays. No DOM here, so it is tested in
// Node.
import { READERS as ALL_READERS, WIDTHS } from './values.js';
import { offsetArray } from './search.js';

// 64-bit numbers are not searched for, so not narrowed down either.
const READERS = Object.fromEntries(
  Object.entries(ALL_READERS).filter(([kind]) => !kind.endsWith('64') || kind.startsWith('f')),
);
export const RULES = ['equals', 'changed', 'unchanged', 'increased', 'decreased'];

const viewOf = (bytes) => new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);

// A narrowing that starts from the offsets a search found in the first snapshot (any array
// of them). `found` is how many the search found in all, when it kept fewer.
export function startNarrowing(kind, bytes, offsets, found = offsets.length) {
  if (!(kind in READERS)) throw new RangeError(`only numbers can be narrowed down, not ${kind}`);
  const view = viewOf(bytes);
  const kept = offsetArray(offsets.length, bytes.length);
  kept.set(offsets);
  const values = new Float64Array(kept.length);
  for (let i = 0; i < kept.length; i++) values[i] = READERS[kind](view, kept[i]);
  return { kind, snapshots: 1, offsets: kept, values: [values], dropped: found - kept.length };
}

// The places that in `bytes`, the next snapshot, keep to `rule` ('equals' with `value`, with
// `tolerance` for floats; or changed, unchanged, increased, decreased against the last
// snapshot). A new narrowing; the one given is left as it was, so a step can be undone.
export function narrow(state, bytes, rule, value, tolerance = 0) {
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
  const last = state.values[state.values.length - 1];
  const chosen = new Uint8Array(state.offsets.length);
  const now = new Float64Array(state.offsets.length);
  let count = 0;
  for (let i = 0; i < state.offsets.length; i++) {
    const offset = state.offsets[i];
    if (offset + width > bytes.length) continue;
    now[i] = read(view, offset);
    if (keep(now[i], last[i])) {
      chosen[i] = 1;
      count++;
    }
  }
  const pick = (from, into) => {
    for (let i = 0, at = 0; i < from.length; i++) if (chosen[i]) into[at++] = from[i];
    return into;
  };
  const offsets = pick(state.offsets, new state.offsets.constructor(count));
  const values = [...state.values, now].map((column) => pick(column, new Float64Array(count)));
  return { kind: state.kind, snapshots: state.snapshots + 1, offsets, values, dropped: state.dropped };
}

// The place at `index`: its offset and its value in each snapshot.
export const placeAt = (state, index) => ({
  offset: state.offsets[index],
  values: state.values.map((column) => column[index]),
});
