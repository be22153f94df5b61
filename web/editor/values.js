// A number as the bytes a save holds it in, and back: little-endian, 8 to 64 bits, signed
// or unsigned, or a 32/64-bit float. Shared by the search, the narrowing, the editing and
// the marks. No DOM here.
import { NumberError, parseNumber } from './numbers.js';

export const WIDTHS = { u8: 1, i8: 1, u16: 2, i16: 2, u32: 4, i32: 4, u64: 8, i64: 8, f32: 4, f64: 8 };

// Each kind read from a DataView at an offset: a Number, a BigInt for the 64-bit whole kinds.
export const READERS = {
  u8: (view, at) => view.getUint8(at),
  i8: (view, at) => view.getInt8(at),
  u16: (view, at) => view.getUint16(at, true),
  i16: (view, at) => view.getInt16(at, true),
  u32: (view, at) => view.getUint32(at, true),
  i32: (view, at) => view.getInt32(at, true),
  u64: (view, at) => view.getBigUint64(at, true),
  i64: (view, at) => view.getBigInt64(at, true),
  f32: (view, at) => view.getFloat32(at, true),
  f64: (view, at) => view.getFloat64(at, true),
};

export const isFloat = (kind) => kind === 'f32' || kind === 'f64';
// Whole kinds whose values are BigInts, as no Number holds every one of them.
export const isBig = (kind) => kind === 'u64' || kind === 'i64';

function checkedKind(kind) {
  if (!(kind in WIDTHS)) throw new RangeError(`unknown kind ${kind}`);
}

// The lowest and highest value of a whole kind, as BigInts.
function range(kind) {
  const bits = BigInt(WIDTHS[kind] * 8);
  return kind.startsWith('i') ? [-(1n << (bits - 1n)), (1n << (bits - 1n)) - 1n] : [0n, (1n << bits) - 1n];
}

// `text` as a value of `kind`, in the type READERS give; a NumberError when it is no such
// number, or (unless `anySize`) one that does not fit.
export function parseValue(kind, text, { anySize = false } = {}) {
  checkedKind(kind);
  if (isFloat(kind)) return parseNumber(text);
  const value = parseNumber(text, { whole: true });
  const [low, high] = range(kind);
  if (!anySize && (value < low || value > high))
    throw new NumberError(
      `${value} is no ${kind} (${low} to ${high})`,
      `${value} 超出了 ${kind} 的范围 (${low} 到 ${high})`,
    );
  return isBig(kind) ? value : Number(value);
}

// The bytes of `text` (as a player typed it) as a `kind`; a NumberError when it is no such
// number or does not fit.
export function valueBytes(kind, text) {
  const value = parseValue(kind, text);
  const bytes = new Uint8Array(WIDTHS[kind]);
  const view = new DataView(bytes.buffer);
  if (kind === 'f32') view.setFloat32(0, value, true);
  else if (kind === 'f64') view.setFloat64(0, value, true);
  else {
    const whole = new DataView(new ArrayBuffer(8));
    whole.setBigUint64(0, BigInt.asUintN(64, BigInt(value)), true); // little-endian: the low bytes first
    bytes.set(new Uint8Array(whole.buffer, 0, bytes.length));
  }
  return bytes;
}
