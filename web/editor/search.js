// Finding a value in the content: a number (8 to 64-bit, signed or unsigned, little-endian;
// a float within a tolerance), a byte pattern in hex with ?? wildcards, or text in GBK,
// UTF-16LE or ASCII. No DOM here, so it is tested in Node.
import { placeCollector } from './places.js';
import { runWhole } from './slices.js';
import { WIDTHS, isFloat, parseValue, valueBytes } from './values.js';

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

// Positions scanned, or places looked at, between two yields: a few milliseconds of work.
const STEP_BYTES = 1 << 20;
const STEP_LOOKS = 1 << 15;

// Every offset at a multiple of `alignment` where `bytes` matches `pattern` (mask: 1 where a
// byte must match), overlapping ones too, as Places. A generator for runSliced. The scan
// jumps from one place of the pattern's rarest-looking byte (not 0, not ff) to the next
// with indexOf, which the engine does natively.
function* findPattern(bytes, pattern, mask, alignment = 1) {
  const found = placeCollector(alignment, bytes.length);
  let anchor = -1;
  for (let i = 0; i < pattern.length; i++) {
    if (mask && !mask[i]) continue;
    if (anchor < 0 || ((pattern[anchor] === 0 || pattern[anchor] === 0xff) && pattern[i] !== 0 && pattern[i] !== 0xff))
      anchor = i;
  }
  const last = bytes.length - pattern.length;
  let checkpoint = STEP_BYTES;
  let looks = 0;
  for (let at = bytes.indexOf(pattern[anchor], anchor); at >= 0; at = bytes.indexOf(pattern[anchor], at + 1)) {
    const start = at - anchor;
    if (start > last) break;
    if (start % alignment === 0) {
      let i = 0;
      while (i < pattern.length && ((mask && !mask[i]) || bytes[start + i] === pattern[i])) i++;
      if (i === pattern.length) found.add(start);
    }
    if (at >= checkpoint || ++looks === STEP_LOOKS) {
      checkpoint = at + STEP_BYTES;
      looks = 0;
      yield at / bytes.length;
    }
  }
  return found.done();
}

// Floats at every multiple of `alignment` within `tolerance` of `value`.
function* findFloat(bytes, width, value, tolerance, alignment) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const found = placeCollector(alignment, bytes.length);
  const read = width === 4 ? (at) => view.getFloat32(at, true) : (at) => view.getFloat64(at, true);
  const end = bytes.length - width;
  for (let from = 0; from <= end; from += STEP_BYTES) {
    const to = Math.min(end, from + STEP_BYTES - 1);
    for (let at = from; at <= to; at += alignment) if (Math.abs(read(at) - value) <= tolerance) found.add(at);
    yield to / bytes.length;
  }
  return found.done();
}

// One search: { kind, text, tolerance, alignment } as the player gave them. kind is u8 ...
// f64, hex, gbk, utf16 or ascii; a number is looked for at multiples of `alignment` (1, 2,
// 4 or 8), anything else everywhere. A generator for runSliced; it returns { places (a
// Places), length }. A RangeError (a NumberError for a number) says what is wrong with the
// query.
export function* searching(bytes, { kind, text, tolerance = 0, alignment = 1 }) {
  if (kind === 'hex') {
    const { bytes: pattern, mask } = hexPattern(text);
    return { places: yield* findPattern(bytes, pattern, mask), length: pattern.length };
  }
  if (kind === 'gbk' || kind === 'utf16' || kind === 'ascii') {
    const pattern = textBytes(kind, text);
    return { places: yield* findPattern(bytes, pattern, null), length: pattern.length };
  }
  if (!(kind in WIDTHS)) throw new RangeError(`unknown kind ${kind}`);
  if (![1, 2, 4, 8].includes(alignment)) throw new RangeError(`an alignment is 1, 2, 4 or 8, not ${alignment}`);
  const width = WIDTHS[kind];
  if (isFloat(kind)) {
    const value = parseValue(kind, text);
    if (!(tolerance >= 0)) throw new RangeError('the tolerance must be 0 or more');
    return { places: yield* findFloat(bytes, width, value, tolerance, alignment), length: width };
  }
  return { places: yield* findPattern(bytes, valueBytes(kind, text), null, alignment), length: width };
}

// The same at once: for tests and small contents.
export const search = (bytes, query) => runWhole(searching(bytes, query));
