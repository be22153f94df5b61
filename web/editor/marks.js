// Named places in a save ("gold, u32 at 0x1A2B"): kept as a small JSON file a player can
// share, and read and written by name in any save. No DOM here, so it is tested in Node.
import { WIDTHS, READERS, valueBytes } from './values.js';
const FORMAT = 'norvak-marks';

// A mark as it may be kept: a RangeError says what is wrong with one read from a file.
export function checkedMark(mark) {
  if (!mark || typeof mark !== 'object') throw new RangeError('a mark must be an object');
  const name = typeof mark.name === 'string' ? mark.name.trim() : '';
  if (!name || name.length > 100) throw new RangeError('a mark needs a name of 1 to 100 characters');
  if (!(mark.kind in WIDTHS)) throw new RangeError(`${name}: unknown kind ${mark.kind}`);
  if (!Number.isSafeInteger(mark.offset) || mark.offset < 0)
    throw new RangeError(`${name}: the offset must be a whole number, 0 or more`);
  return { name, kind: mark.kind, offset: mark.offset };
}

// Adds or replaces (by name) a mark; a new list.
export function withMark(marks, mark) {
  const checked = checkedMark(mark);
  return [...marks.filter((other) => other.name !== checked.name), checked].sort((a, b) => a.offset - b.offset);
}

export const describe = ({ name, kind, offset }) => `${name}, ${kind} at 0x${offset.toString(16).toUpperCase()}`;

// The value a mark names in `bytes`, or null when the content is too short for it.
export function valueOf(bytes, { kind, offset }) {
  if (offset + WIDTHS[kind] > bytes.length) return null;
  return READERS[kind](new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength), offset);
}

// The bytes to write at the mark for a value typed by the player.
export const bytesFor = ({ kind }, text) => valueBytes(kind, text);

export const toJson = (marks) =>
  `${JSON.stringify({ format: FORMAT, version: 1, marks: marks.map(checkedMark) }, null, 2)}\n`;

export function fromJson(text) {
  let data;
  try {
    data = JSON.parse(text);
  } catch {
    throw new RangeError('this is no marks file: it is not JSON');
  }
  if (!data || data.format !== FORMAT || !Array.isArray(data.marks)) throw new RangeError('this is no marks file');
  return data.marks.reduce(withMark, []);
}
