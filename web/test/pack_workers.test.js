// loadWorker's Pack on several workers that share no memory (Node worker threads, each with a
// module instance of its own, sent only its copy of the content and the small answers of the
// others): the bytes of the module's own pack and of the native program's Pack, on contents of
// one segment and of several, on one worker and on many; given up in the middle, it leaves no
// worker of its own running.
//
// NORVAK_PACKAGE names the package to test (default: the wasm preset's staged package); with
// NORVAK_EXE naming the native program, its Pack is compared too.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const threads = require('node:worker_threads');
const { spawnSync } = require('node:child_process');
const { saveLikeContent, recordsAndRows } = require('./contents.js');

const root = path.join(__dirname, '..', '..');
const packageDir = process.env.NORVAK_PACKAGE || path.join(root, 'build', 'wasm', 'web', 'package');
const { load, loadWorker } = require(packageDir);
const MiB = 1 << 20;

// Every worker thread the package starts, to count them and see them end.
const started = [];
const NodeWorker = threads.Worker;
threads.Worker = class extends NodeWorker {
  constructor(...args) {
    super(...args);
    const thread = { running: true };
    thread.ended = new Promise((resolve) => this.once('exit', resolve)).then(() => (thread.running = false));
    started.push(thread);
  }
};
const running = () => started.filter((thread) => thread.running).length;
// Waits for the threads started since `before` to end (an idle worker does not keep Node
// running, nor does one ending: a timer does meanwhile); one left running fails the test.
async function endOfThreadsSince(before) {
  let timer;
  const left = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error(`${running()} threads are still running`)), 60000);
  });
  try {
    await Promise.race([Promise.all(started.slice(before).map((thread) => thread.ended)), left]);
  } finally {
    clearTimeout(timer);
  }
}

// The program's Pack of each content, once.
const packed = new Map();
function programPack(content) {
  if (!packed.has(content)) packed.set(content, runPack(content));
  return packed.get(content);
}
function runPack(content) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'norvak-workers-'));
  try {
    fs.writeFileSync(path.join(dir, 'in'), content);
    const run = spawnSync(process.env.NORVAK_EXE, ['Pack', 'in', 'out'], { cwd: dir });
    assert.equal(run.status, 0, String(run.stderr));
    return fs.readFileSync(path.join(dir, 'out'));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

const same = (actual, expected, what) =>
  assert.equal(Buffer.compare(Buffer.from(actual), Buffer.from(expected)), 0, what);
const failure = (promise) =>
  promise.then(
    () => assert.fail('the call did not fail'),
    (error) => error,
  );

// A worker left running would keep a test waiting for it: the time limit makes that a failure.
const limit = { timeout: 600000 };

test("Pack on one worker and on several gives the program's bytes, from every kind of input", limit, async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'norvak-workers-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const onDisk = (content) => {
    const file = path.join(dir, `content-${content.length}`);
    fs.writeFileSync(file, content);
    return fs.openAsBlob(file);
  };
  const norvak = await load();
  const worker = await loadWorker();
  t.after(() => worker.terminate());
  const rows = recordsAndRows(3 * MiB + 12345);
  const cases = [
    // Too small to cut: worker 0 alone, however many there may be.
    { name: 'small', content: saveLikeContent(5000, 3), workers: 4, helpers: 0 },
    { name: 'empty', content: new Uint8Array(0), workers: 3, helpers: 0 },
    { name: 'one worker', content: rows, workers: 1, helpers: 0 },
    // Segments side by side, each from its own copy, the handoffs between them.
    { name: 'four workers', content: rows, workers: 4, helpers: 'some' },
    { name: 'two workers, a Blob', content: rows, input: (bytes) => new Blob([bytes]), workers: 2, helpers: 'some' },
    {
      name: 'three workers, a file the caller reads for them',
      content: rows,
      input: onDisk,
      workers: 3,
      helpers: 'some',
    },
    { name: 'a DataView', content: rows, input: (bytes) => new DataView(bytes.buffer), workers: 3, helpers: 'some' },
    { name: 'an ArrayBuffer', content: rows, input: (bytes) => bytes.buffer, workers: 2, helpers: 'some' },
    { name: 'repeats everywhere', content: saveLikeContent(2500000, 5), workers: 4 },
    { name: 'far more workers than segments', content: rows, workers: 5000, helpers: 'some' },
    { name: 'the machine', content: rows, helpers: os.availableParallelism() > 1 ? 'some' : 0 },
  ];
  for (const { name, content, input = (bytes) => bytes, workers, helpers } of cases) {
    const before = started.length;
    const progress = [];
    const given = await input(content);
    const stream = await worker.pack(given, { workers, onProgress: (done, total) => progress.push([done, total]) });
    same(stream, process.env.NORVAK_EXE ? programPack(content) : norvak.pack(content), name);
    if (helpers === 0) assert.equal(started.length, before, `${name}: helpers`);
    if (helpers === 'some') assert.ok(started.length > before, `${name}: no helper was started`);
    await endOfThreadsSince(before);
    assert.equal(running(), 1, `${name}: only loadWorker's own worker goes on`);
    // The bytes parsed, rising to the whole content; the input is the caller's still.
    assert.deepEqual(progress.at(-1), content.length ? [content.length, content.length] : undefined, name);
    assert.ok(
      progress.every(([done], i) => i === 0 || done >= progress[i - 1][0]),
      name,
    );
    if (ArrayBuffer.isView(given) || given instanceof ArrayBuffer) assert.equal(given.byteLength, content.length);
  }
});

test('Pack given up or ended in the middle ends its workers at once, and the worker goes on', limit, async (t) => {
  const norvak = await load();
  const worker = await loadWorker();
  t.after(() => worker.terminate());
  const content = recordsAndRows(12 * MiB);
  const expected = norvak.pack(content);
  for (const how of ['signal', 'terminate']) {
    const before = started.length;
    const controller = new AbortController();
    const reason = new Error(`given up by ${how}`);
    // Terminated, a worker of its own with the pack's.
    const current = how === 'terminate' ? await loadWorker() : worker;
    const own = started.length - before;
    let told = false;
    const packing = current.pack(content, {
      workers: 3,
      signal: controller.signal,
      onProgress: () => {
        if (told) return;
        told = true;
        if (how === 'terminate') current.terminate();
        else controller.abort(reason);
      },
    });
    const error = await failure(packing);
    if (how === 'terminate') assert.match(error.message, /terminated/, how);
    else assert.equal(error, reason, how);
    assert.equal(started.length - before - own, 2, `${how}: its helpers`);
    await endOfThreadsSince(before);
    assert.equal(running(), 1, `${how}: a worker of the pack is still running`);
  }
  // The worker dropped what it held, and packs again.
  same(await worker.pack(content, { workers: 3 }), expected);
  same(await worker.pack(content, { workers: 1 }), expected);
});

test('bad worker counts are RangeErrors; an idle process ends by itself after a Pack on several', async () => {
  const worker = await loadWorker();
  try {
    for (const workers of [0, -1, 1.5, NaN, '2', null])
      await assert.rejects(worker.pack(new Uint8Array(4), { workers }), RangeError);
  } finally {
    worker.terminate();
  }
  const script = `
    const { loadWorker } = require(process.env.NORVAK_PACKAGE);
    (async () => {
      const worker = await loadWorker();
      const content = new Uint8Array(${3 * MiB}).map((_, i) => (i * 2654435761) >>> 27);
      console.log((await worker.pack(content, { workers: 3 })).length > 0);
      // No terminate(): an idle worker must let the process end.
    })();`;
  const run = spawnSync(process.execPath, ['-e', script], {
    encoding: 'utf8',
    timeout: 120000,
    env: { ...process.env, NORVAK_PACKAGE: packageDir },
  });
  assert.equal(run.signal, null, 'the process did not end by itself');
  assert.equal(run.stdout.trim(), 'true', run.stderr);
});
