// What the hex view shows, apart from the page: the offset column, the bytes in hex, the
// same bytes as text (GBK, the game's code page: a Chinese name reads as itself; ASCII
// otherwise), the numbers at the cursor, and the offsets a player types. No DOM here, so
// it is tested in Node.
const HEX_DIGITS = Array.from({ length: 256 }, (_, byte) => byte.toString(16).toUpperCase().padStart(2, '0'));
const gbkDecoder = new TextDecoder('gbk', { fatal: true });

export const hexByte = (byte) => HEX_DIGITS[byte];
// Eight hex digits, more for offsets of 4 GiB and over.
export const offsetText = (offset) => offset.toString(16).toUpperCase().padStart(8, '0');

// GBK: a lead byte 0x81-0xFE and a trail byte 0x40-0xFE but 0x7F make one character.
const isLead = (byte) => byte >= 0x81 && byte <= 0xfe;
const isTrail = (byte) => byte >= 0x40 && byte <= 0xfe && byte !== 0x7f;

// Whether the byte at `at` is the second byte of a GBK character. Every byte that can not
// lead starts afresh, so the pairs are found from the last such byte before `at`.
export function isSecondOfPair(bytes, at) {
  let from = at - 1;
  while (from >= 0 && isLead(bytes[from]) && at - from < 4096) from--;
  let i = from + 1;
  while (i < at) i += isLead(bytes[i]) && i + 1 < bytes.length && isTrail(bytes[i + 1]) ? 2 : 1;
  return i > at;
}

// The text column for bytes [start, end): one string a byte. A two-byte character shows on
// its first byte and '' on its second (also across the end of a row); a byte that is no
// text shows '.'.
export function textCells(bytes, start, end) {
  const cells = [];
  let i = start;
  if (i < end && i > 0 && isSecondOfPair(bytes, i)) {
    cells.push('');
    i++;
  }
  while (i < end) {
    const byte = bytes[i];
    if (byte >= 0x20 && byte < 0x7f) {
      cells.push(String.fromCharCode(byte));
      i++;
      continue;
    }
    if (isLead(byte) && i + 1 < bytes.length && isTrail(bytes[i + 1])) {
      let text = '.';
      try {
        text = gbkDecoder.decode(bytes.subarray(i, i + 2));
      } catch {
        /* no character there */
      }
      cells.push(text);
      if (i + 1 < end) cells.push('');
      i += 2;
      continue;
    }
    cells.push('.');
    i++;
  }
  return cells;
}

// The bytes as a hex editor copies them: "E8 03 00 00".
export const hexText = (bytes) => Array.from(bytes, hexByte).join(' ');

// Bytes pasted as hex: pairs of digits, with or without spaces, commas, dashes, colons or 0x
// before each; a RangeError otherwise.
export function hexBytes(text) {
  const digits = String(text)
    .replace(/0x(?=[0-9a-f]{2})/gi, '')
    .replace(/[\s,:;-]+/g, '');
  if (!/^(?:[0-9a-f]{2})+$/i.test(digits))
    throw new RangeError(
      `"${text.length > 40 ? `${text.slice(0, 40)}…` : text}" is no hex bytes: two hex digits a byte`,
    );
  return Uint8Array.from(digits.match(/../g), (pair) => parseInt(pair, 16));
}

// The length of the name at `at`: text (ASCII, and GBK pairs) ended by a zero byte, as a
// save keeps names; 0 where the text there ends otherwise (a line end, other data, the end of
// the content) or runs past `limit` bytes.
export function nameLength(bytes, at, limit = 1024) {
  let end = at;
  while (end < bytes.length && end - at <= limit) {
    const byte = bytes[end];
    if (byte >= 0x20 && byte < 0x7f) end++;
    else if (isLead(byte) && end + 1 < bytes.length && isTrail(bytes[end + 1])) end += 2;
    else break;
  }
  return end < bytes.length && bytes[end] === 0 && end - at <= limit ? end - at : 0;
}

// Text in GBK from `at`: up to `limit` bytes, to the first zero byte.
export function gbkString(bytes, at, limit = 32) {
  let end = at;
  while (end < bytes.length && end - at < limit && bytes[end] !== 0) end++;
  return new TextDecoder('gbk').decode(bytes.subarray(at, end));
}

// The numbers the bytes at `at` make, little-endian; a value is null where the content ends
// first.
export function inspect(bytes, at) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const left = bytes.length - at;
  const read = (size, get) => (left >= size ? get() : null);
  return [
    ['u8', read(1, () => view.getUint8(at))],
    ['i8', read(1, () => view.getInt8(at))],
    ['u16', read(2, () => view.getUint16(at, true))],
    ['i16', read(2, () => view.getInt16(at, true))],
    ['u32', read(4, () => view.getUint32(at, true))],
    ['i32', read(4, () => view.getInt32(at, true))],
    ['u64', read(8, () => view.getBigUint64(at, true))],
    ['i64', read(8, () => view.getBigInt64(at, true))],
    ['f32', read(4, () => view.getFloat32(at, true))],
    ['f64', read(8, () => view.getFloat64(at, true))],
    ['gbk', left > 0 ? gbkString(bytes, at) : null],
  ];
}

// An offset as a player types it: 0x1A2B, 1A2Bh or 1a2b (hex: it has a letter), or 6699
// (decimal). null for anything else.
export function parseOffset(text) {
  const typed = String(text).trim().replace(/[\s_]/g, '');
  let match;
  if ((match = /^0x([0-9a-f]+)$/i.exec(typed)) || (match = /^([0-9a-f]+)h$/i.exec(typed)))
    return parseInt(match[1], 16);
  if (/^\d+$/.test(typed)) return Number(typed);
  if (/^[0-9a-f]*[a-f][0-9a-f]*$/i.test(typed)) return parseInt(typed, 16);
  return null;
}

// The rows a view of `rows` rows of `rowHeight` pixels shows, its scrolling height capped
// at `cap` pixels (browsers stop at about 33 million): past the cap the scroll position
// stands for a share of the content rather than a pixel.
export function scrollGeometry(rows, rowHeight, viewHeight, cap = 8e6) {
  const full = rows * rowHeight;
  const height = Math.min(full, cap);
  const shown = Math.max(1, Math.floor(viewHeight / rowHeight));
  const lastFirst = Math.max(0, rows - shown);
  return {
    height,
    shown,
    rowAt(scrollTop) {
      if (full <= cap) return Math.min(lastFirst, Math.floor(scrollTop / rowHeight));
      const room = height - viewHeight;
      return room <= 0 ? 0 : Math.min(lastFirst, Math.round((scrollTop / room) * lastFirst));
    },
    scrollFor(row) {
      if (full <= cap) return row * rowHeight;
      return lastFirst === 0 ? 0 : (Math.min(row, lastFirst) / lastFirst) * (height - viewHeight);
    },
  };
}
