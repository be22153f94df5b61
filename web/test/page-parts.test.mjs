// The page's parts that need no browser: the names of the files it offers, sizes, failures
// in the program's words, the guard for damage statuses without a Chinese text, and the
// check a save passes before it is offered.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { bytesText, outputName, failureText, damageWithoutText, notSaveText, DAMAGE_ZH } from '../page/texts.js';
import { checkedSave } from '../page/save-check.js';
import { fileKind } from '../page/file-kind.js';
import { nextSnapshot, compareWith } from '../page/choices.js';

const require = createRequire(import.meta.url);
const { statusCodes, programTexts } = require('../tools/tables.js');
const root = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const statusNames = statusCodes(fs.readFileSync(path.join(root, 'include', 'norvak', 'norvak.h'), 'utf8'));
const program = programTexts(fs.readFileSync(path.join(root, 'src', 'commands', 'messages.h'), 'utf8'));
const statusOf = (name) => Number(Object.keys(statusNames).find((number) => statusNames[number] === name));

test("output names: the other extension, never the input's own name in any case, save for a bare extension", () => {
  const cases = [
    ['Save1.sav', 'decode', 'Save1.bin'],
    ['Save1.bin', 'encode', 'Save1.sav'],
    ['Save1.bin', 'pack', 'Save1.sav'],
    ['world map.dat', 'pack', 'world map.sav'],
    ['notes.bin', 'decode', 'notes-decoded.bin'],
    ['SAVE1.BIN', 'decode', 'SAVE1-decoded.bin'],
    ['Hans_4.sav', 'pack', 'Hans_4-packed.sav'],
    ['Hans_4.SAV', 'encode', 'Hans_4-encoded.sav'],
    ['.sav', 'decode', 'save.bin'],
    ['..', 'decode', 'save.bin'],
    ['archive.tar.gz', 'decode', 'archive.tar.bin'],
    ['no extension', 'encode', 'no extension.sav'],
  ];
  for (const [input, command, name] of cases) assert.equal(outputName(input, command), name, `${command} ${input}`);
});

test('byte counts: exact, and from 1 KiB on in the largest unit below 1024', () => {
  const cases = [
    [0, '0 字节'],
    [1023, '1,023 字节'],
    [1024, '1,024 字节 (1.00 KiB)'],
    [645, '645 字节'],
    [3_700_000, '3,700,000 字节 (3.53 MiB)'],
    [64 << 20, '67,108,864 字节 (64.0 MiB)'],
    [3 * 2 ** 30, '3,221,225,472 字节 (3.00 GiB)'],
    [5000 * 2 ** 30, '5,368,709,120,000 字节 (5000.0 GiB)'],
  ];
  for (const [count, text] of cases) assert.equal(bytesText(count), text, String(count));
});

test("failures in the program's words, with the Chinese first", () => {
  const norvak = (name, more = {}) => ({
    name: 'NorvakError',
    status: statusOf(name),
    message: `${name} message`,
    ...more,
  });
  const tables = { program, statusNames };
  const cases = [
    [
      'decode',
      norvak('NORVAK_ERROR_TRUNCATED', {
        damaged: true,
        contentSize: 1000,
        reason: 'it ends before all 1000 bytes are decoded',
      }),
      {},
      [
        '存档文件已损坏: 数据在全部 1000 字节解出之前就结束了.',
        'Input file is damaged: it ends before all 1000 bytes are decoded.',
      ],
    ],
    ['decode', norvak('NORVAK_ERROR_OUT_OF_MEMORY'), {}, ['内存不足, 无法解密此文件.', program.kDecodeOutOfMemory]],
    ['pack', norvak('NORVAK_ERROR_OUT_OF_MEMORY'), {}, ['内存不足, 无法压缩此文件.', program.kPackOutOfMemory]],
    [
      'encode',
      norvak('NORVAK_ERROR_CONTENT_TOO_LARGE'),
      {},
      ['无法加密 2 GiB 或更大的文件.', 'can not encode a file of 2 GiB or more.'],
    ],
    ['decode', norvak('NORVAK_ERROR_INTERNAL'), {}, ['处理失败.', 'NORVAK_ERROR_INTERNAL message']],
    // A file changed after it was chosen, without a handle to read it anew.
    [
      'encode',
      { name: 'NotReadableError', message: 'gone' },
      {},
      [
        '无法读取输入文件: 文件在选择之后被修改过, 请重新选择它.',
        `${program.kEncodeInputUnreadable} The file changed after it was chosen: choose it again.`,
      ],
    ],
    [
      'decode',
      { name: 'NotReadableError', message: 'gone' },
      { fromHandle: true },
      ['无法读取输入文件.', program.kDecodeInputUnreadable],
    ],
    ['decode', { name: 'NotFoundError', message: 'gone' }, {}, ['无法读取输入文件.', program.kDecodeInputUnreadable]],
  ];
  for (const [command, error, more, expected] of cases)
    assert.deepEqual(
      failureText(command, error, { ...tables, ...more }),
      expected,
      `${command} ${error.name} ${error.status}`,
    );
  assert.equal(program.kEncodeInputTooLarge, 'can not encode a file of 2 GiB or more.');
  assert.equal(program.kDecodeDamagedBefore, 'Input file is damaged: ');
});

test("every damage status has a Chinese text, and a new one without would fail the page's build", () => {
  // The damage statuses as the codec tells them apart: those with a reason in the program.
  const damage = Object.keys(DAMAGE_ZH).map(statusOf);
  assert.ok(
    damage.every((status) => Number.isInteger(status)),
    'every text names a status of norvak.h',
  );
  assert.deepEqual(
    damageWithoutText(statusNames, (status) => damage.includes(status)),
    [],
  );
  const withNew = { ...statusNames, 99: 'NORVAK_ERROR_NEW_DAMAGE' };
  assert.deepEqual(
    damageWithoutText(withNew, (status) => status === 99 || damage.includes(status)),
    ['NORVAK_ERROR_NEW_DAMAGE'],
  );
});

// A stand-in for the workers: Pack turns content into "P" + content, Decode takes it back
// through `decodeAs`, which a test may make wrong.
function jobs(decodeAs = (bytes) => bytes) {
  const asked = [];
  const run = async (command, blob) => {
    const bytes = new Uint8Array(await blob.arrayBuffer());
    asked.push([command, bytes]);
    if (command === 'decode') {
      if (bytes[0] !== 0x50) throw Object.assign(new Error('damaged'), { name: 'NorvakError' });
      return { value: new Blob([decodeAs(bytes.subarray(1))]) };
    }
    return { value: new Blob([Uint8Array.of(0x50), bytes]) };
  };
  return { run, asked };
}

test('a save is offered only when it decodes to the very content it was made from', async () => {
  const content = Uint8Array.from([1, 2, 3, 4]);
  const good = jobs();
  const save = await checkedSave(content, 'pack', good.run);
  assert.deepEqual([...new Uint8Array(await save.arrayBuffer())], [0x50, 1, 2, 3, 4]);
  assert.deepEqual(
    good.asked.map(([command]) => command),
    ['pack', 'decode'],
  );
  const cases = [
    ['one byte differs', (bytes) => Uint8Array.from(bytes, (byte, i) => (i === 2 ? byte ^ 1 : byte))],
    ['one byte short', (bytes) => bytes.subarray(0, 3)],
    ['one byte more', (bytes) => Uint8Array.from([...bytes, 0])],
  ];
  for (const [what, decodeAs] of cases)
    assert.equal(await checkedSave(content, 'pack', jobs(decodeAs).run), null, what);
  // A save that does not decode at all.
  const broken = {
    run: async (command, blob) => (command === 'decode' ? jobs().run('decode', new Blob(['x'])) : { value: blob }),
  };
  assert.equal(await checkedSave(content, 'encode', broken.run), null);
  // Any other failure is the caller's to report.
  const failing = async () => {
    throw Object.assign(new Error('cancelled'), { name: 'AbortError' });
  };
  await assert.rejects(checkedSave(content, 'pack', failing), { name: 'AbortError' });
});

test('the defaults follow the job: the next snapshot after those used, another file to compare with', () => {
  const next = [
    // [files, used in order, next]
    [4, [0], 1],
    [4, [0, 1], 2],
    [4, [0, 1, 2], 3],
    [4, [0, 1, 2, 3], 0], // all used: round again
    [4, [2], 3],
    [4, [2, 3], 0], // past the last: the first not used from the top
    [4, [2, 3, 0], 1],
    [4, [], 0],
    [1, [0], 0],
    [3, [1, 0], 2],
    [0, [], -1],
  ];
  for (const [count, used, index] of next) assert.equal(nextSnapshot(count, used), index, `${count} ${used}`);
  const other = [
    // [files, shown, compared with]
    [4, 0, 1],
    [4, 2, 3],
    [4, 3, 2],
    [1, 0, 0],
    [3, -1, 0], // the content shown is of a file no longer chosen
    [0, -1, -1],
  ];
  for (const [count, shown, index] of other) assert.equal(compareWith(count, shown), index, `${count} ${shown}`);
});

test('a file that is no save says what it looks like: an image, a movie, text, or plain content', () => {
  const bytes = (...parts) =>
    Uint8Array.from(parts.flatMap((part) => (typeof part === 'string' ? [...Buffer.from(part, 'latin1')] : part)));
  const cases = [
    [bytes([0x89], 'PNG\r\n\x1a\n', [0, 0, 0, 13], 'IHDR'), 'a PNG image'],
    [bytes([0xff, 0xd8, 0xff, 0xe0, 0, 16], 'JFIF'), 'a JPEG image'],
    [bytes('GIF89a', [1, 0, 1, 0]), 'a GIF image'],
    [bytes('BM', [0x36, 0x10, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0]), 'a BMP image'],
    [bytes('RIFF', [0, 0, 0, 0], 'WEBPVP8 '), 'a WebP image'],
    [bytes([0, 0, 0, 0x18], 'ftypmp42', [0, 0, 0, 0], 'isom'), 'an MP4 movie'],
    [bytes([0x1a, 0x45, 0xdf, 0xa3, 0x9f]), 'an MKV or WebM movie'],
    [bytes('PK\x03\x04', [20, 0]), 'a ZIP archive'],
    [bytes('%PDF-1.7\n'), 'a PDF document'],
    [bytes('MZ', [0x90, 0]), 'a Windows program'],
    [bytes('Gold 1000\r\nShips 12\tready\n'), 'text'],
    [Uint8Array.from(Buffer.from('e5a4a7e888aae6b5b7e5aeb6', 'hex')), 'text'], // UTF-8
    [Uint8Array.from(Buffer.from('b4f3babdbaa3bcd20d0a', 'hex')), 'text'], // GBK
    [Uint8Array.from(Buffer.from('b4f3babdbaa3bcd2b4', 'hex')), 'text'], // a character cut at the end
    [bytes([0x10, 0x27, 0, 0, 0x00, 0x01, 0x02, 0xfe]), null],
    [bytes('BM', [1, 2, 3, 4, 5, 6]), null], // BM and then no BMP header
    [new Uint8Array(0), null],
  ];
  for (const [start, en] of cases) assert.equal(fileKind(start)?.en ?? null, en, en);
  assert.deepEqual(notSaveText(fileKind(cases[0][0]), 20000), [
    '这看起来不是打包的存档: 它像是一张 PNG 图片, 共 20,000 字节 (19.5 KiB).',
    'This does not look like a packed save: it looks like a PNG image (20,000 bytes).',
  ]);
  assert.deepEqual(notSaveText(null, 1), [
    '这看起来不是打包的存档: 它像是普通数据, 共 1 字节. 用加密或压缩加密可以把它做成存档.',
    'This does not look like a packed save: it looks like plain content of 1 byte. Encode or Pack makes a save of it.',
  ]);
});
