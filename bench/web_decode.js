// Decode speed of the WebAssembly module against the native codec, on the same streams and
// machine: a 64 MiB literal-only stream, a packed save-like content and the packed
// save_fields content of the native benchmarks (short tokens: about one for two bytes).
//
//   node bench/web_decode.js [--mib 64] [--build build/release] [--wasm build/wasm] [--no-browser]
//
// --no-browser leaves Chromium out (as it is left out when web/node_modules lacks
// playwright-core).
//
// Native: norvak_expand_file (in process, into a buffer made beforehand). Node: the C call
// alone (norvak_decode into a buffer made beforehand), then the module's decode() with its
// copies in and out. Chromium: the page from file://, the C call in its worker
// (norvak_decode_alloc_max) and the page as a whole (from the click to the download offered:
// a fresh worker started, the file read, the Blob made). Each is the best of several runs.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const { pathToFileURL } = require('url');

const root = path.join(__dirname, '..');
const option = (name, fallback) => {
  const at = process.argv.indexOf(`--${name}`);
  return at > 0 ? process.argv[at + 1] : fallback;
};
const mib = Number(option('mib', '64'));
const build = path.resolve(option('build', path.join(root, 'build', 'release')));
const wasm = path.resolve(option('wasm', path.join(root, 'build', 'wasm')));
const program = path.join(build, 'src', 'norvak');
const writeContent = path.join(build, 'bench', 'norvak_write_content');
const expandFile = path.join(build, 'bench', 'norvak_expand_file');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'norvak-web-bench-'));

// Bytes without repeats, like the native benchmark's literal-only content.
function noise(size) {
  const bytes = new Uint8Array(size);
  let x = 1;
  for (let i = 0; i < size; i++) {
    x ^= x << 13; x ^= x >>> 17; x ^= x << 5;
    bytes[i] = x >>> 24;
  }
  return bytes;
}

// Records like a save's: ids counting up, names from a short list, small numbers, flags,
// some noise and padding.
function saveLike(size) {
  const names = ['Lübeck', 'Hamburg', 'Bremen', 'Danzig', 'Riga', 'Stockholm', 'Visby', 'Bergen',
    'London', 'Brügge', 'Köln', 'Novgorod', 'Reval', 'Stettin', 'Rostock', 'Malmö'];
  const bytes = new Uint8Array(size);
  const encoder = new TextEncoder();
  let x = 7;
  const next = () => { x ^= x << 13; x ^= x >>> 17; x ^= x << 5; return x >>> 0; };
  for (let at = 0, id = 0; at < size; at += 96, id++) {
    const record = new Uint8Array(96);
    const view = new DataView(record.buffer);
    view.setUint32(0, id, true);
    record.set(encoder.encode(names[next() % names.length]), 4);
    for (let k = 0; k < 12; k++) view.setUint16(24 + 2 * k, next() % 8 === 0 ? next() % 4000 : 100 * (k + 1), true);
    view.setUint32(48, next() % 16 === 0 ? next() : 0x01010000, true);
    for (let k = 52; k < 60; k++) record[k] = next() % 3 === 0 ? next() : 0;
    bytes.set(record.subarray(0, Math.min(96, size - at)), at);
  }
  return bytes;
}

const rate = (ms) => `${(mib / (ms / 1000)).toFixed(0)} MiB/s`;
const best = (runs, measure) => {
  let result = Infinity;
  for (let i = 0; i < runs; i++) result = Math.min(result, measure());
  return result;
};

async function main() {
  const inputs = [
    { name: `literal-only stream of ${mib} MiB`, content: noise(mib << 20), command: 'Encode' },
    { name: `packed save-like content of ${mib} MiB`, content: saveLike(mib << 20), command: 'Pack' },
    { name: `packed save_fields content of ${mib} MiB`, content: benchContent('save_fields'), command: 'Pack' },
  ];
  for (const input of inputs) {
    input.plainFile = path.join(work, `${inputs.indexOf(input)}.bin`);
    input.file = path.join(work, `${inputs.indexOf(input)}.sav`);
    fs.writeFileSync(input.plainFile, input.content);
    execFileSync(program, [input.command, input.plainFile, input.file]);
    input.stream = fs.readFileSync(input.file);
    const native = execFileSync(expandFile, [input.file], { encoding: 'utf8' });
    input.nativeMs = Number(/best ([\d.]+) ms/.exec(native)[1]);
  }

  // Node.
  const { load } = require(path.join(wasm, 'web', 'package'));
  for (const input of inputs) {
    const norvak = await load();
    const plain = norvak.decode(input.stream);
    if (Buffer.compare(Buffer.from(plain), Buffer.from(input.content)) !== 0) throw new Error('Node decoded other bytes');
    input.nodeModuleMs = best(10, () => {
      const started = performance.now();
      norvak.decode(input.stream);
      return performance.now() - started;
    });
    input.nodeCallMs = await nodeCall(input);
  }

  // Chromium.
  const playwright = path.join(root, 'web', 'node_modules', 'playwright-core');
  const browser = !process.argv.includes('--no-browser') && fs.existsSync(playwright);
  if (!browser) console.log('Chromium left out (--no-browser, or no web/node_modules/playwright-core)');
  for (const input of inputs) {
    input.pageMs = input.workerCallMs = NaN;
  }
  if (browser) await inChromium(inputs, playwright);

  for (const input of inputs) {
    console.log(`${input.name} (stream ${input.stream.length} bytes)`);
    const row = (label, ms) => {
      if (Number.isNaN(ms)) return;
      console.log(`  ${label.padEnd(44)} ${ms.toFixed(1).padStart(8)} ms  ${rate(ms).padStart(11)}  ${(input.nativeMs / ms).toFixed(2)} x native`);
    };
    row('native, in process', input.nativeMs);
    row('Node: the C call (norvak_decode)', input.nodeCallMs);
    row('Node: decode() with copies in and out', input.nodeModuleMs);
    row('Chromium worker: the C call (decode_alloc_max)', input.workerCallMs);
    row('Chromium: the page as a whole', input.pageMs);
  }
  fs.rmSync(work, { recursive: true, force: true });
}

// The page from file://, in Chromium's worker: the figures of each input.
async function inChromium(inputs, playwright) {
  const { chromium } = require(playwright);
  const context = await chromium.launchPersistentContext(fs.mkdtempSync(path.join(work, 'profile-')), {
    executablePath: '/usr/bin/chromium', headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  try {
    const page = context.pages()[0] || await context.newPage();
    await page.goto(pathToFileURL(path.join(wasm, 'web', 'norvak.html')).href);
    await page.getByText('Ready: choose a file.').waitFor();
    for (const input of inputs) {
      input.pageMs = Infinity;
      input.workerCallMs = Infinity;
      await page.setInputFiles('#file', input.file);
      for (let run = 0; run < 5; run++) {
        await page.click('[data-command=decode]');
        await page.locator('#files a.download').waitFor({ timeout: 120000 });
        const times = await page.evaluate(() => ({ ...document.getElementById('status').dataset }));
        input.pageMs = Math.min(input.pageMs, Number(times.totalMs));
        input.workerCallMs = Math.min(input.workerCallMs, Number(times.callMs));
      }
    }
  } finally {
    await context.close();
  }
}

// One of the native benchmarks' contents (tests/support/contents.h), written by norvak_write_content.
function benchContent(name) {
  const file = path.join(work, `${name}.content`);
  execFileSync(writeContent, [name, String(mib), file]);
  return fs.readFileSync(file);
}

// The C call alone: the stream and the output are in the module's memory beforehand.
async function nodeCall(input) {
  const createNorvakModule = require(path.join(wasm, 'web', 'norvak_module.js'));
  const wasmBinary = fs.readFileSync(path.join(wasm, 'web', 'norvak_module.wasm'));
  const mod = await createNorvakModule({ wasmBinary });
  const streamAt = mod._malloc(input.stream.length);
  const outAt = mod._malloc(input.content.length);
  const sizeAt = mod._malloc(4);
  mod.HEAPU8.set(input.stream, streamAt);
  return best(10, () => {
    const started = performance.now();
    const status = mod._norvak_decode(streamAt, input.stream.length, outAt, input.content.length, sizeAt);
    const took = performance.now() - started;
    if (status !== 0) throw new Error(`norvak_decode gave ${status}`);
    return took;
  });
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
