// Narrowing down across saves, the way players find their gold: start from the places that
// held a number in the first snapshot (a search), or from every place of a kind when the
// value is not known, then keep only those that in the next snapshot keep to a rule: equal
// to a number or not, between two, changed, unchanged, increased or decreased (by a number
// or at all). Any number of snapshots; a step leaves the one before it as it was, so it can
// be undone. The places are kept as Places (a list or a bitmap), and each place's values
// are read from the snapshots, which a narrowing keeps. No DOM here, so it is tested in Node.
import { Places, placeCollector } from './places.js';
import { inSteps, runWhole } from './slices.js';
import { READERS, WIDTHS, isBig, isFloat, parseValue } from './values.js';
import { NumberError } from './numbers.js';

// Each rule, and how many numbers it is given.
export const RULES = {
  equals: 1,
  notEquals: 1,
  changed: 0,
  unchanged: 0,
  increased: 0,
  decreased: 0,
  increasedBy: 1,
  decreasedBy: 1,
  between: 2,
};

// Places visited between two yields: a few milliseconds of work.
const STEP_UNITS = 1 << 16;

const viewOf = (bytes) => new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);

// A narrowing that starts from `places` (a Places) in `bytes`, the first snapshot, which it
// keeps: give it a copy of a content that may change.
export function startNarrowing(kind, bytes, places) {
  if (!(kind in WIDTHS)) throw new RangeError(`only numbers can be narrowed down, not ${kind}`);
  return { kind, alignment: places.alignment, snapshots: [bytes], places };
}

// A narrowing from every place of `kind` at a multiple of `alignment`: the value unknown.
export function startEverywhere(kind, alignment, bytes) {
  if (![1, 2, 4, 8].includes(alignment)) throw new RangeError(`an alignment is 1, 2, 4 or 8, not ${alignment}`);
  return startNarrowing(kind, bytes, Places.all(alignment, bytes.length, WIDTHS[kind] ?? 1));
}

// The numbers a rule is given, from the texts a player typed; a NumberError says what is
// wrong with one. A value compared with must fit the kind; a difference or a bound need not.
export function ruleValues(kind, rule, texts) {
  if (!(rule in RULES)) throw new RangeError(`unknown rule ${rule}`);
  return texts.slice(0, RULES[rule]).map((text) => {
    if (String(text).trim() === '') throw new NumberError('a number is needed for this rule', '这个条件需要一个数字');
    return parseValue(kind, text, { anySize: rule !== 'equals' && rule !== 'notEquals' });
  });
}

// Whether a place keeps to `rule`, from its value now and in the snapshot before.
function keeper(kind, rule, [a, b], tolerance) {
  const float = isFloat(kind);
  const near = (x, y) => (float ? Math.abs(x - y) <= tolerance : x === y);
  const [low, high] = a > b ? [b, a] : [a, b];
  const zero = isBig(kind) ? 0n : 0;
  const slack = float ? tolerance : zero;
  return {
    equals: (now) => near(now, a),
    notEquals: (now) => !near(now, a),
    // Floats by their bits, so that NaN stays NaN and -0 is not 0.
    changed: (now, before) => (float ? !Object.is(now, before) : now !== before),
    unchanged: (now, before) => (float ? Object.is(now, before) : now === before),
    increased: (now, before) => now > before,
    decreased: (now, before) => now < before,
    increasedBy: (now, before) => near(now - before, a),
    decreasedBy: (now, before) => near(before - now, a),
    between: (now) => now >= low - slack && now <= high + slack,
  }[rule];
}

// One step: the places of `state` that in `bytes`, the next snapshot, keep to `rule` with
// `values` (from ruleValues) and, for floats, `tolerance`. A generator for runSliced; it
// returns the new narrowing, which keeps `bytes` as its last snapshot.
export function* narrowing(state, bytes, rule, values = [], tolerance = 0) {
  if (!(rule in RULES)) throw new RangeError(`unknown rule ${rule}`);
  if (values.length < RULES[rule]) throw new RangeError(`${rule} needs ${RULES[rule]} numbers`);
  const { kind, places } = state;
  const read = READERS[kind];
  const width = WIDTHS[kind];
  const keep = keeper(kind, rule, values, tolerance);
  const last = viewOf(state.snapshots[state.snapshots.length - 1]);
  const next = viewOf(bytes);
  const kept = placeCollector(places.alignment, places.length);
  const visit = (offset) => {
    if (offset + width <= bytes.length && keep(read(next, offset), read(last, offset))) kept.add(offset);
  };
  const unitsAStep = places.bits ? STEP_UNITS / 32 : STEP_UNITS;
  yield* inSteps(places.units, unitsAStep, (from, to) => places.each(from, to, visit));
  return { ...state, snapshots: [...state.snapshots, bytes], places: kept.done() };
}

export const narrow = (...args) => runWhole(narrowing(...args));

// The value at `offset` in each snapshot; null where a snapshot ends before it.
export function valuesAt(state, offset) {
  const width = WIDTHS[state.kind];
  return state.snapshots.map((bytes) =>
    offset + width <= bytes.length ? READERS[state.kind](viewOf(bytes), offset) : null,
  );
}
