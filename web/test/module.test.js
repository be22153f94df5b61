// The npm module over the WebAssembly codec: round trips, every damage status with the
// program's own reason, the status list of the C header, the options and their errors,
// running out of memory without losing the module, and the same through the worker API.
//
// NORVAK_PACKAGE names the package to test (default: the wasm preset's staged package);
// with NORVAK_EXE naming the native program, its outputs and messages are compared too.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { saveLikeContent } = require('./contents.js');

const root = path.join(__dirname, '..', '..');
const packageDir = process.env.NORVAK_PACKAGE || path.join(root, 'build', 'wasm', 'web', 'package');
const { load, loadWorker, NorvakError } = require(packageDir);
const sampleSave = fs.readFileSync(path.join(root, 'examples', 'sample.sav'));
const samplePlain = fs.readFileSync(path.join(root, 'examples', 'sample.bin'));
const hex = (text) => Uint8Array.from(Buffer.from(text.replace(/\s+/g, ''), 'hex'));
const same = (actual, expected) => assert.equal(Buffer.compare(Buffer.from(actual), Buffer.from(expected)), 0);

// Runs the native program; its output file's bytes and what it printed.
function runProgram(command, input) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'norvak-module-'));
  try {
    fs.writeFileSync(path.join(dir, 'in'), input);
    const run = spawnSync(process.env.NORVAK_EXE, [command, 'in', 'out'], { cwd: dir, encoding: 'latin1' });
    const out = path.join(dir, 'out');
    return { stdout: run.stdout, stderr: run.stderr, bytes: fs.existsSync(out) ? fs.readFileSync(out) : null };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

test("round trips give back the content, and the streams are the program's", async () => {
  const norvak = await load();
  assert.equal(norvak.version(), require(path.join(packageDir, 'package.json')).version);
  same(norvak.decode(sampleSave), samplePlain);
  same(norvak.pack(samplePlain), sampleSave);
  same(norvak.encode(new TextEncoder().encode('abc')), hex('03000000 c2881903'));
  same(norvak.decode(hex('0b000000 82c20500')), new TextEncoder().encode('A'.repeat(11)));
  assert.equal(norvak.contentSize(sampleSave), samplePlain.length);

  const contents = [
    new Uint8Array(0),
    hex('00'),
    new TextEncoder().encode('ABABAB'),
    saveLikeContent(300000, 7),
    samplePlain,
  ];
  for (const content of contents) {
    const encoded = norvak.encode(content);
    assert.equal(encoded.length, content.length === 0 ? 4 : 4 + 4 * Math.ceil((9 * content.length) / 32));
    same(norvak.decode(encoded), content);
    const packed = norvak.pack(content);
    assert.ok(packed.length <= encoded.length);
    same(norvak.decode(packed), content);
    assert.equal(norvak.contentSize(packed), content.length);
    if (process.env.NORVAK_EXE) {
      same(encoded, runProgram('Encode', content).bytes);
      same(packed, runProgram('Pack', content).bytes);
    }
  }
  // Other typed views of the bytes, and ArrayBuffers, are taken as bytes; anything else is refused.
  const saveBuffer = Uint8Array.from(sampleSave).buffer;
  for (const input of [
    new DataView(sampleSave.buffer, sampleSave.byteOffset, sampleSave.length),
    saveBuffer,
    new Uint16Array(saveBuffer, 0, sampleSave.length / 2),
  ]) {
    const plain = norvak.decode(input);
    same(plain, samplePlain);
    // Each result has an ArrayBuffer of its own, exactly its size.
    assert.ok(plain.buffer instanceof ArrayBuffer);
    assert.equal(plain.buffer.byteLength, plain.length);
  }
  assert.throws(() => norvak.decode('not bytes'), TypeError);
  assert.throws(() => norvak.decode(sampleSave, 'not options'), TypeError);
});

test("every damaged stream fails with its status and the program's reason", async () => {
  const norvak = await load();
  const cases = [
    { status: 1, code: 'NORVAK_ERROR_MISSING_HEADER', stream: hex('010000'), reason: 'it is shorter than 4 bytes' },
    // The first token copies from before the start.
    {
      status: 2,
      code: 'NORVAK_ERROR_COPY_BEFORE_START',
      stream: hex('03000000 01000000'),
      reason: 'a copy reaches before the start of the content',
    },
    {
      status: 3,
      code: 'NORVAK_ERROR_TRUNCATED',
      stream: hex('e8030000'),
      reason: 'it ends before all 1000 bytes are decoded',
    },
    // "abc" under a header asking for five bytes.
    {
      status: 3,
      code: 'NORVAK_ERROR_TRUNCATED',
      stream: hex('05000000 c2881903'),
      reason: 'it ends before all 5 bytes are decoded',
    },
    // A literal, then a copy whose length fields are all ones to the end.
    {
      status: 4,
      code: 'NORVAK_ERROR_LENGTH_CODE_TOO_LONG',
      stream: hex('64000000 f0c2ffff' + 'ffffffff'.repeat(16)),
      reason: 'a copy length runs past the longest length code',
    },
    {
      status: 5,
      code: 'NORVAK_ERROR_STORED_TRUNCATED',
      stream: hex('fbffffff 616263'),
      reason: 'it holds fewer than the 5 stored bytes its header gives',
    },
    // Empty by its size, with more than a padding word after it.
    {
      status: 11,
      code: 'NORVAK_ERROR_DATA_AFTER_EMPTY',
      stream: hex('00000000 00000000 50'),
      reason: 'its size is 0 but more data follows',
    },
  ];
  for (const { status, code, stream, reason } of cases) {
    const error = captured(() => norvak.decode(stream));
    assert.equal(error.status, status, reason);
    assert.equal(error.code, code);
    assert.equal(error.reason, reason);
    assert.equal(error.message, `The packed stream is damaged: ${reason}.`);
    assert.equal(error.damaged, true);
    if (process.env.NORVAK_EXE) {
      const run = runProgram('Decode', stream);
      assert.equal(run.stderr.trim(), `Input file is damaged: ${reason}.`);
      assert.equal(run.bytes, null);
    }
  }
  const short = captured(() => norvak.contentSize(hex('0100')));
  assert.equal(short.code, 'NORVAK_ERROR_MISSING_HEADER');
  same(norvak.decode(sampleSave), samplePlain); // nothing left behind
});

test('running out of memory is an error, and the next call works', async () => {
  const norvak = await load({ maximumMemory: 32 * 1024 * 1024 });
  // The packer's tables for 8 MiB do not fit beside it: the allocation throws inside C++.
  const pack = captured(() => norvak.pack(saveLikeContent(8 * 1024 * 1024, 3)));
  assert.equal(pack.code, 'NORVAK_ERROR_OUT_OF_MEMORY');
  assert.equal(pack.reason, 'there is not enough memory');
  assert.equal(pack.message, 'There is not enough memory.');
  assert.equal(pack.damaged, false);
  assert.equal(huge.length, 68);
  assert.equal(norvak.contentSize(huge), 0x7fffffff);
  assert.equal(captured(() => norvak.decode(huge)).code, 'NORVAK_ERROR_OUT_OF_MEMORY');
  // An input larger than the memory itself.
  assert.equal(captured(() => norvak.encode(new Uint8Array(40 * 1024 * 1024))).code, 'NORVAK_ERROR_OUT_OF_MEMORY');
  same(norvak.decode(sampleSave), samplePlain);
  same(norvak.pack(samplePlain), sampleSave);
  const content = saveLikeContent(1 << 20, 5);
  same(norvak.decode(norvak.pack(content)), content);
});

// 68 bytes that announce 2 GiB - 1 of content: a literal and one long copy (the codec finds
// the stream short in the end, after writing almost all of it).
const huge = hex('ffffff7f f0c2' + 'ff'.repeat(57) + '3f00000000');

test("the status codes are the C header's, and maxContentSize refuses before allocating", async () => {
  const header = fs.readFileSync(path.join(root, 'include', 'norvak', 'norvak.h'), 'utf8');
  const declared = {};
  for (const [, name, value] of header.matchAll(/^\s*(NORVAK_(?:OK|ERROR_\w+))\s*=\s*(\d+)/gm)) declared[value] = name;
  const named = Object.fromEntries(
    Object.keys(declared).map((value) => [value, new NorvakError(Number(value), 'x').code]),
  );
  assert.deepEqual(named, declared);
  const union = fs.readFileSync(path.join(packageDir, 'dist', 'norvak_status.d.ts'), 'utf8');
  for (const name of Object.values(declared).filter((name) => name !== 'NORVAK_OK'))
    assert.ok(union.includes(`'${name}'`), name);

  const norvak = await load();
  same(norvak.decode(sampleSave, { maxContentSize: samplePlain.length }), samplePlain);
  const over = captured(() => norvak.decode(sampleSave, { maxContentSize: samplePlain.length - 1 }));
  assert.equal(over.code, 'NORVAK_ERROR_CONTENT_OVER_LIMIT');
  assert.equal(over.damaged, false);
  assert.equal(
    over.message,
    `The stream announces ${samplePlain.length} bytes of content, more than maxContentSize (${samplePlain.length - 1}).`,
  );
  // 2 GiB announced in 68 bytes: refused at once, though this instance could hold it.
  assert.equal(
    captured(() => norvak.decode(huge, { maxContentSize: 1 << 20 })).code,
    'NORVAK_ERROR_CONTENT_OVER_LIMIT',
  );
  for (const limit of [-1, 1.5, NaN, '100'])
    assert.throws(() => norvak.decode(sampleSave, { maxContentSize: limit }), RangeError, String(limit));
});

test('bad load options are clear errors', async () => {
  for (const maximumMemory of [1 << 20, 5 * 1024 ** 3, NaN, Infinity, '64MB']) {
    await assert.rejects(
      load({ maximumMemory }),
      (error) =>
        error instanceof RangeError &&
        /maximumMemory must be a number of bytes from 16777216 \(16 MiB\) to 4294967296 \(4 GiB\)/.test(error.message),
      String(maximumMemory),
    );
  }
  await assert.rejects(load(7), TypeError);
  await assert.rejects(loadWorker({ maximumMemory: 1 }), RangeError);
  for (const options of [undefined, null, {}, { maximumMemory: 4 * 1024 ** 3 }])
    same((await load(options)).decode(sampleSave), samplePlain);
});

test('the worker API takes Blobs, Files and bytes, reports progress, and gives the same results', async () => {
  const norvak = await load();
  const worker = await loadWorker({ maximumMemory: 256 << 20 });
  try {
    assert.equal(worker.version(), norvak.version());
    // Over one read slice of 8 MiB and ending inside the second.
    const content = saveLikeContent((9 << 20) + 4321, 21);
    const progress = [];
    const encoded = await worker.encode(new Blob([content]), {
      onProgress: (done, total) => progress.push([done, total]),
    });
    same(encoded, norvak.encode(content));
    assert.ok(encoded.buffer instanceof ArrayBuffer);
    assert.deepEqual(progress.at(-1), [content.length, content.length]);
    assert.ok(progress.every(([done], i) => i === 0 || done > progress[i - 1][0]));
    same(await worker.decode(new File([encoded], 'big.sav')), content);
    same(await worker.decode(encoded.buffer), content);
    same(await worker.pack(samplePlain), sampleSave);
    assert.equal(await worker.contentSize(new Blob([sampleSave])), samplePlain.length);
    same(await worker.encode(new Blob([])), hex('00000000'));

    const damaged = await worker.decode(new Blob([hex('e8030000')])).then(
      () => null,
      (error) => error,
    );
    assert.ok(damaged instanceof NorvakError);
    assert.equal(damaged.code, 'NORVAK_ERROR_TRUNCATED');
    assert.equal(damaged.message, 'The packed stream is damaged: it ends before all 1000 bytes are decoded.');
    const over = await worker.decode(huge, { maxContentSize: 1000 }).then(
      () => null,
      (error) => error,
    );
    assert.equal(over.code, 'NORVAK_ERROR_CONTENT_OVER_LIMIT');
    // The worker's cap holds: 2 GiB does not fit in 256 MiB.
    assert.equal(
      (
        await worker.decode(huge).then(
          () => null,
          (error) => error,
        )
      ).code,
      'NORVAK_ERROR_OUT_OF_MEMORY',
    );
    await assert.rejects(worker.decode('not bytes'), TypeError);
    same(await worker.decode(sampleSave), samplePlain);

    // Terminated with a call under way: it fails at once, and so does every later call.
    const running = worker.pack(saveLikeContent(4 << 20, 2));
    worker.terminate();
    await assert.rejects(running, /terminated/);
    await assert.rejects(worker.decode(sampleSave), /terminated/);
  } finally {
    worker.terminate();
  }
});

const failure = (promise) =>
  promise.then(
    () => assert.fail('the call did not fail'),
    (error) => error,
  );

// A sparse file of `size` bytes, as a Blob that reads it from disk (not cloneable to a worker).
function sparseBlob(dir, size) {
  const file = path.join(dir, `sparse-${size}`);
  fs.closeSync(fs.openSync(file, 'w'));
  fs.truncateSync(file, size);
  return fs.openAsBlob(file);
}

test("the largest content Encode and Pack take is the codec's, to the byte, refused before a byte is read", async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'norvak-limit-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  // The largest content a size header holds is 2 GiB less one byte.
  const largest = 2 ** 31 - 1;
  const worker = await loadWorker({ maximumMemory: 64 << 20 });
  t.after(() => worker.terminate());
  const cases = [
    // One byte over: refused at once, nothing read.
    ['encode', largest + 1, 'NORVAK_ERROR_CONTENT_TOO_LARGE'],
    ['pack', largest + 1, 'NORVAK_ERROR_CONTENT_TOO_LARGE'],
    ['encode', 2 ** 32 - 1, 'NORVAK_ERROR_CONTENT_TOO_LARGE'],
    // The largest is taken: Pack then needs it whole, more than this worker may hold.
    ['pack', largest, 'NORVAK_ERROR_OUT_OF_MEMORY'],
  ];
  for (const [command, size, code] of cases) {
    let read = 0;
    const error = await failure(worker[command](await sparseBlob(dir, size), { onProgress: () => read++ }));
    assert.equal(error.code, code, `${command} ${size}`);
    if (code === 'NORVAK_ERROR_CONTENT_TOO_LARGE') assert.equal(read, 0, `${command} ${size} read`);
  }
  // Encode streams the largest: it starts reading, and is given up after its first slice.
  const controller = new AbortController();
  const reading = worker.encode(await sparseBlob(dir, largest), {
    signal: controller.signal,
    onProgress: (done, total) => {
      assert.equal(total, largest);
      controller.abort();
    },
  });
  assert.equal((await failure(reading)).name, 'AbortError');
  same(await worker.decode(sampleSave), samplePlain);
});

test('calls are given up with an AbortSignal, queued or running, and the worker goes on', async (t) => {
  const worker = await loadWorker();
  t.after(() => worker.terminate());
  // Given up before it starts.
  const reason = new Error('not wanted');
  assert.equal(await failure(worker.decode(sampleSave, { signal: AbortSignal.abort(reason) })), reason);
  // Queued behind a long Pack, then given up: it rejects at once, and the next call runs.
  const long = worker.pack(saveLikeContent(4 << 20, 9));
  const controller = new AbortController();
  const queued = worker.decode(sampleSave, { signal: controller.signal });
  controller.abort();
  assert.equal((await failure(queued)).name, 'AbortError');
  same(await worker.decode(new Blob([sampleSave])), samplePlain);
  assert.ok((await long).length > 0);
  // Running on a Blob read slice by slice: it stops at its next read.
  const running = new AbortController();
  const content = new Blob([saveLikeContent(40 << 20, 4)]);
  let reads = 0;
  const encoding = worker.encode(content, {
    signal: running.signal,
    onProgress: () => {
      reads++;
      running.abort();
    },
  });
  assert.equal((await failure(encoding)).name, 'AbortError');
  same(await worker.encode(samplePlain), (await load()).encode(samplePlain));
  assert.ok(reads < 5, `${reads} slices read after the call was given up`);
});

// Runs `script` (an ES module using the package) in a Node of its own; what it printed,
// and whether it exited by itself.
function ownProcess(script) {
  const run = spawnSync(process.execPath, ['--input-type=module', '-e', script], {
    encoding: 'utf8',
    timeout: 60000,
    env: { ...process.env, NORVAK_PACKAGE: packageDir },
  });
  return { out: run.stdout.trim(), err: run.stderr, exited: run.signal === null, status: run.status };
}

test('in Node, a Blob read from disk is read by the caller, and a call that cannot be sent leaves the worker free', () => {
  const savePath = path.join(root, 'examples', 'sample.sav');
  const script = `
    import fs from 'node:fs';
    import { createRequire } from 'node:module';
    const { loadWorker } = createRequire(import.meta.url)(process.env.NORVAK_PACKAGE);
    const worker = await loadWorker();
    console.log((await worker.decode(await fs.openAsBlob(${JSON.stringify(savePath)}))).length);
    console.log((await worker.decode(fs.readFileSync(${JSON.stringify(savePath)}))).length);
    // Last, a call that cannot be sent (its buffer is gone): it fails, and holds nothing.
    const gone = new ArrayBuffer(8);
    structuredClone(gone, { transfer: [gone] });
    await worker.decode(gone).catch((error) => console.log(error.name));
    // No terminate(): an idle worker must let the process end.`;
  const run = ownProcess(script);
  assert.equal(run.exited, true, 'the process did not end by itself');
  assert.equal(run.status, 0, run.err);
  assert.deepEqual(run.out.split('\n'), [String(samplePlain.length), String(samplePlain.length), 'DataCloneError']);
});

function captured(call) {
  try {
    call();
  } catch (error) {
    assert.ok(error instanceof NorvakError, String(error));
    return error;
  }
  assert.fail('no error was thrown');
}
