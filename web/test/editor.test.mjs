// The page's editor modules without a browser: what the hex view shows, search, narrowing,
// compare, the edit history and named places.
import test from 'node:test';
import assert from 'node:assert/strict';
import * as hex from '../editor/hex.js';
import { search, searching, hexPattern, textBytes } from '../editor/search.js';
import { valueBytes, parseValue } from '../editor/values.js';
import { parseNumber } from '../editor/numbers.js';
import { Places, placeCollector } from '../editor/places.js';
import { copying, runSliced, runWhole } from '../editor/slices.js';
import { startNarrowing, startEverywhere, narrow, ruleValues, valuesAt } from '../editor/narrow.js';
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
const found = (bytes, query) => search(bytes, query).places.first(Infinity);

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
  // Every hit is kept, however many: here all but the 10 bytes the values above set.
  const zeros = search(bytes, { kind: 'u8', text: '0' }).places;
  assert.equal(zeros.count, 4086);
  assert.deepEqual(zeros.first(5), [0, 1, 2, 3, 4]);
  // At an alignment, only the places at its multiples.
  view.setBigInt64(1600, -5n, true);
  view.setBigUint64(1609, 2n ** 64n - 5n, true); // the same bytes, not on 8
  const aligned = [
    [{ kind: 'i64', text: '-5' }, [1600, 1609]],
    [{ kind: 'u64', text: '18,446,744,073,709,551,611' }, [1600, 1609]],
    [{ kind: 'i64', text: '-5', alignment: 8 }, [1600]],
    [{ kind: 'u16', text: '1000', alignment: 2 }, []],
    [{ kind: 'u8', text: '0xE8', alignment: 1 }, [1001]],
    [{ kind: 'f32', text: '1234,5', tolerance: 0.1, alignment: 4 }, []],
    [{ kind: 'f64', text: '-0.5', alignment: 4 }, [3500]],
  ];
  for (const [query, offsets] of aligned) assert.deepEqual(found(bytes, query), offsets, JSON.stringify(query));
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

const places = (state) => state.places.first(Infinity);

test('narrowing keeps every place a search found, millions of them, in a bitmap', () => {
  // 3 MB of zeros: every offset holds u8 0, far past the places a list is worth keeping.
  const zeros = new Uint8Array(3_000_000);
  const start = startNarrowing('u8', zeros, search(zeros, { kind: 'u8', text: '0' }).places);
  assert.equal(start.places.count, 3_000_000);
  assert.ok(start.places.bits, 'a bitmap');
  const next = zeros.slice();
  next[2_999_999] = 1;
  const kept = narrow(start, next, 'unchanged');
  assert.equal(kept.places.count, 2_999_999);
  assert.deepEqual(kept.places.first(2), [0, 1]);
  assert.deepEqual(places(narrow(start, next, 'increased')), [2_999_999]);
  assert.equal(narrow(start, next, 'increased').places.bits, null, 'a few places are a list');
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
  const hits = search(first, { kind: 'u32', text: '1000' }).places;
  assert.deepEqual(hits.first(10), [0, 4, 8, 12, 40]);
  const start = startNarrowing('u32', first, hits);
  const step = narrow(start, second, 'equals', [750]);
  assert.deepEqual(places(step), [0, 8, 40]);
  const last = narrow(step, third, 'increased');
  assert.deepEqual(places(last), [40]);
  assert.deepEqual(valuesAt(last, 40), [1000, 750, 900]);
  assert.equal(last.snapshots.length, 3);
  assert.equal(start.places.count, 5); // the earlier steps are left as they were: undone by going back
  assert.equal(step.places.count, 3);
  // Every rule against the same two snapshots.
  const rules = [
    ['equals', [750], [0, 8, 40]],
    ['notEquals', [750], [4, 12]],
    ['changed', [], [0, 8, 12, 40]],
    ['unchanged', [], [4]],
    ['increased', [], []],
    ['decreased', [], [0, 8, 12, 40]],
    ['decreasedBy', [250], [0, 8, 40]],
    ['increasedBy', [-980], [12]],
    ['between', [800, 10], [0, 8, 12, 40]],
    ['between', [20, 20], [12]],
  ];
  for (const [rule, values, kept] of rules)
    assert.deepEqual(places(narrow(start, second, rule, values)), kept, `${rule} ${values}`);
  // A shorter snapshot drops what is past its end, and shows no value there.
  const short = narrow(start, second.subarray(0, 42), 'changed');
  assert.deepEqual(places(short), [0, 8, 12]);
  assert.deepEqual(valuesAt(short, 40), [1000, null]);
  assert.throws(() => startNarrowing('gbk', first, hits), RangeError);
  assert.throws(() => narrow(start, second, 'equals', []), RangeError);
  assert.throws(() => narrow(start, second, 'grew'), RangeError);
});

test('narrowing from every place when the value is not known, of every type and alignment', () => {
  // A u16 that goes 500, 750, 700 at 6, among bytes that stay or move otherwise.
  const snapshots = [500, 750, 700].map((value, i) => {
    const bytes = new Uint8Array(32).fill(9);
    new DataView(bytes.buffer).setUint16(6, value, true);
    bytes[20] = 9 + i; // a byte that grows by one each time
    return bytes;
  });
  const everywhere = startEverywhere('u16', 2, snapshots[0]);
  assert.equal(everywhere.places.count, 16);
  const grown = narrow(everywhere, snapshots[1], 'increasedBy', [250]);
  assert.deepEqual(places(grown), [6]);
  assert.deepEqual(places(narrow(grown, snapshots[2], 'between', [600, 720])), [6]);
  assert.deepEqual(places(narrow(grown, snapshots[2], 'increased')), []);
  // At alignment 1 the u16 is also seen one byte on, and the growing byte twice.
  const unaligned = startEverywhere('u16', 1, snapshots[0]);
  assert.equal(unaligned.places.count, 31);
  assert.deepEqual(places(narrow(unaligned, snapshots[1], 'changed')), [5, 6, 7, 19, 20]);
  // Each type reads its own width and sign; the last places that do not fit are not kept.
  const cases = [
    ['u8', 1, 32],
    ['i8', 1, 32],
    ['u32', 4, 8],
    ['i32', 1, 29],
    ['u64', 8, 4],
    ['i64', 2, 13],
    ['f32', 4, 8],
    ['f64', 8, 4],
  ];
  for (const [kind, alignment, count] of cases)
    assert.equal(startEverywhere(kind, alignment, snapshots[0]).places.count, count, `${kind} ${alignment}`);
  const wide = new Uint8Array(16);
  new DataView(wide.buffer).setBigInt64(8, -3n, true);
  const wider = wide.slice();
  new DataView(wider.buffer).setBigInt64(8, -1n, true);
  assert.deepEqual(places(narrow(startEverywhere('i64', 8, wide), wider, 'increasedBy', [2n])), [8]);
  assert.deepEqual(places(narrow(startEverywhere('u64', 8, wide), wider, 'increased')), [8]);
  assert.deepEqual(valuesAt(narrow(startEverywhere('i64', 8, wide), wider, 'changed'), 8), [-3n, -1n]);
  // Floats: within a tolerance for values and differences, by their bits for changed.
  const floats = new Uint8Array(16);
  const later = floats.slice();
  new DataView(floats.buffer).setFloat32(4, 99.9, true);
  new DataView(later.buffer).setFloat32(4, 100.4, true);
  new DataView(floats.buffer).setFloat32(8, NaN, true);
  new DataView(later.buffer).setFloat32(8, NaN, true);
  new DataView(later.buffer).setFloat32(12, -0, true);
  const start = startEverywhere('f32', 4, floats);
  assert.deepEqual(places(narrow(start, later, 'equals', [100], 0.5)), [4]);
  assert.deepEqual(places(narrow(start, later, 'equals', [100], 0.1)), []);
  assert.deepEqual(places(narrow(start, later, 'increasedBy', [0.5], 0.01)), [4]);
  assert.deepEqual(places(narrow(start, later, 'changed')), [4, 12]);
  assert.throws(() => startEverywhere('u8', 3, floats), RangeError);
});

test('the numbers a rule is given: as many as it takes, those compared with fitting the type', () => {
  assert.deepEqual(ruleValues('u16', 'between', ['1,000', '0x7D0']), [1000, 2000]);
  assert.deepEqual(ruleValues('u16', 'changed', ['', '']), []);
  assert.deepEqual(ruleValues('i64', 'increasedBy', ['-5', '']), [-5n]);
  assert.deepEqual(ruleValues('f32', 'equals', ['1,5', '']), [1.5]);
  assert.deepEqual(ruleValues('u8', 'increasedBy', ['300', '']), [300]); // a difference need not fit
  for (const [kind, rule, texts] of [
    ['u16', 'equals', ['70000', '']],
    ['u16', 'equals', ['', '']],
    ['u16', 'between', ['1', '']],
    ['u16', 'grew', ['1', '']],
    ['u8', 'notEquals', ['1.5', '']],
  ])
    assert.throws(() => ruleValues(kind, rule, texts), RangeError, `${kind} ${rule} ${texts}`);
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

test('numbers in the forms players write them, and a sentence for anything else', () => {
  const whole = [
    ['12000', 12000n],
    ['12,000', 12000n],
    ['12 000', 12000n],
    ['12\u00a0000', 12000n],
    ['1,234,567', 1234567n],
    ['1.234.567', 1234567n],
    ['0x2EE0', 12000n],
    ['0X2ee0', 12000n],
    ['2EE0h', 12000n],
    ['-0x10', -16n],
    ['-250', -250n],
    ['\u2212250', -250n],
    ['+7', 7n],
    ['１２，０００', 12000n], // full-width, from a Chinese input method
    ['  42  ', 42n],
    ['12.0', 12n],
    ['18446744073709551615', 18446744073709551615n],
  ];
  for (const [text, value] of whole) assert.equal(parseNumber(text, { whole: true }), value, text);
  const fractions = [
    ['1.5', 1.5],
    ['1,5', 1.5],
    ['-0,75', -0.75],
    ['12,000.5', 12000.5],
    ['12.000,5', 12000.5],
    ['12 000,5', 12000.5],
    ['1,2345', 1.2345],
    ['.5', 0.5],
    ['1e3', 1000],
    ['-1.5E-3', -0.0015],
    ['0x10', 16],
    ['12,000', 12000],
  ];
  for (const [text, value] of fractions) assert.equal(parseNumber(text), value, text);
  for (const text of [
    '',
    '-',
    '12k',
    '1,2,3',
    '1,23,456',
    '1 2',
    '12.5.6',
    '0x',
    'ff',
    '1e',
    'Infinity',
    '1,000.5,5',
    '--1',
  ])
    assert.throws(() => parseNumber(text), /is no number: write it as 12000, 12,000, 12 000, 0x2EE0 or 2EE0h/, text);
  for (const text of ['1.5', '1,5', '1e3'])
    assert.throws(() => parseNumber(text, { whole: true }), /is no whole number/, text);
  // The Chinese sentence too, and the range of a type.
  assert.throws(
    () => parseNumber('abc'),
    (error) => error.zh.startsWith('"abc" 不是数字: 可以写成'),
  );
  assert.throws(() => parseValue('u16', '70,000'), /70000 is no u16 \(0 to 65535\)/);
  assert.deepEqual([...valueBytes('u16', '0x2EE0')], [0xe0, 0x2e]);
  assert.deepEqual([...valueBytes('i32', '-1,000')], [0x18, 0xfc, 0xff, 0xff]);
  assert.deepEqual([...valueBytes('f32', '1,5')], [0, 0, 0xc0, 0x3f]);
});

test('places: a list while few, a bitmap when many, the same offsets either way', () => {
  const cases = [
    // [alignment, length, offsets]
    [1, 100, [0, 5, 99]],
    [1, 100000, [0, 5, 99, 70000, 99999]],
    [1, 8192, Array.from({ length: 64 }, (_, i) => 100 * i)], // the longest list: a quarter of the bitmap
    [1, 8192, Array.from({ length: 65 }, (_, i) => 100 * i)],
    [2, 1 << 20, Array.from({ length: 3000 }, (_, i) => 300 * i)],
    [1, 100, Array.from({ length: 50 }, (_, i) => 2 * i)],
    [4, 4096, Array.from({ length: 1024 }, (_, i) => 4 * i)],
    [8, 80, [0, 8, 72]],
    [2, 70, Array.from({ length: 35 }, (_, i) => 2 * i)],
  ];
  for (const [alignment, length, offsets] of cases) {
    const collector = placeCollector(alignment, length);
    for (const offset of offsets) collector.add(offset);
    const kept = collector.done();
    const what = `${alignment} ${length} ${offsets.length}`;
    assert.equal(kept.count, offsets.length, what);
    assert.deepEqual(kept.first(Infinity), offsets, what);
    assert.deepEqual(kept.first(2), offsets.slice(0, 2), what);
    // A list while it takes a quarter of the bitmap's room or less.
    assert.equal(Boolean(kept.bits), offsets.length > Math.ceil(length / alignment / 128), what);
    // Walked in parts, the same places.
    const walked = [];
    for (let unit = 0; unit < kept.units; unit += 3) kept.each(unit, unit + 3, (offset) => walked.push(offset));
    assert.deepEqual(walked, offsets, what);
  }
  assert.deepEqual(Places.all(4, 18, 4).first(Infinity), [0, 4, 8, 12]);
  assert.deepEqual(Places.all(1, 3, 4).count, 0);
  assert.equal(Places.all(1, 100, 1).count, 100);
  assert.equal(Places.all(1, 100, 1).first(Infinity).at(-1), 99);
});

test('long work runs in slices: the thread is given back between them, with the share done, until cancelled', async () => {
  // Work of 40 steps of about a millisecond each.
  function* work(log) {
    for (let i = 1; i <= 40; i++) {
      const until = performance.now() + 1;
      while (performance.now() < until);
      log.push('step');
      yield i / 40;
    }
    return 'done';
  }
  const log = [];
  const shares = [];
  const ticking = setInterval(() => log.push('other'), 0);
  const result = await runSliced(work(log), { sliceMs: 5, onProgress: (share) => shares.push(share) });
  clearInterval(ticking);
  assert.equal(result, 'done');
  assert.ok(log.slice(log.indexOf('step'), log.lastIndexOf('step')).includes('other'), 'other work ran in between');
  assert.ok(
    shares.length > 1 && shares.every((share, i) => share > 0 && share <= 1 && (i === 0 || share > shares[i - 1])),
  );
  const controller = new AbortController();
  const cancelled = runSliced(work([]), {
    sliceMs: 2,
    signal: controller.signal,
    onProgress: () => controller.abort(),
  });
  await assert.rejects(cancelled, { name: 'AbortError' });
  assert.equal(runWhole(work([])), 'done');
  // A search, a narrowing and a compare are such work: they give the same at once or sliced.
  const bytes = new Uint8Array(3 << 20);
  bytes[(2 << 20) + 3] = 7;
  const sliced = await runSliced(searching(bytes, { kind: 'u8', text: '7' }), { sliceMs: 0 });
  assert.deepEqual(sliced.places.first(5), [(2 << 20) + 3]);
  // A content copied in slices: the same bytes, apart from the original.
  const original = new Uint8Array((17 << 20) + 3);
  for (const at of [0, (8 << 20) - 1, 8 << 20, (16 << 20) + 1, original.length - 1]) original[at] = at % 251 || 1;
  const copy = await runSliced(copying(original), { sliceMs: 0 });
  assert.equal(copy.length, original.length);
  assert.equal(Buffer.compare(copy, original), 0);
  original[0] = 0;
  assert.equal(copy[0], 1);
});

test('edits typed in a run are undone and redone as one; other edits each on their own', () => {
  const bytes = new Uint8Array(8);
  const history = new EditHistory(bytes);
  const run = {};
  // A u32 typed as eight hex digits: sixteen writes of half bytes and whole bytes.
  const digits = [0xe, 0x8, 0x0, 0x3, 0x0, 0x0, 0x0, 0x0];
  digits.forEach((digit, i) => {
    const at = i >> 1;
    history.write(at, [i % 2 ? (bytes[at] & 0xf0) | digit : (digit << 4) | (bytes[at] & 0x0f)], run);
  });
  history.write(6, [0x55]); // a value set: an edit of its own
  assert.deepEqual([...bytes], [0xe8, 0x03, 0, 0, 0, 0, 0x55, 0]);
  assert.deepEqual(history.undo(), [6, 7]);
  assert.deepEqual(history.undo(), [0, 4]);
  assert.deepEqual([...bytes], Array(8).fill(0));
  assert.equal(history.canUndo, false);
  assert.deepEqual(history.redo(), [0, 4]);
  assert.deepEqual([...bytes.subarray(0, 4)], [0xe8, 0x03, 0, 0]);
  // A new run after the cursor moved, going back over bytes of the old one: undone alone,
  // each byte back to what it held before this run.
  const next = {};
  history.write(2, [0x11], next);
  history.write(1, [0x22], next);
  history.undo();
  assert.deepEqual([...bytes.subarray(0, 4)], [0xe8, 0x03, 0, 0]);
  history.undo();
  assert.deepEqual([...bytes.subarray(0, 4)], [0, 0, 0, 0]);
});

test('copy and paste: the bytes as hex, hex read back in the forms it is pasted in, and the text a name takes', () => {
  assert.equal(hex.hexText(Uint8Array.from([0xe8, 3, 0, 0xff])), 'E8 03 00 FF');
  for (const text of [
    'E8 03 00 FF',
    'e80300ff',
    '0xE8, 0x03, 0x00, 0xFF',
    'E8-03-00-FF',
    'E8:03:00:FF',
    ' e8 03\n00 ff ',
  ])
    assert.deepEqual([...hex.hexBytes(text)], [0xe8, 3, 0, 0xff], text);
  for (const text of ['E8 0', 'zz', '', '大航'])
    assert.throws(() => hex.hexBytes(text), /is no hex bytes: two hex digits a byte/, text);
  // The name at the cursor: ASCII and GBK pairs ended by a zero byte; no name where the text
  // ends otherwise.
  const name = Uint8Array.from([0x00, ...gbk('大航海家'), 0, 0x41, 0x42, 0x0a, 0x43, 0xb4]);
  const cases = [
    [1, 8],
    [3, 6],
    [0, 0], // a zero at once: no text
    [10, 0], // AB ends in a line end
    [13, 0], // C, then a lead byte with nothing after it
    [14, 0],
  ];
  for (const [at, length] of cases) assert.equal(hex.nameLength(name, at), length, String(at));
  const long = new Uint8Array(2000).fill(0x41);
  long[1500] = 0;
  assert.equal(hex.nameLength(long, 600), 900);
  assert.equal(hex.nameLength(long, 0), 0); // longer than a name is
});

test('compare: a range across the slices of a large content is one range', () => {
  const a = new Uint8Array((8 << 20) + 5);
  const b = a.slice();
  b.fill(1, (4 << 20) - 3, (4 << 20) + 2);
  b[8 << 20] = 1;
  assert.deepEqual(changedRanges(a, b), {
    ranges: [
      [(4 << 20) - 3, (4 << 20) + 2],
      [8 << 20, (8 << 20) + 1],
    ],
    bytes: 6,
  });
});
