// Finding a value in the content: a number (8/16/32-bit, signed or unsigned, little-endian;
// a float within a tolerance), a byte pattern in hex with ?? wildcards, or text in GBK,
// UTF-16LE or ASCII. No DOM here, so it is tested in Node.
import { valueBytes } from './values.js';
export const WIDTHS = { u8: 1, i8: 1, u16: 2, i16: 2, u32: 4, i32: 4, f32: 4, f64: 8 };

// "E8 03 ?? 00" or "e803??00": the bytes, and which of them must match.
export function hexPattern(text) {
  const compact = String(text).replace(/\s+/g, '');
  if (compact.length === 0 || compact.length % 2 !== 0 || !/^(?:[0-9a-f]{2}|\?\?)+$/i.test(compact))
    throw new RangeError(`"${text}" is no byte pattern: two hex digits or ?? a byte`);
  const count = compact.length / 2;
  const bytes = new Uint8Array(count);
  const mask = new Uint8Array(count);
  for (let i = 0; i < count; i++) {
    const pair = compact.slice(2 * i, 2 * i + 2);
    if (pair !== '??') {
      bytes[i] = parseInt(pair, 16);
      mask[i] = 1;
    }
  }
  if (!mask.includes(1)) throw new RangeError('a pattern needs one byte that is not ??');
  return { bytes, mask };
}

// GBK has no encoder in browsers: the table is made once from the decoder.
let gbkCodes = null;
function gbkBytes(text) {
  if (!gbkCodes) {
    gbkCodes = new Map();
    const decoder = new TextDecoder('gbk', { fatal: true });
    const pair = new Uint8Array(2);
    for (let lead = 0x81; lead <= 0xfe; lead++) {
      for (let trail = 0x40; trail <= 0xfe; trail++) {
        if (trail === 0x7f) continue;
        pair[0] = lead;
        pair[1] = trail;
        try {
          const char = decoder.decode(pair);
          if (!gbkCodes.has(char)) gbkCodes.set(char, (lead << 8) | trail);
        } catch {
          /* no character */
        }
      }
    }
  }
  const out = [];
  for (const char of text) {
    const code = char.charCodeAt(0);
    if (char.length === 1 && code < 0x80) out.push(code);
    else if (gbkCodes.has(char)) out.push(gbkCodes.get(char) >> 8, gbkCodes.get(char) & 0xff);
    else throw new RangeError(`${char} has no GBK code`);
  }
  return Uint8Array.from(out);
}

export function textBytes(encoding, text) {
  if (text.length === 0) throw new RangeError('the text is empty');
  if (encoding === 'gbk') return gbkBytes(text);
  if (encoding === 'ascii') {
    if ([...text].some((c) => c.charCodeAt(0) > 0x7f)) throw new RangeError(`"${text}" is not ASCII`);
    return Uint8Array.from(text, (c) => c.charCodeAt(0));
  }
  if (encoding === 'utf16') {
    const bytes = new Uint8Array(text.length * 2);
    for (let i = 0; i < text.length; i++) {
      bytes[2 * i] = text.charCodeAt(i) & 0xff;
      bytes[2 * i + 1] = text.charCodeAt(i) >> 8;
    }
    return bytes;
  }
  throw new RangeError(`unknown text encoding ${encoding}`);
}

// Offsets of a content this long: 32 bits while they fit.
export const offsetArray = (count, contentLength) =>
  contentLength <= 2 ** 32 ? new Uint32Array(count) : new Float64Array(count);

// The offsets found in `bytes`: the first `limit` kept in a typed array that grows as they
// come, and all counted.
function foundIn(bytes, limit) {
  let offsets = offsetArray(Math.min(limit, 1024), bytes.length);
  let kept = 0;
  let count = 0;
  return {
    add(at) {
      count++;
      if (kept === limit) return;
      if (kept === offsets.length) {
        const larger = offsetArray(Math.min(limit, offsets.length * 2), bytes.length);
        larger.set(offsets);
        offsets = larger;
      }
      offsets[kept++] = at;
    },
    result: () => ({ offsets: offsets.subarray(0, kept), count }),
  };
}

// Every offset where `bytes` matches (mask: 1 where a byte must match), overlapping ones
// too; at most `limit` kept, all counted. The scan jumps from one place of the pattern's
// rarest-looking byte (not 0, not ff) to the next with indexOf, which the engine does
// natively.
export function findPattern(bytes, pattern, mask, limit) {
  const found = foundIn(bytes, limit);
  let anchor = -1;
  for (let i = 0; i < pattern.length; i++) {
    if (mask && !mask[i]) continue;
    if (anchor < 0 || ((pattern[anchor] === 0 || pattern[anchor] === 0xff) && pattern[i] !== 0 && pattern[i] !== 0xff))
      anchor = i;
  }
  const last = bytes.length - pattern.length;
  for (let at = bytes.indexOf(pattern[anchor], anchor); at >= 0; at = bytes.indexOf(pattern[anchor], at + 1)) {
    const start = at - anchor;
    if (start > last) break;
    let i = 0;
    while (i < pattern.length && ((mask && !mask[i]) || bytes[start + i] === pattern[i])) i++;
    if (i === pattern.length) found.add(start);
  }
  return found.result();
}

// Floats at every offset within `tolerance` of `value`.
function findFloat(bytes, width, value, tolerance, limit) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const found = foundIn(bytes, limit);
  for (let at = 0; at + width <= bytes.length; at++) {
    const number = width === 4 ? view.getFloat32(at, true) : view.getFloat64(at, true);
    if (Math.abs(number - value) <= tolerance) found.add(at);
  }
  return found.result();
}

// One search: { kind, text, tolerance } as the player typed them. kind is u8 ... f64, hex,
// gbk, utf16 or ascii. Returns { offsets (a typed array), count, length }; a RangeError says what is wrong
// with the query.
export function search(bytes, { kind, text, tolerance = 0 }, limit = 10000) {
  if (kind === 'hex') {
    const { bytes: pattern, mask } = hexPattern(text);
    return { ...findPattern(bytes, pattern, mask, limit), length: pattern.length };
  }
  if (kind === 'gbk' || kind === 'utf16' || kind === 'ascii') {
    const pattern = textBytes(kind, text);
    return { ...findPattern(bytes, pattern, null, limit), length: pattern.length };
  }
  if (!(kind in WIDTHS)) throw new RangeError(`unknown kind ${kind}`);
  const value = Number(String(text).trim());
  if (String(text).trim() === '' || !Number.isFinite(value)) throw new RangeError(`"${text}" is no number`);
  if (kind === 'f32' || kind === 'f64') {
    if (!(tolerance >= 0)) throw new RangeError('the tolerance must be 0 or more');
    return { ...findFloat(bytes, WIDTHS[kind], value, tolerance, limit), length: WIDTHS[kind] };
  }
  const pattern = valueBytes(kind, text);
  return { ...findPattern(bytes, pattern, null, limit), length: pattern.length };
}
