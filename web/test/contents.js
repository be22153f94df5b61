'use strict';
// Test content shared by the module's and the page's tests.

// Content with runs and repeats at every distance the packer may use, and noise between.
function saveLikeContent(size, seed) {
  const bytes = new Uint8Array(size);
  let x = seed;
  for (let i = 0; i < size; i++) {
    x = (x * 1103515245 + 12345) >>> 0;
    const pick = x >>> 28;
    if (pick < 5 && i > 600) bytes[i] = bytes[i - 1 - ((x >>> 8) % 510)];
    else if (pick < 9 && i > 0) bytes[i] = bytes[i - 1];
    else bytes[i] = x >>> 16;
  }
  return bytes;
}

// Records among rows of small values, from a xorshift: no repeat runs on for long, so the
// content has places where a segment of Pack's parse can begin.
function recordsAndRows(size) {
  const bytes = new Uint8Array(size);
  let x = 2463534242;
  const next = () => {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    return x >>> 0;
  };
  for (let i = 0; i < size;) {
    const rows = next() % 3 === 0;
    for (let k = 0; k < 64 && i < size; k++, i++) bytes[i] = rows ? (next() % 4 === 0 ? next() % 8 : 0) : next() % 200;
  }
  return bytes;
}

module.exports = { saveLikeContent, recordsAndRows };
