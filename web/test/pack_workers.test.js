// Pack on several workers that share no memory: separate module instances in one process, each
// sent only its copy of the content and the small answers of the others, as a page's Web
// Workers would be, give the bytes of the module's own pack (and, with NORVAK_EXE naming the
// native program, of its Pack).
//
// NORVAK_PACKAGE names the package to test (default: the wasm preset's staged package).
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
const { load } = require(packageDir);
const createNorvakModule = require(path.join(packageDir, 'dist', 'norvak_module.js'));
const wasmBinary = new Uint8Array(Buffer.from(require(path.join(packageDir, 'dist', 'norvak_wasm.js')), 'base64'));

const instance = () => createNorvakModule({ wasmBinary, print: () => {}, printErr: () => {} });
const u32 = (mod, pointer) => new Uint32Array(mod.HEAPU8.buffer, pointer, 1)[0];

// Bytes into an instance's memory, for as long as the call that takes them.
function withBytes(mod, bytes, body) {
  const pointer = mod._malloc(Math.max(bytes.length, 1)) >>> 0;
  assert.notEqual(pointer, 0);
  try {
    mod.HEAPU8.set(bytes, pointer);
    return body(pointer);
  } finally {
    mod._free(pointer);
  }
}

// A worker: its own instance and the codec's handle in it.
async function startWorker(size) {
  const mod = await instance();
  const handle = mod._norvak_web_worker_new(size) >>> 0;
  assert.notEqual(handle, 0);
  const scratch = mod._malloc(16) >>> 0;
  return {
    give(content, from, to) { mod.HEAPU8.set(content.subarray(from, to), mod._norvak_web_worker_content(handle, from) >>> 0); },
    parse(start, end) {
      assert.equal(mod._norvak_web_worker_parse(handle, start, end, scratch, scratch + 4), 0);
      const at = u32(mod, scratch);
      return mod.HEAPU8.slice(at, at + u32(mod, scratch + 4));  // a copy, as a message carries it
    },
    handOver(start, end, snapshots) {
      const handed = withBytes(mod, snapshots, (pointer) =>
        mod._norvak_web_worker_hand_over(handle, start, end, pointer, snapshots.length, scratch, scratch + 8));
      assert.ok(handed >= 0);
      return handed === 1 ? { node: u32(mod, scratch), shift: new Float64Array(mod.HEAPU8.buffer, scratch + 8, 1)[0] } : null;
    },
    cost() { return mod._norvak_web_worker_cost(handle); },
    steps(from, to) {
      const at = mod._norvak_web_worker_steps(handle, from, to) >>> 0;
      return new Uint16Array(mod.HEAPU8.slice(at, at + 2 * (to - from)).buffer);
    },
    sources(from, to) {
      assert.equal(mod._norvak_web_worker_sources(handle, from, to, scratch, scratch + 4), 0);
      const at = u32(mod, scratch);
      return new Uint32Array(mod.HEAPU8.slice(at, at + 12 * u32(mod, scratch + 4)).buffer);
    },
  };
}

// The protocol of web/README.md, "Pack on several workers", with `count` workers.
async function packOnWorkers(content, count) {
  const size = content.length;
  const planner = await instance();
  const starts = withBytes(planner, content, (pointer) => {
    const out = planner._malloc(64 * 4) >>> 0;
    const found = planner._norvak_web_pack_starts(pointer, size, count, out);
    assert.ok(found >= 1);
    return Array.from(new Uint32Array(planner.HEAPU8.buffer, out, found));
  });
  const endOf = (i) => (i + 1 < starts.length ? starts[i + 1] : size);
  const copyOf = (i) => {
    const out = planner._malloc(8) >>> 0;
    planner._norvak_web_pack_copy(starts[i], endOf(i), size, out);
    return Array.from(new Uint32Array(planner.HEAPU8.buffer, out, 2));
  };

  const workers = [];
  const snapshots = [];
  for (let i = 0; i < starts.length; i++) {
    const worker = await startWorker(size);
    const [from, to] = copyOf(i);
    worker.give(content, from, to);
    snapshots.push(worker.parse(starts[i], endOf(i)));
    workers.push(worker);
  }
  let owner = 0;
  let ownedFrom = 0;
  let shift = 0;
  let handoffs = 0;
  const pieces = [];
  for (let i = 1; i < starts.length; i++) {
    workers[owner].give(content, starts[i], copyOf(i)[1]);
    const handoff = workers[owner].handOver(starts[i], endOf(i), snapshots[i]);
    if (!handoff) continue;
    pieces.push([owner, ownedFrom, handoff.node]);
    [owner, ownedFrom, shift, handoffs] = [i, handoff.node, shift + handoff.shift, handoffs + 1];
  }
  pieces.push([owner, ownedFrom, size]);
  const bits = workers[owner].cost() + shift;

  const steps = new Uint16Array(size);
  const sources = [];
  for (const [worker, from, to] of pieces) {
    steps.set(workers[worker].steps(from, to), from);
    sources.push(...workers[worker].sources(from, to));
  }
  const stream = withBytes(planner, content, (contentAt) =>
    withBytes(planner, new Uint8Array(steps.buffer), (stepsAt) =>
      withBytes(planner, new Uint8Array(Uint32Array.from(sources).buffer), (sourcesAt) => {
        const out = planner._malloc(8) >>> 0;
        assert.equal(planner._norvak_web_pack_write(contentAt, size, stepsAt, sourcesAt, sources.length / 3, bits,
          out, out + 4), 0);
        const at = u32(planner, out);
        const bytes = planner.HEAPU8.slice(at, at + u32(planner, out + 4));
        planner._norvak_free(at);
        return bytes;
      })));
  return { stream, segments: starts.length, handoffs };
}

// Records among rows of small values, from a xorshift: no repeat runs on for long, so the
// content has places where a segment can begin.
function recordsAndRows(size) {
  const bytes = new Uint8Array(size);
  let x = 2463534242;
  const next = () => { x ^= x << 13; x ^= x >>> 17; x ^= x << 5; return x >>> 0; };
  for (let i = 0; i < size;) {
    const rows = next() % 3 === 0;
    for (let k = 0; k < 64 && i < size; k++, i++) bytes[i] = rows ? (next() % 4 === 0 ? next() % 8 : 0) : next() % 200;
  }
  return bytes;
}

function programPack(content) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'norvak-workers-'));
  try {
    fs.writeFileSync(path.join(dir, 'in'), content);
    spawnSync(process.env.NORVAK_EXE, ['Pack', 'in', 'out'], { cwd: dir });
    return fs.readFileSync(path.join(dir, 'out'));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

test('workers that share no memory give the program\'s bytes, on one segment and on many', async () => {
  const norvak = await load();
  const cases = [
    { name: 'small', content: saveLikeContent(5000, 3), workers: 4 },
    { name: 'one worker', content: recordsAndRows(2500000), workers: 1 },
    { name: 'repeats everywhere: one segment', content: saveLikeContent(2500000, 5), workers: 4 },
    { name: 'three MiB on four workers', content: recordsAndRows(3 << 20), workers: 4 },
  ];
  for (const { name, content, workers } of cases) {
    const run = await packOnWorkers(content, workers);
    assert.equal(Buffer.compare(Buffer.from(run.stream), Buffer.from(norvak.pack(content))), 0, name);
    if (process.env.NORVAK_EXE) assert.equal(Buffer.compare(Buffer.from(run.stream), programPack(content)), 0, name);
    if (name === 'three MiB on four workers') {
      assert.ok(run.segments > 1, name);
      assert.ok(run.handoffs > 0, name);
    }
  }
});
