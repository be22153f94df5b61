// The page in Debian's Chromium, opened from file:// as a player opens it: every command's
// download against the native program's output on the same input, a dropped file, a
// damaged save, and not one request leaving the page.
//
// NORVAK_PAGE names the built norvak.html, NORVAK_PACKAGE the staged npm package, NORVAK_EXE the native program, NORVAK_CHROMIUM
// the browser (default /usr/bin/chromium). The npm package is also run in a blank page, as a
// bundler would give it to a browser: no Node globals. Exits with 77 (skipped) without playwright-core.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { spawnSync } = require('node:child_process');
const { saveLikeContent } = require('./contents.js');

let chromium;
try {
  ({ chromium } = require('playwright-core'));
} catch {
  console.log('playwright-core is not installed: run npm ci --prefix web');
  process.exit(77);
}

const root = path.join(__dirname, '..', '..');
const pagePath = process.env.NORVAK_PAGE || path.join(root, 'build', 'wasm', 'web', 'norvak.html');
const pageUrl = pathToFileURL(pagePath).href;
const packageDir = process.env.NORVAK_PACKAGE || path.join(root, 'build', 'wasm', 'web', 'package');
const programPath = process.env.NORVAK_EXE || path.join(root, 'build', 'dev', 'src', 'norvak');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'norvak-page-'));

// The player's files: a save, its content, a larger save-like content, a packed stream
// named like plain content, and a damaged save.
const files = {
  save: path.join(work, 'Save1.sav'),
  plain: path.join(work, 'Save1.bin'),
  bigPlain: path.join(work, 'world map.dat'),
  packedBin: path.join(work, 'notes.bin'),
  damaged: path.join(work, 'Broken.sav'),
};
fs.copyFileSync(path.join(root, 'examples', 'sample.sav'), files.save);
fs.copyFileSync(path.join(root, 'examples', 'sample.bin'), files.plain);
fs.writeFileSync(files.bigPlain, saveLikeContent(256 << 10, 11));
fs.copyFileSync(path.join(root, 'examples', 'sample.sav'), files.packedBin);
fs.writeFileSync(files.damaged, Buffer.from('e8030000c2881903', 'hex'));  // "abc" announced as 1000 bytes

// What the native program writes and prints for the same input.
function program(command, input) {
  const dir = fs.mkdtempSync(path.join(work, 'program-'));
  const out = path.join(dir, 'out');
  const run = spawnSync(programPath, [command, input, out], { encoding: 'latin1' });
  assert.equal(run.error, undefined, `cannot run ${programPath}`);
  return { bytes: fs.existsSync(out) ? fs.readFileSync(out) : null, stderr: run.stderr.trim() };
}

let context;
let page;
const requests = [];

before(async () => {
  const profile = fs.mkdtempSync(path.join(work, 'profile-'));
  context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.NORVAK_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    acceptDownloads: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  context.on('request', (request) => requests.push(request.url()));
  page = context.pages()[0] || await context.newPage();
  page.on('request', (request) => requests.push(request.url()));
  page.on('worker', (worker) => worker.on('request', (request) => requests.push(request.url())));
  await page.goto(pageUrl);
  await page.getByText('Ready: choose a file.').waitFor();
});

after(async () => {
  await context?.close();
  fs.rmSync(work, { recursive: true, force: true });
});

// Runs a command on the chosen file and returns the downloaded file's name and bytes.
async function download(command) {
  await page.click(`[data-command=${command}]`);
  await page.locator('#download:not([hidden])').waitFor();
  const [saved] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
  return { name: saved.suggestedFilename(), bytes: fs.readFileSync(await saved.path()) };
}

test('each command downloads the program\'s output under a new name', async () => {
  const cases = [
    { file: files.save, command: 'decode', program: 'Decode', name: 'Save1.bin' },
    { file: files.plain, command: 'encode', program: 'Encode', name: 'Save1.sav' },
    { file: files.plain, command: 'pack', program: 'Pack', name: 'Save1.sav' },
    { file: files.bigPlain, command: 'pack', program: 'Pack', name: 'world map.sav' },
    { file: files.packedBin, command: 'decode', program: 'Decode', name: 'notes-decoded.bin' },
  ];
  for (const { file, command, program: word, name } of cases) {
    await page.setInputFiles('#file', file);
    const got = await download(command);
    const expected = program(word, file).bytes;
    assert.equal(got.name, name);
    assert.notEqual(got.name, path.basename(file));
    assert.equal(Buffer.compare(got.bytes, expected), 0, `${command} ${path.basename(file)}`);
    const sizes = await page.textContent('#sizes');
    assert.match(sizes, new RegExp(`Input\\s*${fs.statSync(file).size.toLocaleString('en-US')} `));
    assert.match(sizes, new RegExp(`Output\\s*${expected.length.toLocaleString('en-US')} `));
  }
});

test('a dropped file is converted like a chosen one', async () => {
  const bytes = [...fs.readFileSync(files.save)];
  const transfer = await page.evaluateHandle((content) => {
    const data = new DataTransfer();
    data.items.add(new File([new Uint8Array(content)], 'Dropped.sav'));
    return data;
  }, bytes);
  await page.dispatchEvent('#drop', 'dragenter', { dataTransfer: transfer });
  await page.dispatchEvent('#drop', 'drop', { dataTransfer: transfer });
  assert.match(await page.textContent('#chosen'), /^Dropped\.sav/);
  const got = await download('decode');
  assert.equal(got.name, 'Dropped.bin');
  assert.equal(Buffer.compare(got.bytes, program('Decode', files.save).bytes), 0);
});

test('a damaged save shows the program\'s reason and offers no download', async () => {
  await page.setInputFiles('#file', files.damaged);
  let downloads = 0;
  const count = () => downloads++;
  page.on('download', count);
  await page.click('[data-command=decode]');
  await page.locator('#status.bad').waitFor();
  const expected = program('Decode', files.damaged);
  assert.equal(expected.bytes, null);
  assert.equal(expected.stderr, 'Input file is damaged: it ends before all 1000 bytes are decoded.');
  const shown = await page.textContent('#status');
  assert.ok(shown.includes('存档文件已损坏'), shown);
  assert.ok(shown.includes(expected.stderr), shown);
  assert.equal(await page.isHidden('#download'), true);
  assert.equal(await page.getAttribute('#download', 'href'), null);
  page.off('download', count);
  assert.equal(downloads, 0);
  // The page goes on working after the failure.
  await page.setInputFiles('#file', files.save);
  assert.equal(Buffer.compare((await download('decode')).bytes, fs.readFileSync(files.plain)), 0);
});

test('the npm package works in a browser', async () => {
  const blank = await context.newPage();
  const sources = {};
  for (const file of ['index.js', 'src/marshal.js', 'dist/norvak_module.js', 'dist/norvak_wasm.js'])
    sources[`./${file}`] = fs.readFileSync(path.join(packageDir, file), 'utf8');
  const result = await blank.evaluate(async ({ sources, save }) => {
    // The least a bundler does: CommonJS modules by their name from the package's root,
    // which is how every require in the package is written.
    const modules = {};
    const require = (name) => {
      if (!modules[name]) {
        modules[name] = { exports: {} };
        new Function('module', 'exports', 'require', sources[name])(modules[name], modules[name].exports, require);
      }
      return modules[name].exports;
    };
    const { load, NorvakError } = require('./index.js');
    const norvak = await load();
    const plain = norvak.decode(new Uint8Array(save));
    const repacked = norvak.pack(plain);
    let error;
    try { norvak.decode(new Uint8Array([0xe8, 3, 0, 0])); } catch (e) { error = e instanceof NorvakError && e.reason; }
    return { hasBuffer: typeof Buffer !== 'undefined', plain: [...plain], repacked: [...repacked], error };
  }, { sources, save: [...fs.readFileSync(files.save)] });
  await blank.close();
  assert.equal(result.hasBuffer, false);
  assert.equal(Buffer.compare(Buffer.from(result.plain), fs.readFileSync(files.plain)), 0);
  assert.equal(Buffer.compare(Buffer.from(result.repacked), fs.readFileSync(files.save)), 0);
  assert.equal(result.error, 'it ends before all 1000 bytes are decoded');
});

test('no request leaves the page', async () => {
  assert.ok(requests.includes(pageUrl));
  const outside = requests.filter((url) => url !== pageUrl && !url.startsWith('blob:'));
  assert.deepEqual(outside, []);
  assert.match(await page.textContent('#privacy'), /makes no\s+network request/);
});
