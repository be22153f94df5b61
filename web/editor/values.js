// A number as the bytes a save holds it in, and back: little-endian, 8 to 64 bits, signed
// or unsigned, or a 32/64-bit float. Shared by the search, the narrowing, the editing and
// the marks. No DOM here.
export const WIDTHS = { u8: 1, i8: 1, u16: 2, i16: 2, u32: 4, i32: 4, u64: 8, i64: 8, f32: 4, f64: 8 };

// Each kind read from a DataView at an offset.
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

// The bytes of `text` (as a player typed it) as a `kind`; a RangeError when it is no such
// number or does not fit.
export function valueBytes(kind, text) {
  const width = WIDTHS[kind];
  if (!width) throw new RangeError(`unknown kind ${kind}`);
  const typed = String(text).trim();
  const bytes = new Uint8Array(width);
  const view = new DataView(bytes.buffer);
  if (kind === 'f32' || kind === 'f64') {
    const value = Number(typed);
    if (typed === '' || Number.isNaN(value)) throw new RangeError(`"${text}" is no number`);
    if (kind === 'f32') view.setFloat32(0, value, true);
    else view.setFloat64(0, value, true);
    return bytes;
  }
  if (!/^-?\d+$/.test(typed)) throw new RangeError(`"${text}" is no whole number`);
  const value = BigInt(typed);
  const bits = BigInt(width * 8);
  const signed = kind.startsWith('i');
  const low = signed ? -(1n << (bits - 1n)) : 0n;
  const high = signed ? (1n << (bits - 1n)) - 1n : (1n << bits) - 1n;
  if (value < low || value > high) throw new RangeError(`${typed} is no ${kind} (${low} to ${high})`);
  const whole = new DataView(new ArrayBuffer(8));
  whole.setBigUint64(0, BigInt.asUintN(64, value), true); // little-endian: the low bytes first
  return new Uint8Array(whole.buffer, 0, width).slice();
}
