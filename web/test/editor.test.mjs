// The page's editor modules without a browser: what the hex view shows, search, narrowing,
// compare, the edit history and named places.
import test from 'node:test';
import assert from 'node:assert/strict';
import * as hex from '../editor/hex.js';
import { search, hexPattern, textBytes } from '../editor/search.js';
import { valueBytes } from '../editor/values.js';
import { startNarrowing, narrow, placeAt } from '../editor/narrow.js';
import { changedRanges, nextRange, previousRange, rangesIn } from '../editor/compare.js';
import { EditHistory } from '../editor/history.js';
import * as marks from '../editor/marks.js';

const gbk = (text) => {
  // The few GBK codes these tests need.
  const codes = { 大: 'b4f3', 航: 'babd', 海: 'baa3', 家: 'bcd2' };
  return Buffer.from([...text].map((c) => codes[c] || Buffer.from(c, 'latin1').toString('hex')).join(''), 'hex');
};

test("text cells: ASCII, GBK pairs on their first byte, pairs across a row's end, and non-text", () => {
  const bytes = Uint8Array.from([...gbk('Ab大航'), 0x00, 0x7f, ...gbk('海'), 0xff]);
  assert.deepEqual(hex.textCells(bytes, 0, bytes.length), ['A', 'b', '大', '', '航', '', '.', '.', '海', '', '.']);
  // A row that ends inside a pair shows it on the lead byte; the next row starts with its second.
  assert.deepEqual(hex.textCells(bytes, 0, 3), ['A', 'b', '大']);
  assert.deepEqual(hex.textCells(bytes, 3, 6), ['', '航', '']);
  // A run of lead-range bytes pairs from its start: b4 f3 b4 | f3 ...
  const run = Uint8Array.from([0x41, 0xb4, 0xf3, 0xb4, 0xf3]);
  assert.equal(hex.isSecondOfPair(run, 2), true);
  assert.equal(hex.isSecondOfPair(run, 3), false);
  assert.equal(hex.isSecondOfPair(run, 4), true);
  // A lead byte at the very end has no pair.
  assert.deepEqual(hex.textCells(Uint8Array.from([0x41, 0xb4]), 0, 2), ['A', '.']);
});

test("the inspector reads every width little-endian, and stops at the content's end", () => {
  const bytes = new Uint8Array(16);
  const view = new DataView(bytes.buffer);
  view.setUint32(4, 0xfffffc18, true); // -1000 as i32
  const values = Object.fromEntries(hex.inspect(bytes, 4));
  assert.equal(values.u8, 0x18);
  assert.equal(values.i8, 0x18);
  assert.equal(values.u16, 0xfc18);
  assert.equal(values.i16, -1000);
  assert.equal(values.u32, 0xfffffc18);
  assert.equal(values.i32, -1000);
  assert.equal(values.u64, 0xfffffc18n);
  assert.equal(values.i64, 0xfffffc18n);
  view.setFloat64(8, 1234.5, true);
  assert.equal(Object.fromEntries(hex.inspect(bytes, 8)).f64, 1234.5);
  view.setFloat32(0, -0.75, true);
  assert.equal(Object.fromEntries(hex.inspect(bytes, 0)).f32, -0.75);
  const end = Object.fromEntries(hex.inspect(new Uint8Array(16), 14));
  assert.equal(end.u16, 0);
  assert.equal(end.u32, null);
  assert.equal(end.f64, null);
  assert.equal(Object.fromEntries(hex.inspect(Uint8Array.from([...gbk('大航海家'), 0, 0x41]), 0)).gbk, '大航海家');
});

test('offsets as players type them', () => {
  const cases = [
    ['0x1A2B', 0x1a2b],
    ['1a2bh', 0x1a2b],
    ['1A2B', 0x1a2b],
    ['6699', 6699],
    [' 0x00_10 ', 16],
    ['', null],
    ['12g', null],
    ['-5', null],
    ['0x', null],
  ];
  for (const [typed, offset] of cases) assert.equal(hex.parseOffset(typed), offset, typed);
});

test('scrolling over more rows than a browser can scroll maps the position to a share', () => {
  const small = hex.scrollGeometry(1000, 20, 400);
  assert.equal(small.height, 20000);
  assert.equal(small.rowAt(small.scrollFor(500)), 500);
  assert.equal(small.rowAt(1e9), 1000 - 20);
  // 256 MiB at 16 bytes a row.
  const rows = (256 << 20) / 16;
  const big = hex.scrollGeometry(rows, 20, 400);
  assert.ok(big.height <= 8e6);
  assert.equal(big.rowAt(0), 0);
  assert.equal(big.rowAt(big.height - 400), rows - 20);
  for (const row of [1, 12345, rows / 2, rows - 21])
    assert.ok(Math.abs(big.rowAt(big.scrollFor(row)) - row) <= 1, String(row));
});

test('hex digits and offsets', () => {
  assert.equal(hex.hexByte(0x0a), '0A');
  assert.equal(hex.offsetText(0x1a2b), '00001A2B');
  assert.equal(hex.offsetText(2 ** 32), '100000000');
});

// The offsets a search finds, as a plain array.
const found = (bytes, query) => [...search(bytes, query).offsets];

test('search: overlapping matches are all found, whatever the anchor byte', () => {
  const cases = [
    // 10 27 10 27 is 655370000 as a u32: at 0 and, overlapping it, at 2.
    [[0x10, 0x27, 0x10, 0x27, 0x10, 0x27], { kind: 'u32', text: '655370000' }, [0, 2]],
    [[0, 0, 0, 0, 0], { kind: 'u16', text: '0' }, [0, 1, 2, 3]],
    [[0xaa, 0xaa, 0xaa, 0xaa], { kind: 'hex', text: 'aa ?? aa' }, [0, 1]],
    [[0x61, 0x61, 0x61], { kind: 'ascii', text: 'aa' }, [0, 1]],
  ];
  for (const [bytes, query, offsets] of cases)
    assert.deepEqual(found(Uint8Array.from(bytes), query), offsets, JSON.stringify(query));
});

test('search: numbers of every width, signed and unsigned, floats within a tolerance', () => {
  const bytes = new Uint8Array(4096);
  const view = new DataView(bytes.buffer);
  view.setUint32(1001, 1000, true); // also a u16 1000 and a u8 0xe8 there
  view.setInt16(2000, -2, true);
  view.setFloat32(3001, 1234.56, true);
  view.setFloat64(3500, -0.5, true);
  const cases = [
    [{ kind: 'u32', text: '1000' }, [1001]],
    [{ kind: 'i32', text: '1000' }, [1001]],
    [{ kind: 'u16', text: '1000' }, [1001]],
    [{ kind: 'u8', text: '232' }, [1001]],
    [{ kind: 'i8', text: '-24' }, [1001]],
    [{ kind: 'i16', text: '-2' }, [2000]],
    [{ kind: 'u16', text: '65534' }, [2000]],
    [{ kind: 'f32', text: '1234.5', tolerance: 0.1 }, [3001]],
    [{ kind: 'f32', text: '1234.5', tolerance: 0.01 }, []],
    [{ kind: 'f64', text: '-0.5' }, [3500]],
  ];
  for (const [query, offsets] of cases) assert.deepEqual(found(bytes, query), offsets, JSON.stringify(query));
  // A limit keeps the first hits and counts them all.
  const limited = search(bytes, { kind: 'u8', text: '0' }, 5);
  assert.deepEqual([...limited.offsets], [0, 1, 2, 3, 4]);
  assert.equal(limited.count, 4086); // all but the 10 bytes the values above set
  for (const [kind, text] of [
    ['u8', '256'],
    ['i8', '128'],
    ['u32', '-1'],
    ['i32', '1.5'],
    ['u16', 'abc'],
    ['u16', ''],
  ])
    assert.throws(() => search(bytes, { kind, text }), RangeError, `${kind} ${text}`);
  assert.deepEqual([...valueBytes('i32', '-1000')], [0x18, 0xfc, 0xff, 0xff]);
  assert.deepEqual([...valueBytes('u64', '18446744073709551615')], Array(8).fill(0xff));
  assert.deepEqual([...valueBytes('i64', '-2')], [0xfe, ...Array(7).fill(0xff)]);
  assert.deepEqual([...valueBytes('f32', '1')], [0, 0, 0x80, 0x3f]);
  for (const [kind, text] of [
    ['u64', '-1'],
    ['i64', '9223372036854775808'],
    ['u8', '1e2'],
    ['f64', 'x'],
  ])
    assert.throws(() => valueBytes(kind, text), RangeError, `${kind} ${text}`);
});

test('search: hex patterns with wildcards, and text in GBK, UTF-16LE and ASCII', () => {
  const bytes = Uint8Array.from([0, 0xe8, 3, 7, 0, 0xe8, 3, 9, 0, 0xb4, 0xf3, 0xba, 0xbd, 0x41, 0, 0x42, 0, 0x41]);
  assert.deepEqual(found(bytes, { kind: 'hex', text: 'E8 03 ?? 00' }), [1, 5]);
  assert.deepEqual(found(bytes, { kind: 'hex', text: 'e8030900' }), [5]);
  assert.deepEqual(found(bytes, { kind: 'hex', text: '?? 00' }), [3, 7, 13, 15]);
  for (const text of ['E8 0', '????', 'zz', '']) assert.throws(() => hexPattern(text), RangeError, text);
  assert.deepEqual(found(bytes, { kind: 'gbk', text: '大航' }), [9]);
  assert.deepEqual([...textBytes('gbk', 'A大')], [0x41, 0xb4, 0xf3]);
  assert.deepEqual(found(bytes, { kind: 'utf16', text: 'AB' }), [13]);
  assert.deepEqual(found(bytes, { kind: 'ascii', text: 'A' }), [13, 17]);
  assert.throws(() => textBytes('ascii', '大'), RangeError);
});

const places = (narrowing) => [...narrowing.offsets];

test('narrowing keeps every place a search kept, millions of them, and says how many it was not given', () => {
  // 3 MB of zeros: every offset holds u8 0, past the million places a list once kept.
  const zeros = new Uint8Array(3_000_000);
  const all = search(zeros, { kind: 'u8', text: '0' }, 1 << 23);
  const start = startNarrowing('u8', zeros, all.offsets, all.count);
  const next = zeros.slice();
  next[2_999_999] = 1;
  const kept = narrow(start, next, 'unchanged');
  assert.equal(kept.offsets.length, 2_999_999);
  assert.equal(kept.offsets[kept.offsets.length - 1], 2_999_998);
  assert.equal(kept.dropped, 0);
  assert.deepEqual(places(narrow(start, next, 'increased')), [2_999_999]);
  // A search that kept fewer than it found: the narrowing knows how many are missing.
  const some = search(zeros, { kind: 'u8', text: '0' }, 1000);
  assert.equal(startNarrowing('u8', zeros, some.offsets, some.count).dropped, 3_000_000 - 1000);
});

test("narrowing over three snapshots finds the one place, keeping each place's values", () => {
  // Gold at 40: 1000, then 750, then 900. Decoys hold 1000 too, and move otherwise.
  const snapshot = (gold, decoys) => {
    const bytes = new Uint8Array(64);
    const view = new DataView(bytes.buffer);
    view.setUint32(40, gold, true);
    decoys.forEach((value, i) => view.setUint32(4 * i, value, true));
    return bytes;
  };
  const first = snapshot(1000, [1000, 1000, 1000, 1000]);
  const second = snapshot(750, [750, 1000, 750, 20]);
  const third = snapshot(900, [750, 1000, 700, 20]);
  const offsets = search(first, { kind: 'u32', text: '1000' }).offsets;
  assert.deepEqual([...offsets], [0, 4, 8, 12, 40]);
  const start = startNarrowing('u32', first, offsets);
  const step = narrow(start, second, 'equals', 750);
  assert.deepEqual(places(step), [0, 8, 40]);
  const last = narrow(step, third, 'increased');
  assert.deepEqual(placeAt(last, 0), { offset: 40, values: [1000, 750, 900] });
  assert.equal(last.offsets.length, 1);
  assert.equal(last.snapshots, 3);
  assert.equal(start.offsets.length, 5); // the earlier steps are left as they were
  // The other rules against the same snapshots.
  const counts = Object.fromEntries(
    ['changed', 'unchanged', 'decreased'].map((rule) => [rule, places(narrow(start, second, rule))]),
  );
  assert.deepEqual(counts, { changed: [0, 8, 12, 40], unchanged: [4], decreased: [0, 8, 12, 40] });
  // Floats within a tolerance; a shorter snapshot drops what is past its end.
  const floats = new Uint8Array(8);
  new DataView(floats.buffer).setFloat32(4, 99.9, true);
  const floatStart = startNarrowing('f32', floats, [4]);
  assert.equal(narrow(floatStart, floats, 'equals', 100, 0.2).offsets.length, 1);
  assert.equal(narrow(floatStart, floats, 'equals', 100, 0.01).offsets.length, 0);
  assert.equal(narrow(floatStart, new Uint8Array(6), 'unchanged').offsets.length, 0);
  assert.throws(() => startNarrowing('gbk', first, [0]), RangeError);
  assert.throws(() => narrow(start, second, 'equals', NaN), RangeError);
});

test('compare: the changed ranges and their bytes, over words and bytes, and a size change', () => {
  const a = new Uint8Array(1000);
  const b = new Uint8Array(1000);
  const planted = [
    [0, 1],
    [5, 9],
    [401, 402],
    [403, 404],
    [998, 1000],
  ];
  for (const [start, end] of planted) b.fill(7, start, end);
  assert.deepEqual(changedRanges(a, b), { ranges: planted, bytes: 9 });
  // Not on a word: the same answer, byte by byte.
  assert.deepEqual(changedRanges(a.subarray(1), b.subarray(1)).ranges, [
    [4, 8],
    [400, 401],
    [402, 403],
    [997, 999],
  ]);
  assert.deepEqual(changedRanges(a, a.slice()), { ranges: [], bytes: 0 });
  // A longer content: the bytes past the shorter one are a change, joined to one ending there.
  assert.deepEqual(changedRanges(a.subarray(0, 998), b), { ranges: planted, bytes: 9 });
  assert.deepEqual(changedRanges(b.subarray(0, 999), a).ranges.at(-1), [998, 1000]);
  const { ranges } = changedRanges(a, b);
  assert.equal(nextRange(ranges, 0), 1);
  assert.equal(nextRange(ranges, 500), 4);
  assert.equal(nextRange(ranges, 998), -1);
  assert.equal(previousRange(ranges, 401), 1);
  assert.equal(previousRange(ranges, 0), -1);
  assert.deepEqual(rangesIn(ranges, 8, 402), [
    [5, 9],
    [401, 402],
  ]);
});

test('edits: a value set, undone and set again; the size kept; changed bytes known', () => {
  const bytes = Uint8Array.from([1, 2, 3, 4, 5, 6]);
  const history = new EditHistory(bytes);
  assert.deepEqual(history.write(1, valueBytes('u16', '1000')), [1, 3]);
  assert.deepEqual([...bytes], [1, 0xe8, 3, 4, 5, 6]);
  assert.equal(history.isChanged(1), true);
  assert.equal(history.isChanged(2), false); // it held 3 before, and holds 3 now
  assert.equal(history.changedCount, 1);
  history.write(5, [9]);
  assert.deepEqual(history.undo(), [5, 6]);
  assert.deepEqual(history.undo(), [1, 3]);
  assert.deepEqual([...bytes], [1, 2, 3, 4, 5, 6]);
  assert.equal(history.changedCount, 0);
  assert.equal(history.undo(), null);
  assert.deepEqual(history.redo(), [1, 3]);
  assert.deepEqual([...bytes], [1, 0xe8, 3, 4, 5, 6]);
  // A new edit drops what could be redone.
  history.write(0, [7]);
  assert.equal(history.canRedo, false);
  assert.equal(history.redo(), null);
  assert.deepEqual([...bytes], [7, 0xe8, 3, 4, 5, 6]);
  for (const [offset, values] of [
    [5, [1, 2]],
    [-1, [1]],
    [6, [1]],
    [0, []],
  ])
    assert.throws(() => history.write(offset, values), RangeError, `${offset}`);
  assert.equal(bytes.length, 6);
});

test('marks: named places saved to JSON and applied to another save, values read and set by name', () => {
  let list = marks.withMark([], { name: 'gold', kind: 'u32', offset: 0x1a2b });
  list = marks.withMark(list, { name: ' ships ', kind: 'u8', offset: 4 });
  list = marks.withMark(list, { name: 'gold', kind: 'i32', offset: 0x1a2b }); // replaced by name
  assert.deepEqual(list, [
    { name: 'ships', kind: 'u8', offset: 4 },
    { name: 'gold', kind: 'i32', offset: 0x1a2b },
  ]);
  assert.equal(marks.describe(list[1]), 'gold, i32 at 0x1A2B');
  const shared = marks.toJson(list);
  assert.deepEqual(marks.fromJson(shared), list);
  // Another player's save.
  const other = new Uint8Array(0x2000);
  other.set(marks.bytesFor(list[1], '-750'), 0x1a2b);
  assert.equal(marks.valueOf(other, list[1]), -750);
  assert.equal(marks.valueOf(new Uint8Array(0x1a2c), list[1]), null);
  for (const bad of [
    'not json',
    '{"format":"other","marks":[]}',
    '{"format":"norvak-marks","marks":[{"name":"","kind":"u8","offset":1}]}',
    '{"format":"norvak-marks","marks":[{"name":"x","kind":"u7","offset":1}]}',
    '{"format":"norvak-marks","marks":[{"name":"x","kind":"u8","offset":-1}]}',
  ])
    assert.throws(() => marks.fromJson(bad), RangeError, bad);
});
