// The page in Debian's Chromium, opened from file:// as a player opens it: every command's
// download against the native program's output on the same input, several files, drops,
// the edit loop, large files, cancel, damaged saves, what the screen says and how it reads,
// and not one request leaving the page.
//
// NORVAK_PAGE names the built norvak.html, NORVAK_PACKAGE the staged npm package, NORVAK_EXE the native program, NORVAK_CHROMIUM
// the browser (default /usr/bin/chromium); NORVAK_SCREENSHOTS a folder to keep screenshots
// in. The npm package is also run in a blank page, as a bundler would give it to a
// browser: no Node globals. Exits with 77 (skipped) without playwright-core.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { spawnSync, execFileSync } = require('node:child_process');
const { saveLikeContent, recordsAndRows } = require('./contents.js');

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
const MiB = 1 << 20;
// NORVAK_PAGE_PART=large runs the large-file test alone, =rest all but it (ctest runs each
// apart, so that each stays short); unset, everything.
const part = process.env.NORVAK_PAGE_PART;
const pageTest = (name, body, { large = false, always = false } = {}) =>
  test(name, { skip: !always && ((part === 'large' && !large) || (part === 'rest' && large)) }, body);

// The player's files.
const files = {
  save: path.join(work, 'Save1.sav'),
  plain: path.join(work, 'Save1.bin'),
  bigPlain: path.join(work, 'world map.dat'),
  packedBin: path.join(work, 'notes.bin'),
  upper: path.join(work, 'SAVE1.BIN'),
  dotName: path.join(work, '.sav'),
  damaged: path.join(work, 'Broken.sav'),
  // Over one 8 MiB read slice, ending mid-slice: a slice that loses a byte shows.
  slices: path.join(work, 'slices.dat'),
};
fs.copyFileSync(path.join(root, 'examples', 'sample.sav'), files.save);
fs.copyFileSync(path.join(root, 'examples', 'sample.bin'), files.plain);
fs.writeFileSync(files.bigPlain, saveLikeContent(256 << 10, 11));
fs.copyFileSync(path.join(root, 'examples', 'sample.sav'), files.packedBin);
fs.copyFileSync(path.join(root, 'examples', 'sample.sav'), files.upper);
fs.copyFileSync(path.join(root, 'examples', 'sample.sav'), files.dotName);
fs.writeFileSync(files.damaged, Buffer.from('e8030000c2881903', 'hex')); // "abc" announced as 1000 bytes
fs.writeFileSync(files.slices, saveLikeContent(9 * MiB + 4321, 13));

// What the native program writes and prints for the same input.
function program(command, input) {
  const dir = fs.mkdtempSync(path.join(work, 'program-'));
  const out = path.join(dir, 'out');
  const run = spawnSync(programPath, [command, input, out], { encoding: 'latin1' });
  assert.equal(run.error, undefined, `cannot run ${programPath}`);
  const result = {
    bytes: fs.existsSync(out) ? fs.readFileSync(out) : null,
    stdout: run.stdout.trim(),
    stderr: run.stderr.trim(),
  };
  fs.rmSync(dir, { recursive: true, force: true });
  return result;
}

let context;
let page;
let profile;
const requests = [];

before(async () => {
  profile = fs.mkdtempSync(path.join(work, 'profile-'));
  context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.NORVAK_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    acceptDownloads: true,
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
  context.on('request', (request) => requests.push(request.url()));
  page = context.pages()[0] || (await context.newPage());
  page.on('request', (request) => requests.push(request.url()));
  page.on('worker', (worker) => worker.on('request', (request) => requests.push(request.url())));
  await openPage();
});

after(async () => {
  await context?.close();
  fs.rmSync(work, { recursive: true, force: true });
});

async function openPage() {
  await page.goto(pageUrl);
  await page.getByText('Ready: choose a file.').waitFor();
}

const row = (index) => page.locator('#files li').nth(index);

// Runs a command on the chosen files and returns each row's downloaded name and bytes.
async function runCommand(command, count = 1) {
  await page.click(`[data-command=${command}]`);
  await page.locator('[data-command]:not([disabled])').first().waitFor({ timeout: 120000 });
  const got = [];
  for (let i = 0; i < count; i++) {
    const link = row(i).locator('a.download');
    if ((await link.count()) === 0) {
      got.push(null);
      continue;
    }
    const [saved] = await Promise.all([page.waitForEvent('download'), link.click()]);
    got.push({ name: saved.suggestedFilename(), bytes: fs.readFileSync(await saved.path()), saved });
  }
  return got;
}

pageTest("each command downloads the program's output under a sensible new name", async () => {
  const cases = [
    { file: files.save, command: 'decode', program: 'Decode', name: 'Save1.bin' },
    { file: files.plain, command: 'encode', program: 'Encode', name: 'Save1.sav' },
    { file: files.plain, command: 'pack', program: 'Pack', name: 'Save1.sav' },
    { file: files.bigPlain, command: 'pack', program: 'Pack', name: 'world map.sav' },
    { file: files.packedBin, command: 'decode', program: 'Decode', name: 'notes-decoded.bin' },
    // Windows does not tell SAVE1.BIN from SAVE1.bin: never the input's own name.
    { file: files.upper, command: 'decode', program: 'Decode', name: 'SAVE1-decoded.bin' },
    { file: files.dotName, command: 'decode', program: 'Decode', name: 'save.bin' },
    { file: files.slices, command: 'encode', program: 'Encode', name: 'slices.sav' },
  ];
  for (const { file, command, program: word, name } of cases) {
    await page.setInputFiles('#file', file);
    const [got] = await runCommand(command);
    const expected = program(word, file).bytes;
    assert.ok(got, `${command} ${path.basename(file)}: ${await row(0).textContent()}`);
    assert.equal(got.name, name);
    assert.equal(Buffer.compare(got.bytes, expected), 0, `${command} ${path.basename(file)}`);
    assert.match(await row(0).textContent(), new RegExp(`Output ${expected.length.toLocaleString('en-US')} bytes`));
  }
  // The 9 MiB save decodes back through the same slices.
  const encoded = path.join(work, 'slices.sav');
  fs.writeFileSync(encoded, program('Encode', files.slices).bytes);
  await page.setInputFiles('#file', encoded);
  const [decoded] = await runCommand('decode');
  assert.equal(Buffer.compare(decoded.bytes, fs.readFileSync(files.slices)), 0);
});

pageTest('several files at once, chosen or dropped anywhere, each with its own row and download', async () => {
  await page.setInputFiles('#file', [files.save, files.damaged, files.packedBin]);
  assert.equal(await page.locator('#files li').count(), 3);
  const got = await runCommand('decode', 3);
  assert.equal(got[0].name, 'Save1.bin');
  assert.equal(Buffer.compare(got[0].bytes, fs.readFileSync(files.plain)), 0);
  assert.equal(got[1], null);
  assert.match(await row(1).textContent(), /Input file is damaged/);
  assert.equal(got[2].name, 'notes-decoded.bin');
  assert.match(await page.textContent('#status'), /1 of 3 files failed/);

  // Dropped on the page's heading, far from the box.
  const transfer = await page.evaluateHandle(
    ({ plain, big }) => {
      const data = new DataTransfer();
      data.items.add(new File([new Uint8Array(plain)], 'Dropped.dat'));
      data.items.add(new File([new Uint8Array(big)], 'Other.bin'));
      return data;
    },
    { plain: [...fs.readFileSync(files.plain)], big: [...fs.readFileSync(files.bigPlain)] },
  );
  await page.dispatchEvent('h1', 'dragenter', { dataTransfer: transfer });
  await page.dispatchEvent('h1', 'drop', { dataTransfer: transfer });
  assert.deepEqual(await page.locator('#files .name').allTextContents(), ['Dropped.dat', 'Other.bin']);
  const dropped = await runCommand('encode', 2);
  assert.equal(dropped[0].name, 'Dropped.sav');
  assert.equal(Buffer.compare(dropped[0].bytes, program('Encode', files.plain).bytes), 0);
  assert.equal(dropped[1].name, 'Other.sav');
  assert.equal(Buffer.compare(dropped[1].bytes, program('Encode', files.bigPlain).bytes), 0);
});

pageTest('the edit loop: a file changed on disk is read as it is now', async () => {
  const edited = path.join(work, 'Edited.bin');
  fs.writeFileSync(edited, 'first content');
  await page.setInputFiles('#file', edited);
  assert.equal(Buffer.compare((await runCommand('encode'))[0].bytes, program('Encode', edited).bytes), 0);
  // The player edits the file in a hex editor and presses Encode again.
  fs.writeFileSync(edited, 'the second content, longer');
  fs.utimesSync(edited, new Date(), new Date(Date.now() + 5000));
  await runCommand('encode');
  const shown = await row(0).textContent();
  assert.ok(shown.includes('can not read input file. The file changed after it was chosen: choose it again.'), shown);
  assert.ok(shown.includes('请重新选择'), shown);
  // Choosing the same file again works.
  await page.setInputFiles('#file', edited);
  assert.equal(Buffer.compare((await runCommand('encode'))[0].bytes, program('Encode', edited).bytes), 0);

  // Where the browser hands out a file handle, each press reads through it.
  await page.evaluate(() => {
    let version = 0;
    const handle = {
      kind: 'file',
      name: 'Handled.bin',
      getFile: async () => new File([`content number ${++version}`], 'Handled.bin'),
    };
    window.showOpenFilePicker = async () => [handle];
  });
  await page.click('#file');
  await page.locator('#files .name', { hasText: 'Handled.bin' }).waitFor();
  const first = (await runCommand('encode'))[0].bytes;
  const second = (await runCommand('encode'))[0].bytes;
  const content = (n) => {
    fs.writeFileSync(edited, `content number ${n}`);
    return program('Encode', edited).bytes;
  };
  assert.equal(Buffer.compare(first, content(2)), 0); // the picker's own read was the first
  assert.equal(Buffer.compare(second, content(3)), 0);
  await openPage();
});

pageTest("a damaged save shows the program's reason, in Chinese too, and offers no download", async () => {
  await page.setInputFiles('#file', files.damaged);
  const [got] = await runCommand('decode');
  assert.equal(got, null);
  const expected = program('Decode', files.damaged);
  assert.equal(expected.bytes, null);
  assert.equal(expected.stderr, 'Input file is damaged: it ends before all 1000 bytes are decoded.');
  const shown = await row(0).locator('.state').textContent();
  assert.ok(shown.includes('存档文件已损坏: 数据在全部 1000 字节解出之前就结束了.'), shown);
  assert.ok(shown.includes(expected.stderr), shown);
  // The page goes on working after the failure.
  await page.setInputFiles('#file', files.save);
  assert.equal(Buffer.compare((await runCommand('decode'))[0].bytes, fs.readFileSync(files.plain)), 0);
});

pageTest('Encode or Pack of a file that already is a save warns, and offers a way on', async () => {
  await page.setInputFiles('#file', files.save);
  await page.click('[data-command=encode]');
  const warning = row(0).locator('.state.warn');
  await warning.waitFor();
  assert.match(await warning.textContent(), /already is a packed save/);
  const instead = row(0).getByRole('button', { name: /Decode instead/ });
  assert.equal(await instead.evaluate((button) => button.parentElement.firstChild === document.activeElement), true);
  await instead.click();
  const link = row(0).locator('a.download');
  await link.waitFor();
  const [saved] = await Promise.all([page.waitForEvent('download'), link.click()]);
  assert.equal(saved.suggestedFilename(), 'Save1.bin');
  assert.equal(Buffer.compare(fs.readFileSync(await saved.path()), fs.readFileSync(files.plain)), 0);
  // Anyway: the save encoded as it is.
  await page.click('[data-command=pack]');
  await row(0)
    .getByRole('button', { name: /Pack anyway/ })
    .click();
  await link.waitFor();
  const [again] = await Promise.all([page.waitForEvent('download'), link.click()]);
  assert.equal(Buffer.compare(fs.readFileSync(await again.path()), program('Pack', files.save).bytes), 0);
  // Skipped: the status line says so, for one file and for some of several.
  for (const [chosen, said] of [
    [[files.save], /^已跳过\. \/ Skipped\.$/],
    [[files.save, files.plain], /Encode done; 1 of 2 files skipped\./],
  ]) {
    await page.setInputFiles('#file', chosen);
    await page.click('[data-command=encode]');
    await row(0).getByRole('button', { name: /Skip/ }).click();
    await page.locator('[data-command]:not([disabled])').first().waitFor();
    assert.match(await page.textContent('#status'), said);
    assert.equal(await row(0).locator('.state').textContent(), '已跳过. / Skipped.');
  }
});

// The resident memory of this test's browser, in bytes: the process started with its
// profile and every process under it (other browsers on the machine are not counted).
function browserMemory() {
  const out = execFileSync('ps', ['-eo', 'pid=,ppid=,rss=,args='], { encoding: 'utf8', maxBuffer: 64 * MiB });
  const processes = out
    .split('\n')
    .filter((line) => line.trim())
    .map((line) => {
      const [pid, ppid, rss] = line.trim().split(/\s+/, 3).map(Number);
      return { pid, ppid, rss, args: line };
    });
  const ours = new Set(processes.filter((p) => p.args.includes(profile) && /chrom/i.test(p.args)).map((p) => p.pid));
  for (let grew = true; grew;) {
    grew = false;
    for (const p of processes)
      if (!ours.has(p.pid) && ours.has(p.ppid)) {
        ours.add(p.pid);
        grew = true;
      }
  }
  return processes.filter((p) => ours.has(p.pid)).reduce((total, p) => total + p.rss * 1024, 0);
}

// Samples the browser's memory while `work` runs; the highest it rose above the start.
async function peakMemoryDuring(work) {
  const start = browserMemory();
  let peak = start;
  const timer = setInterval(() => {
    peak = Math.max(peak, browserMemory());
  }, 100);
  try {
    await work();
  } finally {
    clearInterval(timer);
  }
  return Math.max(peak, browserMemory()) - start;
}

pageTest(
  'large files: sizes checked before reading, Encode streams in small memory, Cancel stops at once',
  async () => {
    // A sparse 3 GiB file: Encode refuses it at once, as the program does, without reading it.
    const huge = path.join(work, 'huge.dat');
    fs.closeSync(fs.openSync(huge, 'w'));
    fs.truncateSync(huge, 3 * 1024 * MiB);
    await page.setInputFiles('#file', huge);
    const refusal = await peakMemoryDuring(async () => {
      await page.click('[data-command=encode]');
      await row(0).locator('.state.bad').waitFor();
    });
    assert.equal(program('Encode', huge).stdout, 'can not encode a file of 2 GiB or more.');
    assert.match(await row(0).textContent(), /can not encode a file of 2 GiB or more\./);
    assert.ok(refusal < 256 * MiB, `the refusal took ${refusal} bytes`);
    // Decode looks at its start alone: all zeros announce no content, and 3 GiB follow, so it
    // is no save at all. The program reads no more than the header can need, and calls it
    // damaged.
    await runCommand('decode');
    assert.equal(program('Decode', huge).stderr, 'Input file is damaged: its size is 0 but more data follows.');
    assert.match(
      await row(0).textContent(),
      /This does not look like a packed save: it looks like plain content of 3,221,225,472 bytes\./,
    );
    fs.rmSync(huge);

    // 1 GiB of content, not sparse, no two MiB alike: a 1 MiB block with its number written
    // into it every 64 KiB, so a slice read from the wrong place gives other bytes.
    const big = path.join(work, 'big.dat');
    const block = Buffer.from(saveLikeContent(MiB, 17));
    const out = fs.openSync(big, 'w');
    for (let i = 0; i < 1024; i++) {
      for (let at = 0; at < MiB; at += 64 << 10) block.writeUInt32LE(i, at);
      fs.writeSync(out, block);
    }
    fs.closeSync(out);
    await page.setInputFiles('#file', big);

    // Cancel as soon as progress shows: no result, and the page is free again.
    await page.click('[data-command=encode]');
    await row(0).locator('progress:not([hidden])').waitFor();
    await page.click('#cancel');
    await page.locator('#status', { hasText: 'Cancelled.' }).waitFor();
    assert.equal(await row(0).locator('a.download').count(), 0);
    assert.equal(await page.isEnabled('[data-command=encode]'), true);

    let got;
    const started = Date.now();
    const encodeMemory = await peakMemoryDuring(async () => {
      [got] = await runCommand('encode');
    });
    const seconds = (Date.now() - started) / 1000;
    const expected = crypto.createHash('sha256').update(program('Encode', big).bytes).digest('hex');
    assert.equal(crypto.createHash('sha256').update(got.bytes).digest('hex'), expected);
    console.log(
      `# Encode of 1 GiB in the page: ${seconds.toFixed(1)} s, browser memory +${(encodeMemory / MiB).toFixed(0)} MiB at most`,
    );
    // eslint-disable-next-line no-useless-assignment -- lets the 1 GiB go before the next run
    got = null;

    // Choosing another file while a job runs cancels it first, and says so.
    await page.setInputFiles('#file', big);
    await page.click('[data-command=encode]');
    await row(0).locator('progress:not([hidden])').waitFor();
    await page.setInputFiles('#file', files.save);
    assert.match(await page.textContent('#status'), /The job under way was cancelled for the files just chosen\./);
    assert.deepEqual(await page.locator('#files .name').allTextContents(), ['Save1.sav']);
    assert.equal(Buffer.compare((await runCommand('decode'))[0].bytes, fs.readFileSync(files.plain)), 0);
    fs.rmSync(big);
  },
  { large: true },
);

// The contrast ratio of two CSS colours, as WCAG defines it.
function contrast(a, b) {
  const luminance = (color) => {
    const [r, g, bl] = color
      .match(/[\d.]+/g)
      .slice(0, 3)
      .map(Number)
      .map((v) => {
        const c = v / 255;
        return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
      });
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  };
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

// Every text on the page (and the hints in empty fields) with its colour and background as
// they show, a faded element's blended with what is under it: at least 4.5:1, and English
// marked as English. `where` names the moment in a failure.
async function checkTexts(where) {
  const texts = await page.evaluate(() => {
    const found = [];
    const backgroundOf = (element) => {
      let back = element;
      while (back && getComputedStyle(back).backgroundColor === 'rgba(0, 0, 0, 0)') back = back.parentElement;
      return back ? getComputedStyle(back).backgroundColor : 'rgb(255, 255, 255)';
    };
    const channels = (color) =>
      color
        .match(/[\d.]+/g)
        .slice(0, 3)
        .map(Number);
    const mix = (top, under, alpha) => {
      const [a, b] = [channels(top), channels(under)];
      return `rgb(${a.map((value, i) => Math.round(alpha * value + (1 - alpha) * b[i])).join(', ')})`;
    };
    // The colours as they show through an element faded with opacity.
    const shown = (element, color, background) => {
      let alpha = 1;
      let faded = null;
      for (let each = element; each; each = each.parentElement) {
        const opacity = Number(getComputedStyle(each).opacity);
        if (opacity < 1) {
          alpha *= opacity;
          faded = each;
        }
      }
      if (!faded) return { color, background };
      const under = backgroundOf(faded.parentElement);
      return { color: mix(color, under, alpha), background: mix(background, under, alpha) };
    };
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const element = node.parentElement;
      if (!node.textContent.trim() || element.closest('script, style, [hidden]')) continue;
      found.push({
        text: node.textContent.trim(),
        ...shown(element, getComputedStyle(element).color, backgroundOf(element)),
        lang: element.closest('[lang]').lang,
        userData: Boolean(element.closest('.name, .download-name, #hex, .data')),
      });
    }
    // The hints in empty fields are read too.
    for (const input of document.querySelectorAll('input[placeholder]')) {
      if (input.value || input.closest('[hidden]')) continue;
      found.push({
        text: input.placeholder,
        ...shown(input, getComputedStyle(input, '::placeholder').color, backgroundOf(input)),
        lang: 'en',
        userData: true,
      });
    }
    return found;
  });
  for (const { text, color, background, lang, userData } of texts) {
    assert.ok(contrast(color, background) >= 4.5, `${where}: "${text}" is ${contrast(color, background).toFixed(2)}:1`);
    // English words outside a lang="en" element (file names are the player's own).
    const words = text.replace(/GiB|MiB|KiB|[\d.,]+|\//g, ' ');
    if (!userData && /[A-Za-z]{2,}/.test(words) && !/[\u4e00-\u9fff]/.test(words))
      assert.equal(lang, 'en', `${where}: "${text}" is not marked as English`);
  }
}

pageTest(
  'reads well: contrast in both schemes, English marked as English, the result in view and focused',
  async () => {
    const shots = process.env.NORVAK_SCREENSHOTS;
    for (const [scheme, width] of [
      ['light', 1000],
      ['dark', 1000],
      ['light', 390],
      ['dark', 390],
    ]) {
      await page.emulateMedia({ colorScheme: scheme });
      await page.setViewportSize({ width, height: width > 500 ? 800 : 700 });
      await openPage();
      // The commands, disabled before a file is chosen, read as well as the rest.
      assert.equal(await page.isDisabled('[data-command=decode]'), true);
      await checkTexts(`${scheme} ${width}, nothing chosen`);
      await page.setInputFiles('#file', [files.save, files.damaged, files.plain, files.bigPlain]);
      await page.click('[data-command=decode]');
      await page.locator('[data-command]:not([disabled])').first().waitFor();
      // The first result is in view and has the focus, even below the fold of a phone.
      const focused = await page.evaluate(() => {
        const element = document.activeElement;
        const box = element.getBoundingClientRect();
        return { download: element.classList.contains('download'), inView: box.top >= 0 && box.bottom <= innerHeight };
      });
      assert.deepEqual(focused, { download: true, inView: true }, `${scheme} ${width}`);
      // The editor on the first file with every kind of mark: hits, places left, a compare
      // with the fourth file, bytes typed over, a selection over them, a named place and a
      // download. Its texts are checked with the view focused (the cursor filled) and not.
      await row(0).getByRole('button', { name: /View/ }).click();
      await page.locator('#viewer:not([hidden])').waitFor();
      await page.selectOption('#search-kind', 'u16');
      await page.fill('#search-text', '0');
      await page.press('#search-text', 'Enter');
      await page.selectOption('#compare-source', '3');
      await page.click('#compare-go');
      await page.locator('#compare-count', { hasText: 'differ' }).waitFor();
      await page.fill('#mark-name', 'gold');
      await page.click('#mark-add');
      await page.click('[data-save=plain]');
      await page.locator('#save-link:not([hidden])').waitFor();
      await page.focus('#hex');
      await page.keyboard.type('abc');
      await page.keyboard.press('Shift+ArrowLeft');
      await page.keyboard.press('Shift+ArrowDown');
      const marked = await page.evaluate(() =>
        [...document.querySelectorAll('#hex-rows .hx span[class]')].map((cell) => cell.className),
      );
      for (const kind of ['cur diff', 'sel diff edit', 'diff edit', 'sel diff'])
        assert.ok(marked.includes(kind), `${kind} among ${[...new Set(marked)]}`);
      if (shots) await page.screenshot({ path: path.join(shots, `page-${scheme}-${width}.png`), fullPage: true });

      for (const focus of ['#hex', '#goto']) {
        await page.focus(focus);
        await checkTexts(`${scheme}, ${focus} focused`);
      }
    }
    await page.emulateMedia({ colorScheme: 'light' });
    await page.setViewportSize({ width: 1000, height: 800 });
    const snapshot = await page.locator('body').ariaSnapshot();
    assert.match(snapshot, /button "解密 Decode/);
    assert.match(snapshot, /status/);
    // Every control of the page and its hex view has a name a screen reader says.
    const unnamed = snapshot
      .split('\n')
      .filter((line) =>
        /- (button|textbox|searchbox|combobox|listbox|spinbutton|checkbox|radio|link)\b(?! ")/.test(line),
      );
    assert.deepEqual(unnamed, []);
    // The editor's lists were there to be checked: hits, places left, a named place, the download.
    for (const control of [
      /application "内容 \(十六进制\) \/ Content in hex"/,
      /button "0x0000\w+ /,
      /button "0x0000\w+"/,
      /button "gold"/,
      /textbox "gold: /,
      /link "下载 Download Save1\.bin"/,
    ])
      assert.match(snapshot, control);
    assert.match(snapshot, /textbox "跳到偏移 \/ Go to offset"/);
    assert.match(snapshot, /combobox "查找 \/ Find"/);
  },
);

pageTest(
  'the hex view: only the rows in view drawn, go to an offset, the inspector, GBK text, keys, narrow screens',
  async () => {
    // 64 MiB of content with a u32 of 1000 at 0x1A2B and 大航海家 in GBK at 0x100.
    const content = Buffer.alloc(64 * MiB, 0x41);
    content.writeUInt32LE(1000, 0x1a2b);
    Buffer.from('b4f3babdbaa3bcd2', 'hex').copy(content, 0x100);
    const world = path.join(work, 'world.dat');
    fs.writeFileSync(world, content);
    await page.setInputFiles('#file', world);
    await row(0).getByRole('button', { name: /View/ }).click();
    await page.locator('#viewer-title', { hasText: 'world.dat' }).waitFor();
    assert.match(await page.textContent('#viewer-title'), /world\.dat — 67,108,864 字节/);
    const drawn = await page.locator('#hex-rows .hex-row').count();
    assert.ok(drawn > 5 && drawn < 60, `${drawn} rows drawn`);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'hex');

    const goTo = async (offset) => {
      await page.fill('#goto', offset);
      await page.press('#goto', 'Enter');
    };
    await goTo('0x1A2B');
    assert.match(await page.textContent('#position'), /Cursor at 0x1A2B \(6699\)/);
    const value = (name) =>
      page
        .locator('#inspector tr', { has: page.locator(`th:text-is("${name}")`) })
        .locator('td')
        .textContent();
    assert.equal(await value('u32'), '1000');
    assert.equal(await value('u16'), '1000');
    assert.equal(await page.locator('#hex-rows .cur').first().textContent(), 'E8');
    await goTo('256');
    const gbkRow = page.locator('#hex-rows .hex-row', { has: page.locator('.off:text-is("00000100")') });
    assert.match(await gbkRow.locator('.tx').textContent(), /^大航海家A{8}$/);
    assert.equal(await value('gbk'), '大航海家' + 'A'.repeat(24));
    // The keys: a selection with Shift, the end with Ctrl+End, drawn there.
    await page.keyboard.press('Shift+ArrowRight');
    await page.keyboard.press('Shift+ArrowRight');
    await page.keyboard.press('Shift+ArrowDown');
    assert.match(await page.textContent('#position'), /Cursor at 0x112 \(274\), 19 bytes selected/);
    await page.keyboard.press('Control+End');
    assert.match(await page.textContent('#position'), /Cursor at 0x3FFFFFF \(67108863\)/);
    assert.equal(await page.locator('#hex-rows .off').last().textContent(), '03FFFFF0');
    await page.keyboard.press('PageUp');
    await page.keyboard.press('Control+Home');
    assert.equal(await page.locator('#hex-rows .off').first().textContent(), '00000000');
    // Ctrl+F, a search, its hits, and a jump to one of them.
    const find = async (kind, text) => {
      await page.keyboard.press('Control+f');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'search-text');
      await page.selectOption('#search-kind', kind);
      await page.fill('#search-text', text);
      await page.press('#search-text', 'Enter');
      await page.locator('#search-count:not(.working)').waitFor();
      return page.textContent('#search-count');
    };
    assert.match(await find('u32', '1000'), /1 hit\./);
    console.log(`# u32 search over 64 MiB in Chromium: ${await page.getAttribute('#search-count', 'data-ms')} ms`);
    await page.click('#hits button >> nth=0');
    assert.match(await page.textContent('#position'), /Cursor at 0x1A2B \(6699\), 4 bytes selected/);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'hex');
    assert.match(await find('gbk', '大航海家'), /1 hit\./);
    assert.match(await page.textContent('#hits'), /0x00000100\s+41 41 41 41 B4 F3 BA BD BA A3 BC D2 41/);
    assert.match(await find('hex', 'E8 03 ?? 00'), /1 hit\./);
    // A search of 64 million hits runs in slices: the page's other tasks run meanwhile. Every
    // place is kept for a narrowing, however many: all but the 12 bytes set above are 65.
    await page.evaluate(() => {
      const watch = { last: performance.now(), longest: 0, turns: 0, running: true };
      const tick = () => {
        const now = performance.now();
        watch.longest = Math.max(watch.longest, now - watch.last);
        watch.last = now;
        if (document.getElementById('search-count').classList.contains('working')) watch.turns++;
        if (watch.running) setTimeout(tick, 0);
      };
      window.watch = watch;
      setTimeout(tick, 0);
    });
    assert.match(await find('u8', '65'), /67108852 hits, the first 500 listed\./);
    const watch = await page.evaluate(() => Object.assign(window.watch, { running: false }));
    assert.ok(watch.turns > 10, `${watch.turns} turns of other work while the search ran`);
    console.log(
      `# u8 search with 67,108,852 hits over 64 MiB in Chromium: ${await page.getAttribute('#search-count', 'data-ms')} ms, ` +
        `the page's thread held ${watch.longest.toFixed(0)} ms at most`,
    );
    await page.locator('#narrow-count', { hasText: '1 snapshot, 67108852 places left (u8, alignment 1).' }).waitFor();
    assert.match(await find('u16', '70000'), /70000 is no u16/);
    await page.keyboard.press('Escape');
    await page.keyboard.press('Control+g');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'goto');
    // A bad offset says so.
    await goTo('0x4000000');
    assert.match(await page.textContent('#position'), /No such offset: 0x4000000/);
    // A phone shows 8 bytes a row.
    await page.setViewportSize({ width: 390, height: 700 });
    await page.waitForFunction(() => document.querySelector('#hex-rows .hex-row .hx').children.length === 8);
    await page.setViewportSize({ width: 1000, height: 800 });
    await page.waitForFunction(() => document.querySelector('#hex-rows .hex-row .hx').children.length === 16);

    // After a decode, View shows the decoded content.
    await page.setInputFiles('#file', files.save);
    await runCommand('decode');
    await row(0).getByRole('button', { name: /View/ }).click();
    await page.locator('#viewer-title', { hasText: 'Save1.sav → Save1.bin — 645 字节' }).waitFor();
    const plain = fs.readFileSync(files.plain);
    assert.equal(
      await page.locator('#hex-rows .hex-row').first().locator('.hx').textContent(),
      plain.subarray(0, 16).toString('hex').toUpperCase(),
    );
    fs.rmSync(world);
  },
);

pageTest(
  'narrowing down over three saves, the last opened on its own later, finds the one right offset; two saves compared',
  async () => {
    // Gold at 0x2A40 goes 1000, 750, 900; decoys hold 1000 and move otherwise.
    const saves = [
      [1000, [1000, 1000, 1000]],
      [750, [750, 1000, 30]],
      [900, [700, 1000, 30]],
    ].map(([gold, decoys], i) => {
      const content = Buffer.from(saveLikeContent(64 << 10, 5));
      content.writeUInt32LE(gold, 0x2a40);
      decoys.forEach((value, d) => content.writeUInt32LE(value, 0x100 + 64 * d));
      const plain = path.join(work, `gold${i + 1}.bin`);
      fs.writeFileSync(plain, content);
      const save = path.join(work, `Gold${i + 1}.sav`);
      fs.writeFileSync(save, program('Pack', plain).bytes);
      return save;
    });
    await page.setInputFiles('#file', saves.slice(0, 2));
    await runCommand('decode', 2);
    await row(0).getByRole('button', { name: /View/ }).click();
    await page.locator('#viewer-title', { hasText: 'Gold1.sav → Gold1.bin' }).waitFor();
    await page.selectOption('#search-kind', 'u32');
    await page.fill('#search-text', '1000');
    await page.press('#search-text', 'Enter');
    await page.locator('#narrow-count', { hasText: '1 snapshot' }).waitFor();
    const places = async () => (await page.textContent('#narrow-count')).match(/(\d+) places? left/)[1];
    const before = Number(await places());
    assert.ok(before >= 4, `${before} places`);
    await page.selectOption('#narrow-source', { label: 'Gold2.sav → Gold2.bin' });
    await page.selectOption('#narrow-rule', 'equals');
    await page.fill('#narrow-value', '750');
    await page.click('#narrow-go');
    await page.locator('#narrow-count', { hasText: '2 snapshots' }).waitFor();
    assert.equal(await places(), '2');
    // The player saves again in the game and opens that save alone, not decoded: it is the
    // next snapshot, and the content shown stays.
    await page.setInputFiles('#file', saves[2]);
    await page.selectOption('#narrow-source', { label: 'Gold3.sav' });
    await page.selectOption('#narrow-rule', 'increased');
    await page.click('#narrow-go');
    await page.locator('#narrow-count', { hasText: '3 snapshots' }).waitFor();
    assert.equal(await places(), '1');
    assert.deepEqual(await page.locator('#places td').allTextContents(), ['0x00002A40', '1000 → 750 → 900']);
    await page.click('#places button');
    assert.match(await page.textContent('#position'), /Cursor at 0x2A40 \(10816\)/);

    // Compared with the third save: the three planted changes, 2, 2 and 1 bytes.
    await page.selectOption('#compare-source', { label: 'Gold3.sav' });
    await page.click('#compare-go');
    await page.locator('#compare-count', { hasText: '3 ranges, 5 bytes differ.' }).waitFor();
    assert.deepEqual(await page.locator('#changes button').allTextContents(), [
      '0x00000100  2 bytes  E8 03 → BC 02',
      '0x00000180  2 bytes  E8 03 → 1E 00',
      '0x00002A40  1 byte  E8 → 84',
    ]);
    console.log(`# compare over 64 KiB in Chromium: ${await page.getAttribute('#compare-count', 'data-ms')} ms`);
    await page.keyboard.press('Control+Home');
    await page.click('#diff-next');
    assert.match(await page.textContent('#position'), /Cursor at 0x100 \(256\), 2 bytes selected/);
    // The view shows the first save: its bytes where the second differs.
    assert.deepEqual(await page.locator('#hex-rows .hx .diff').allTextContents(), ['E8', '03', 'E8', '03']);
    await page.click('#diff-next');
    assert.match(await page.textContent('#position'), /Cursor at 0x180 \(384\)/);
    await page.click('#diff-next');
    assert.match(await page.textContent('#position'), /Cursor at 0x2A40 \(10816\)/);
    await page.click('#diff-previous');
    assert.match(await page.textContent('#position'), /Cursor at 0x180 \(384\)/);
    // Each listed range is a jump too.
    await page.click('#changes button >> nth=2');
    assert.match(await page.textContent('#position'), /Cursor at 0x2A40 \(10816\)/);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'hex');
    // The content shown is still saved under its own names.
    for (const [kind, name] of [
      ['plain', 'Gold1.bin'],
      ['encode', 'Gold1.sav'],
    ]) {
      await page.click(`[data-save=${kind}]`);
      await page.locator('#save-link:not([hidden])').waitFor();
      assert.equal(await page.getAttribute('#save-link', 'download'), name);
    }
  },
);

// Presses Tab (or Shift+Tab) until the focus is on `selector`; the places passed on the way,
// each as its panel and its id (or tag), the last one included.
async function tabUntil(selector, { shift = false, most = 80 } = {}) {
  const passed = [];
  for (let i = 0; i < most; i++) {
    await page.keyboard.press(shift ? 'Shift+Tab' : 'Tab');
    const where = await page.evaluate((selector) => {
      const element = document.activeElement;
      return {
        panel: element.closest('#view-pane, .pane')?.id ?? null,
        name: element.id || element.dataset.save || element.closest('[id]')?.id || element.tagName,
        list: element.closest('#hits, #places')?.id ?? null,
        reached: element.matches(selector),
      };
    }, selector);
    passed.push(where);
    if (where.reached) return passed;
  }
  assert.fail(`Tab did not reach ${selector}: ${passed.map((where) => where.name).join(', ')}`);
}
const focusedId = () => page.evaluate(() => document.activeElement.id);
// The bytes the hex view shows in the row at `offset`, in hex.
const hexRow = (offset) =>
  page
    .locator('#hex-rows .hex-row', {
      has: page.locator(`.off:text-is("${offset.toString(16).toUpperCase().padStart(8, '0')}")`),
    })
    .locator('.hx')
    .textContent();

pageTest(
  'keyboard only: a save chosen, decoded, searched, a value set, undone and set again, typed over, and saved as a save the program decodes to the edited content',
  async () => {
    await openPage();
    // The browser's file picker answers with the save, as the player would pick it.
    const saveBytes = [...fs.readFileSync(files.save)];
    await page.evaluate((bytes) => {
      const handle = {
        kind: 'file',
        name: 'Save1.sav',
        getFile: async () => new File([new Uint8Array(bytes)], 'Save1.sav'),
      };
      window.showOpenFilePicker = async () => [handle];
    }, saveBytes);
    await tabUntil('#file');
    await page.keyboard.press('Space');
    await page.locator('#files .name', { hasText: 'Save1.sav' }).waitFor();
    await tabUntil('[data-command=decode]');
    await page.keyboard.press('Enter');
    // The download gets the focus once the decode is done; View is just before it.
    await page.waitForFunction(() => document.activeElement.matches('#files a.download'));
    await tabUntil('.view-button', { shift: true });
    await page.keyboard.press('Enter');
    await page.locator('#viewer-title', { hasText: 'Save1.sav → Save1.bin' }).waitFor();
    assert.equal(await focusedId(), 'hex');

    const value = (name) =>
      page
        .locator('#inspector tr', { has: page.locator(`th:text-is("${name}")`) })
        .locator('td')
        .textContent();
    await page.keyboard.press('Control+g');
    await page.keyboard.type('0x10');
    await page.keyboard.press('Enter');
    assert.equal(await focusedId(), 'hex');
    const original = await value('u32');
    // The inspector comes next: a number set there.
    await page.keyboard.press('Tab');
    assert.equal(await focusedId(), 'set-kind');
    await page.keyboard.press('Home'); // u32, the first kind
    await page.keyboard.press('Tab');
    assert.equal(await focusedId(), 'set-value');
    await page.keyboard.type('123456');
    await page.keyboard.press('Enter');
    assert.equal(await value('u32'), '123456');
    assert.match(await page.textContent('#edit-count'), /\d bytes? changed\./);
    await tabUntil('#hex', { shift: true });
    await page.keyboard.press('Control+z');
    assert.equal(await value('u32'), original);
    assert.equal(await page.textContent('#edit-count'), '');
    await page.keyboard.press('Control+y');
    assert.equal(await value('u32'), '123456');
    // Typed over in hex at 0x14, and as GBK text at 0x16.
    for (let i = 0; i < 4; i++) await page.keyboard.press('ArrowRight');
    await page.keyboard.type('7e');
    assert.match(await page.textContent('#position'), /Cursor at 0x15 \(21\)/);
    // Text: ASCII keys straight into the view in text mode, Chinese through the text field.
    await tabUntil('#edit-mode');
    await page.keyboard.press('Space');
    await tabUntil('#hex', { shift: true });
    await page.keyboard.type('Z');
    assert.match(await page.textContent('#position'), /Cursor at 0x16 \(22\)/);
    // Typing text does not keep Tab in the view.
    await page.keyboard.press('Tab');
    assert.equal(await focusedId(), 'set-kind');
    await tabUntil('#set-text');
    await page.keyboard.type('大');
    await page.keyboard.press('Enter');
    assert.equal((await page.locator('#hex-rows .hx .edit').count()) >= 7, true);
    // The content now: u32 123456 at 0x10, then 7E, 'Z' and 大 in GBK; the view shows it so.
    const edited = Buffer.from(fs.readFileSync(files.plain));
    edited.writeUInt32LE(123456, 0x10);
    Buffer.from('7e5ab4f3', 'hex').copy(edited, 0x14);
    assert.equal(await hexRow(0x10), edited.subarray(0x10, 0x20).toString('hex').toUpperCase());

    // A u16 search with many hits: its list, and the narrowing's, are one Tab stop each.
    await page.keyboard.press('Control+f');
    assert.equal(await focusedId(), 'search-text');
    await page.keyboard.press('Shift+Tab');
    assert.equal(await focusedId(), 'search-kind');
    await page.keyboard.type('u16');
    await page.keyboard.press('Tab');
    await page.keyboard.type('0');
    await page.keyboard.press('Enter');
    await page.locator('#search-count:not(.working)').waitFor();
    const hits = Number((await page.textContent('#search-count')).match(/(\d+) hits/)[1]);
    assert.ok(hits > 10, `${hits} hits`);
    assert.equal(await page.isVisible('#narrow'), true);

    // Tab goes through every panel in order and out of the page; Shift+Tab all the way back.
    await tabUntil('#hex', { shift: true });
    const forward = await tabUntil('body');
    const panels = forward.map((where) => where.panel).filter((panel, i, all) => panel && panel !== all[i - 1]);
    assert.deepEqual(panels, ['inspector-pane', 'search-pane', 'narrow', 'compare-pane', 'marks', 'save-pane']);
    assert.equal(forward.filter((where) => where.list === 'hits').length, 1);
    assert.equal(forward.filter((where) => where.list === 'places').length, 1);
    const stops = forward.slice(0, -1).map((where) => where.name);
    const backward = await tabUntil('#hex', { shift: true });
    assert.deepEqual(
      backward.map((where) => where.name),
      [...stops.reverse(), 'hex'],
    );
    // In the hits: the arrows move along, Enter jumps there.
    await tabUntil('#hits button');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    const third = await page.evaluate(() => Number(document.activeElement.dataset.at));
    await page.keyboard.press('Enter');
    assert.equal(await focusedId(), 'hex');
    assert.match(
      await page.textContent('#position'),
      new RegExp(`Cursor at 0x${third.toString(16).toUpperCase()} \\(${third}\\)`),
    );

    const saveAs = async (kind) => {
      await tabUntil(`[data-save=${kind}]`, {
        shift: await page.evaluate(() => document.activeElement.id === 'save-link'),
      });
      await page.keyboard.press('Enter');
      await page.locator('#save-link:not([hidden])').waitFor();
      // The link has the focus once the save is checked.
      await page.waitForFunction(() => document.activeElement.id === 'save-link');
      const [saved] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Enter')]);
      return { name: saved.suggestedFilename(), path: await saved.path() };
    };
    for (const kind of ['pack', 'encode']) {
      const got = await saveAs(kind);
      assert.equal(got.name, 'Save1.sav');
      assert.equal(Buffer.compare(program('Decode', got.path).bytes, edited), 0, kind);
      assert.match(await page.textContent('#save-state'), /decoded again and gives the edited content exactly/);
    }
    const packed = await saveAs('pack');
    assert.equal(
      Buffer.compare(
        fs.readFileSync(packed.path),
        program('Pack', (fs.writeFileSync(path.join(work, 'edited.bin'), edited), path.join(work, 'edited.bin'))).bytes,
      ),
      0,
    );
    const plainCopy = await saveAs('plain');
    assert.equal(plainCopy.name, 'Save1.bin');
    assert.equal(Buffer.compare(fs.readFileSync(plainCopy.path), edited), 0);
    // An undo takes the checked save back: it no longer holds the content.
    await saveAs('pack');
    await tabUntil('#hex', { shift: true });
    await page.keyboard.press('Control+z');
    assert.equal(await page.isHidden('#save-link'), true);
    assert.equal(await page.textContent('#save-state'), '');
    await openPage(); // without the stand-in picker
  },
);

// Holds every job the page sends to a worker until release(), so a test can act while work
// is under way: the browser's Worker, with its postMessage held back for jobs.
async function holdJobs() {
  await page.evaluate(() => {
    if (!window.releaseJobs) {
      const held = [];
      const BrowserWorker = window.Worker;
      window.Worker = class extends BrowserWorker {
        postMessage(message, transfer) {
          if (window.holdingJobs && message && message.type === 'run')
            held.push(() => super.postMessage(message, transfer));
          else super.postMessage(message, transfer);
        }
      };
      window.heldJobs = () => held.length;
      window.releaseJobs = () => {
        window.holdingJobs = false;
        for (const send of held.splice(0)) send();
      };
    }
    window.holdingJobs = true;
  });
}
const heldJobs = () => page.waitForFunction(() => window.heldJobs() > 0);
const releaseJobs = () => page.evaluate(() => window.releaseJobs());

// Opens `file` in the editor through View, and waits for its title, the whole of it.
async function view(file, title) {
  await page.setInputFiles('#file', file);
  await row(0).getByRole('button', { name: /View/ }).click();
  await page.locator(`#viewer-title:text-is("${title}")`).waitFor();
}

pageTest('View decodes a save first, so the editor saves content, never a save packed again', async () => {
  await openPage();
  const cases = [
    // A save never decoded: its content is shown, and Pack gives the save again.
    {
      file: files.save,
      title: 'Save1.sav → Save1.bin — 645 字节',
      name: 'Save1.sav',
      content: files.plain,
      asIs: false,
    },
    // A plain content: shown as it is, and packed under the save's name.
    { file: files.plain, title: 'Save1.bin — 645 字节', name: 'Save1.sav', content: files.plain, asIs: true },
    // A file that is no save: shown as it is.
    {
      file: files.damaged,
      title: 'Broken.sav — 8 字节',
      name: 'Broken-packed.sav',
      content: files.damaged,
      asIs: true,
    },
  ];
  for (const { file, title, name, content, asIs } of cases) {
    await view(file, title);
    // A file shown as it is says so.
    assert.equal(await page.isVisible('#viewer-kind'), asIs, title);
    await page.click('[data-save=pack]');
    await page.locator('#save-link:not([hidden])').waitFor();
    const [saved] = await Promise.all([page.waitForEvent('download'), page.click('#save-link')]);
    assert.equal(saved.suggestedFilename(), name, title);
    assert.equal(Buffer.compare(program('Decode', await saved.path()).bytes, fs.readFileSync(content)), 0, title);
  }
  // The save decoded for View is kept: Decode is not needed, and the row offers no download.
  await view(files.save, 'Save1.sav → Save1.bin — 645 字节');
  assert.equal(await row(0).locator('a.download').count(), 0);
});

pageTest('work under way: its buttons disabled, pressed twice it runs once, Cancel stops it', async () => {
  await openPage();
  await page.setInputFiles('#file', [files.save, files.save]);
  await runCommand('decode', 2);
  await row(0).getByRole('button', { name: /View/ }).click();
  await page.locator('#viewer-title', { hasText: 'Save1.sav → Save1.bin' }).waitFor();
  await page.selectOption('#search-kind', 'u8');
  await page.fill('#search-text', '0');
  await page.press('#search-text', 'Enter');
  await page.locator('#narrow-count', { hasText: '1 snapshot' }).waitFor();
  await page.selectOption('#narrow-rule', 'unchanged');
  const cases = [
    { start: '#narrow-go', cancel: '#narrow-cancel', report: '#narrow-count' },
    { start: '#compare-go', cancel: '#compare-cancel', report: '#compare-count' },
    { start: '[data-save=pack]', cancel: '#save-cancel', report: '#save-state', buttons: '[data-save]' },
    { start: '[data-save=encode]', cancel: '#save-cancel', report: '#save-state', buttons: '[data-save]' },
  ];
  // Narrowing and compare read their snapshot in a worker only when it is a file not yet
  // decoded: the second row is chosen again, not decoded.
  for (const { start, cancel, report, buttons = start } of cases) {
    await page.setInputFiles('#file', [files.save, files.save]);
    await page.selectOption('#narrow-source', '1');
    await page.selectOption('#compare-source', '1');
    await holdJobs();
    await page.click(start);
    await heldJobs();
    assert.deepEqual(
      await page.$$eval(buttons, (all) => all.map((each) => each.disabled)),
      Array(await page.locator(buttons).count()).fill(true),
      start,
    );
    assert.equal(await page.isVisible(cancel), true, start);
    await page.click(cancel);
    await page.locator(`${report}`, { hasText: /Cancelled|snapshot/ }).waitFor();
    assert.equal(await page.isHidden(cancel), true, start);
    assert.equal(await page.isEnabled(start), true, start);
    await releaseJobs();
    // Pressed twice, it runs once.
    await page.dblclick(start);
    await page.locator(`${start}:not([disabled])`).waitFor();
    await page.locator(cancel).waitFor({ state: 'hidden' });
  }
  assert.match(await page.textContent('#narrow-count'), /^2 个快照.*2 snapshots/);
  assert.match(await page.textContent('#compare-count'), /0 ranges, 0 bytes differ\./);
  assert.match(await page.textContent('#save-state'), /decoded again and gives the edited content exactly/);
  assert.equal(await page.isHidden('#save-cancel'), true);
});

pageTest(
  'a narrowing waiting for its snapshot is dropped by a new search; an edit during a save stays out of it',
  async () => {
    await openPage();
    const pageErrors = [];
    page.on('pageerror', (error) => pageErrors.push(error.message));
    await page.setInputFiles('#file', [files.save, files.save]);
    await row(0).getByRole('button', { name: /View/ }).click();
    await page.locator('#viewer-title', { hasText: 'Save1.sav → Save1.bin' }).waitFor();
    const find = async (text) => {
      await page.selectOption('#search-kind', 'u8');
      await page.fill('#search-text', text);
      await page.press('#search-text', 'Enter');
      await page.locator('#search-count:not(.working)').waitFor();
    };
    await find('0');
    await page.selectOption('#narrow-source', '1');
    await page.selectOption('#narrow-rule', 'unchanged');
    await holdJobs();
    await page.click('#narrow-go');
    await heldJobs();
    await find('1');
    const fresh = await page.textContent('#narrow-count');
    assert.match(fresh, /1 snapshot, \d+ places? left/);
    await releaseJobs();
    // The snapshot's decode ends, and nothing lands on the new search.
    await page.locator('#narrow-go:not([disabled])').waitFor();
    await page.locator('#narrow-cancel').waitFor({ state: 'hidden' });
    assert.equal(await page.textContent('#narrow-count'), fresh);
    // A new View starts the narrowing over.
    await row(0).getByRole('button', { name: /View/ }).click();
    await page.locator('#narrow-count', { hasText: 'Find a number, or start from every place' }).waitFor();
    assert.equal(await page.locator('#places tr').count(), 0);

    // A value set while the save is made: the save holds the content as it was asked for.
    const plain = fs.readFileSync(files.plain);
    await holdJobs();
    await page.click('[data-save=pack]');
    await heldJobs();
    await page.fill('#goto', '0x10');
    await page.press('#goto', 'Enter');
    await page.fill('#set-value', '123456');
    await page.press('#set-value', 'Enter');
    await releaseJobs();
    await page.locator('#save-link:not([hidden])').waitFor();
    assert.match(
      await page.textContent('#save-state'),
      /decoded again and gives the edited content exactly\. It holds the content as it was when asked for/,
    );
    const [saved] = await Promise.all([page.waitForEvent('download'), page.click('#save-link')]);
    assert.equal(Buffer.compare(program('Decode', await saved.path()).bytes, plain), 0);
    // The next save has the edit.
    await page.click('[data-save=pack]');
    await page.locator('#save-state', { hasText: /gives the edited content exactly\.$/ }).waitFor();
    const [again] = await Promise.all([page.waitForEvent('download'), page.click('#save-link')]);
    assert.equal(program('Decode', await again.path()).bytes.readUInt32LE(0x10), 123456);
    assert.deepEqual(pageErrors, []);
  },
);

pageTest("resizing across a phone's width before any content is shown", async () => {
  const fresh = await context.newPage();
  const pageErrors = [];
  fresh.on('pageerror', (error) => pageErrors.push(error.message));
  await fresh.goto(pageUrl);
  await fresh.getByText('Ready: choose a file.').waitFor();
  for (const width of [390, 1000, 600, 700]) await fresh.setViewportSize({ width, height: 700 });
  await fresh.evaluate(() => new Promise(requestAnimationFrame));
  await fresh.close();
  assert.deepEqual(pageErrors, []);
});

pageTest(
  "the player's journey at a phone's width, from the keyboard: four saves, gold found, narrowed to one place, set and saved",
  async () => {
    // Four saves of 3.7 MB; gold at an odd offset goes 1,234,567, 1,100,000, 1,350,000,
    // 1,280,000. Seven decoys hold gold too at first, and fewer of them follow it each time.
    const GOLD = 0x2a3f1;
    const golds = [1234567, 1100000, 1350000, 1280000];
    const base = Buffer.from(saveLikeContent(3_700_000, 23));
    const contents = golds.map((gold, k) => {
      const content = Buffer.from(base);
      content.writeUInt32LE(gold, GOLD);
      for (let d = 0; d < 7; d++) content.writeUInt32LE(k === 0 || d < 6 - 2 * k ? gold : 5 + d, 0x1001 + d * 0x8003);
      return content;
    });
    const saves = contents.map((content, k) => {
      const plain = path.join(work, `hans${k}.bin`);
      fs.writeFileSync(plain, content);
      return { name: `Hans_${k + 1}.sav`, bytes: [...program('Pack', plain).bytes] };
    });
    await page.setViewportSize({ width: 390, height: 700 });
    await openPage();
    await page.evaluate((saves) => {
      const handles = saves.map(({ name, bytes }) => ({
        kind: 'file',
        name,
        getFile: async () => new File([new Uint8Array(bytes)], name),
      }));
      window.showOpenFilePicker = async () => handles;
    }, saves);
    await tabUntil('#file');
    await page.keyboard.press('Space');
    await page.locator('#files li').nth(3).waitFor();
    await tabUntil('.view-button');
    await page.keyboard.press('Enter');
    await page.locator('#viewer-title', { hasText: 'Hans_1.sav → Hans_1.bin' }).waitFor();
    assert.equal(await focusedId(), 'hex');
    await page.keyboard.press('Control+f');
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.type('u32');
    await page.keyboard.press('Tab');
    await page.keyboard.type(String(golds[0]));
    await page.keyboard.press('Enter');
    await page.locator('#search-count', { hasText: '8 hits.' }).waitFor();
    // The next save is chosen for each step, and Enter in the value narrows.
    for (let k = 1; k < 4; k++) {
      if ((await focusedId()) !== 'narrow-value') await tabUntil('#narrow-value');
      assert.equal(
        await page.$eval('#narrow-source', (select) => select.selectedOptions[0].textContent),
        `Hans_${k + 1}.sav`,
      );
      await page.keyboard.press('Control+a');
      await page.keyboard.type(golds[k].toLocaleString('en-US')); // 1,100,000 as players write it
      await page.keyboard.press('Enter');
      await page.locator('#narrow-count', { hasText: `${k + 1} snapshots` }).waitFor();
    }
    assert.match(await page.textContent('#narrow-count'), /4 snapshots, 1 place left \(u32, alignment 1\)\./);
    assert.deepEqual(await page.locator('#places td').allTextContents(), ['0x0002A3F1', golds.join(' → ')]);
    await tabUntil('#places button');
    await page.keyboard.press('Enter');
    assert.equal(await focusedId(), 'hex');
    assert.match(await page.textContent('#position'), /Cursor at 0x2A3F1 \(173041\)/);
    await page.keyboard.press('Tab');
    await page.keyboard.press('Home'); // u32
    await page.keyboard.press('Tab');
    await page.keyboard.type('999999');
    await page.keyboard.press('Enter');
    assert.match(await page.textContent('#edit-count'), /3 bytes changed\./);
    await tabUntil('[data-save=pack]');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.activeElement.id === 'save-link');
    const [saved] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Enter')]);
    assert.equal(saved.suggestedFilename(), 'Hans_1.sav');
    const edited = Buffer.from(contents[0]);
    edited.writeUInt32LE(999999, GOLD);
    const decoded = program('Decode', await saved.path()).bytes;
    assert.deepEqual(
      [...decoded.keys()].filter((at) => decoded[at] !== contents[0][at]),
      [GOLD, GOLD + 1, GOLD + 2],
    );
    fs.writeFileSync(path.join(work, 'hans-edited.bin'), edited);
    assert.equal(
      Buffer.compare(fs.readFileSync(await saved.path()), program('Pack', path.join(work, 'hans-edited.bin')).bytes),
      0,
    );
    await page.setViewportSize({ width: 1000, height: 800 });
    await openPage(); // without the stand-in picker
  },
);

pageTest('named places: marked, kept for next time, saved to a file and applied to another save', async () => {
  await page.evaluate(() => localStorage.clear());
  await openPage();
  const openSave = async (file, name) => {
    await page.setInputFiles('#file', file);
    await runCommand('decode');
    await row(0).getByRole('button', { name: /View/ }).click();
    await page.locator('#viewer-title', { hasText: name }).waitFor();
  };
  await openSave(files.save, 'Save1.sav → Save1.bin');
  await page.fill('#goto', '0x10');
  await page.press('#goto', 'Enter');
  await page.fill('#mark-name', 'gold');
  await page.selectOption('#mark-kind', 'u32');
  await page.click('#mark-add');
  assert.match(await page.textContent('#marks-state'), /Marked: gold, u32 at 0x10\./);
  const plain = fs.readFileSync(files.plain);
  const markRow = page.locator('#mark-list tr', { hasText: 'gold' });
  assert.equal(await markRow.locator('td').nth(2).textContent(), String(plain.readUInt32LE(0x10)));
  const [saved] = await Promise.all([page.waitForEvent('download'), page.click('#marks-save')]);
  assert.equal(saved.suggestedFilename(), 'norvak-marks.json');
  const marksFile = path.join(work, 'norvak-marks.json');
  fs.copyFileSync(await saved.path(), marksFile);
  assert.deepEqual(JSON.parse(fs.readFileSync(marksFile, 'utf8')).marks, [{ name: 'gold', kind: 'u32', offset: 16 }]);

  // Another player's save, gold 4242 there: the marks kept in the browser apply to it.
  const theirs = Buffer.from(plain);
  theirs.writeUInt32LE(4242, 0x10);
  fs.writeFileSync(path.join(work, 'theirs.bin'), theirs);
  const theirSave = path.join(work, 'Theirs.sav');
  fs.writeFileSync(theirSave, program('Pack', path.join(work, 'theirs.bin')).bytes);
  await openPage();
  await openSave(theirSave, 'Theirs.sav → Theirs.bin');
  assert.equal(await markRow.locator('td').nth(2).textContent(), '4242');
  // Removed, then loaded from the file; then set by name.
  await markRow.getByRole('button', { name: /Remove/ }).click();
  assert.equal(await page.locator('#mark-list tr').count(), 0);
  await page.setInputFiles('#marks-load', marksFile);
  await page.locator('#marks-state', { hasText: '1 mark loaded.' }).waitFor();
  await markRow.locator('input').fill('5000');
  await markRow.getByRole('button', { name: /Set/ }).click();
  assert.equal(await markRow.locator('td').nth(2).textContent(), '5000');
  assert.equal(
    await hexRow(0x10),
    Buffer.from('88130000', 'hex').toString('hex').toUpperCase() +
      plain.subarray(0x14, 0x20).toString('hex').toUpperCase(),
  );
});

// The chosen file's name in a select, without what it decodes to.
const selected = (selector) =>
  page.$eval(selector, (select) => select.selectedOptions[0]?.textContent.split(' → ')[0] ?? null);

pageTest(
  'a file that is no save is told at once by its start, a 1 GiB one too, with what it looks like; a damaged save keeps its reason',
  async () => {
    await openPage();
    const png = path.join(work, 'screenshot.png');
    fs.writeFileSync(
      png,
      Buffer.concat([Buffer.from('89504e470d0a1a0a0000000d49484452', 'hex'), saveLikeContent(20000, 3)]),
    );
    const notes = path.join(work, 'notes.txt');
    fs.writeFileSync(notes, 'Gold 1000\r\nShips 12\r\n'.repeat(40));
    // 1 GiB: a movie's first box, then nothing written (sparse).
    const movie = path.join(work, 'holiday.mp4');
    fs.writeFileSync(movie, Buffer.from('00000018667479706d7034320000000069736f6d6d703432', 'hex'));
    fs.truncateSync(movie, 1024 * MiB);
    const cases = [
      [png, /This does not look like a packed save: it looks like a PNG image \(20,016 bytes\)\./],
      [notes, /This does not look like a packed save: it looks like text \(840 bytes\)\./],
      [files.plain, /This does not look like a packed save: it looks like plain content of 645 bytes\./],
      [files.bigPlain, /it looks like plain content of 262,144 bytes\. Encode or Pack makes a save of it\./],
      [files.damaged, /Input file is damaged: it ends before all 1000 bytes are decoded\./],
    ];
    await page.setInputFiles(
      '#file',
      cases.map(([file]) => file),
    );
    await runCommand('decode', cases.length);
    for (const [i, [file, text]] of cases.entries()) {
      assert.match(await row(i).locator('.state').textContent(), text, file);
      // The program still calls each of them damaged, in its own words.
      assert.match(program('Decode', file).stderr, /^Input file is damaged: /, file);
    }
    assert.match(await row(0).locator('.state').textContent(), /这看起来不是打包的存档: 它像是一张 PNG 图片/);
    assert.match(await page.textContent('#status'), /5 of 5 files failed\./);

    // The movie is refused without being read: timed in the page, from the press to the words.
    await page.setInputFiles('#file', movie);
    let refusedMs;
    const memory = await peakMemoryDuring(async () => {
      refusedMs = await page.evaluate(
        () =>
          new Promise((resolve) => {
            const line = document.querySelector('#files li .state');
            const started = performance.now();
            const seen = new MutationObserver(() => {
              if (!line.classList.contains('bad')) return;
              seen.disconnect();
              resolve(Math.round(performance.now() - started));
            });
            seen.observe(line, { attributes: true });
            document.querySelector('[data-command=decode]').click();
          }),
      );
    });
    assert.match(
      await row(0).locator('.state').textContent(),
      /This does not look like a packed save: it looks like an MP4 movie \(1,073,741,824 bytes\)\./,
    );
    assert.ok(memory < 64 * MiB, `the refusal took ${memory} bytes`);
    console.log(`# Decode refused a 1 GiB movie in ${refusedMs} ms, browser memory +${(memory / MiB).toFixed(0)} MiB`);
    fs.rmSync(movie);
    // A file that is no save opens in the editor as it is.
    await view(png, 'screenshot.png — 20,016 字节 (19.5 KiB)');
    assert.equal(await page.isVisible('#viewer-kind'), true);
  },
);

pageTest(
  'a value not known: every u16 narrowed by how it moved over three saves, a step undone; the next save and the file to compare with chosen by themselves, and kept through a search',
  async () => {
    await openPage();
    // Ships at 0x1236 go 500, 750, 700; bytes around them change too.
    const base = Buffer.from(saveLikeContent(64 << 10, 29));
    const saves = [500, 750, 700].map((ships, k) => {
      const content = Buffer.from(base);
      content.writeUInt16LE(ships, 0x1236);
      for (let i = 0; i < 40; i++) content[0x4000 + 97 * i] += k;
      const plain = path.join(work, `ships${k}.bin`);
      fs.writeFileSync(plain, content);
      const save = path.join(work, `Ships${k + 1}.sav`);
      fs.writeFileSync(save, program('Pack', plain).bytes);
      return save;
    });
    await page.setInputFiles('#file', saves);
    await row(0).getByRole('button', { name: /View/ }).click();
    await page.locator('#viewer-title', { hasText: 'Ships1.sav → Ships1.bin' }).waitFor();
    // Compare is set to another save than the one shown.
    assert.equal(await selected('#compare-source'), 'Ships2.sav');
    await page.click('#compare-go');
    await page.locator('#compare-count', { hasText: /^\d+ 处不同.* [1-9]\d* ranges?, \d+ bytes differ\./ }).waitFor();

    await page.selectOption('#narrow-kind', 'u16');
    await page.selectOption('#narrow-align', '2');
    await page.click('#narrow-all');
    await page.locator('#narrow-count', { hasText: '1 snapshot, 32768 places left (u16, alignment 2).' }).waitFor();
    assert.equal(await selected('#narrow-source'), 'Ships2.sav');
    await page.selectOption('#narrow-rule', 'increasedBy');
    await page.fill('#narrow-value', '250');
    await page.press('#narrow-value', 'Enter');
    await page.locator('#narrow-count', { hasText: '2 snapshots' }).waitFor();
    const afterFirst = await page.textContent('#narrow-count');
    const placesAfterFirst = await page.locator('#places tr').count();
    assert.ok(placesAfterFirst >= 1, afterFirst);
    assert.equal(await selected('#narrow-source'), 'Ships3.sav');
    await page.selectOption('#narrow-rule', 'between');
    await page.fill('#narrow-value', '600');
    await page.fill('#narrow-value2', '720');
    await page.press('#narrow-value2', 'Enter');
    await page.locator('#narrow-count', { hasText: '3 snapshots, 1 place left' }).waitFor();
    assert.deepEqual(await page.locator('#places td').allTextContents(), ['0x00001236', '500 → 750 → 700']);

    // Undone step by step: the places before each step again, and its save next once more.
    await page.click('#narrow-undo');
    assert.equal(await page.textContent('#narrow-count'), afterFirst);
    assert.equal(await page.locator('#places tr').count(), placesAfterFirst);
    assert.equal(await selected('#narrow-source'), 'Ships3.sav');
    await page.click('#narrow-undo');
    assert.match(await page.textContent('#narrow-count'), /1 snapshot, 32768 places left/);
    assert.equal(await selected('#narrow-source'), 'Ships2.sav');
    assert.equal(await page.isDisabled('#narrow-undo'), true);

    // What the player chose stays through a new search, which starts a narrowing of its own.
    await page.selectOption('#narrow-source', { index: 2 });
    await page.selectOption('#compare-source', { index: 2 });
    await page.selectOption('#search-kind', 'u16');
    await page.fill('#search-text', '500');
    await page.press('#search-text', 'Enter');
    await page.locator('#narrow-count', { hasText: /1 snapshot, \d+ places? left \(u16, alignment 1\)/ }).waitFor();
    assert.equal(await selected('#narrow-source'), 'Ships3.sav');
    assert.equal(await selected('#compare-source'), 'Ships3.sav');
    assert.equal(await page.inputValue('#narrow-value2'), '720');
    assert.equal(await page.inputValue('#narrow-rule'), 'between');
  },
);

// The bytes of the content shown, [start, end), as the page holds them.
const shownBytes = (start, end) =>
  page.evaluate(
    ([start, end]) =>
      [...document.querySelectorAll('#hex-rows .hx span')]
        .filter((cell) => Number(cell.dataset.at) >= start && Number(cell.dataset.at) < end)
        .map((cell) => cell.textContent)
        .join(' '),
    [start, end],
  );

pageTest(
  'editing as in a hex editor: the byte under the cursor read out, a typed value undone in one press, bytes copied and pasted, numbers as players write them, a shorter name filled with zeros',
  async () => {
    await context.grantPermissions(['clipboard-read', 'clipboard-write']);
    await openPage();
    await view(files.plain, 'Save1.bin — 645 字节');
    const plain = fs.readFileSync(files.plain);
    const hexOf = (bytes) => [...bytes].map((byte) => byte.toString(16).toUpperCase().padStart(2, '0')).join(' ');
    const goTo = async (offset) => {
      await page.fill('#goto', `0x${offset.toString(16)}`);
      await page.press('#goto', 'Enter');
    };
    // The position line, which a screen reader says, has the byte and the value there.
    await goTo(0x10);
    assert.equal(
      await page.textContent('#position .en'),
      `/ Cursor at 0x10 (16); byte ${hexOf([plain[0x10]])}, u32 ${plain.readUInt32LE(0x10)}`,
    );
    assert.equal(await page.getAttribute('#hex', 'aria-describedby'), 'position');
    assert.equal(await page.getAttribute('#position', 'aria-live'), 'polite');
    await page.keyboard.press('ArrowRight');
    await page.selectOption('#set-kind', 'u16');
    assert.match(
      await page.textContent('#position'),
      new RegExp(`Cursor at 0x11 \\(17\\); byte ${hexOf([plain[0x11]])}, u16 ${plain.readUInt16LE(0x11)}$`),
    );

    // Eight hex digits typed are one edit: one press undoes them, one redoes them.
    await page.focus('#hex');
    await page.keyboard.type('E8030000');
    assert.equal(await shownBytes(0x11, 0x15), 'E8 03 00 00');
    await page.keyboard.press('Control+z');
    assert.equal(await shownBytes(0x11, 0x15), hexOf(plain.subarray(0x11, 0x15)));
    assert.equal(await page.isDisabled('#undo'), true);
    await page.keyboard.press('Control+y');
    assert.equal(await shownBytes(0x11, 0x15), 'E8 03 00 00');

    // Copied as hex and as bytes, pasted over the bytes at the cursor as one edit.
    await goTo(0x11);
    for (let i = 0; i < 3; i++) await page.keyboard.press('Shift+ArrowRight');
    await page.keyboard.press('Control+c');
    assert.match(await page.textContent('#position'), /4 bytes copied, as hex and as bytes\./);
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), 'E8 03 00 00');
    await goTo(0x30);
    await page.keyboard.press('Control+v');
    assert.equal(await shownBytes(0x30, 0x34), 'E8 03 00 00');
    await page.keyboard.press('Control+z');
    assert.equal(await shownBytes(0x30, 0x34), hexOf(plain.subarray(0x30, 0x34)));
    assert.equal(await shownBytes(0x11, 0x15), 'E8 03 00 00');
    // Hex from anywhere else, in the forms it comes in; and the content keeps its size.
    await page.evaluate(() => navigator.clipboard.writeText('0xDE, 0xAD, 0xBE, 0xEF'));
    await page.keyboard.press('Control+v');
    assert.equal(await shownBytes(0x30, 0x34), 'DE AD BE EF');
    await goTo(643);
    await page.keyboard.press('Control+v');
    assert.match(
      await page.textContent('#position'),
      /Can not paste: the 4 bytes run past the end of the content, which has 2 from the cursor on\./,
    );
    await page.evaluate(() => navigator.clipboard.writeText('not hex'));
    await page.keyboard.press('Control+v');
    assert.match(await page.textContent('#position'), /"not hex" is no hex bytes/);

    // Numbers as players write them; anything else is told what is accepted.
    await goTo(0x20);
    for (const [kind, typed, bytes] of [
      ['u16', '12,000', 'E0 2E'],
      ['u16', '0x2EE1', 'E1 2E'],
      ['u32', '2EE2h', 'E2 2E 00 00'],
      ['i16', '-2', 'FE FF'],
      ['f32', '1,5', '00 00 C0 3F'],
    ]) {
      await page.selectOption('#set-kind', kind);
      await page.fill('#set-value', typed);
      await page.press('#set-value', 'Enter');
      assert.equal(await shownBytes(0x20, 0x20 + bytes.split(' ').length), bytes, typed);
    }
    for (const [kind, typed, said] of [
      ['u16', '12k', /"12k" is no whole number: write it as 12000, 12,000, 12 000, 0x2EE0 or 2EE0h/],
      ['u16', '-1', /-1 is no u16 \(0 to 65535\)/],
    ]) {
      await page.selectOption('#set-kind', kind);
      await page.fill('#set-value', typed);
      await page.press('#set-value', 'Enter');
      assert.match(await page.textContent('#position'), said, typed);
    }
    await page.selectOption('#search-kind', 'f32');
    await page.fill('#search-text', '1,5');
    await page.press('#search-text', 'Enter');
    await page.locator('#search-count', { hasText: '1 hit.' }).waitFor();
    assert.match(await page.textContent('#hits'), /^0x00000020 /);
    await page.selectOption('#search-kind', 'u32');
    await page.fill('#search-text', '12 thousand');
    await page.press('#search-text', 'Enter');
    await page.locator('#search-count', { hasText: /不是整数.*is no whole number/ }).waitFor();

    // A shorter name over a longer one asks whether to fill the rest with zeros.
    await page.selectOption('#set-kind', 'u64');
    for (const at of [0x40, 0x48]) {
      await goTo(at);
      await page.fill('#set-value', '0');
      await page.press('#set-value', 'Enter');
    }
    const writeName = async (text, answer) => {
      await goTo(0x40);
      await page.fill('#set-text', text);
      await page.press('#set-text', 'Enter');
      if (!answer) return;
      await page.locator('#text-question:not([hidden])').waitFor();
      assert.match(
        await page.textContent('#text-question'),
        /The name at the cursor is 8 bytes, the new one 6\. Fill the other 2 with zeros\?/,
      );
      assert.match(await page.evaluate(() => document.activeElement.textContent), /Fill with zeros/);
      await page.getByRole('button', { name: answer }).click();
      assert.equal(await page.isHidden('#text-question'), true);
    };
    const name = (text) => hexOf(Buffer.from(text, 'hex'));
    await writeName('大富翁人');
    assert.equal(await shownBytes(0x40, 0x48), name('b4f3b8bbceccc8cb'));
    await writeName('大富翁', /Write the text only/);
    assert.equal(await shownBytes(0x40, 0x48), name('b4f3b8bbceccc8cb'));
    await writeName('大富翁人');
    await writeName('大富翁', /Cancel/);
    assert.equal(await shownBytes(0x40, 0x48), name('b4f3b8bbceccc8cb'));
    await writeName('大富翁', /Fill with zeros/);
    assert.equal(await shownBytes(0x40, 0x48), name('b4f3b8bbcecc0000'));
    await page.keyboard.press('Escape');
  },
);

pageTest('the npm package works in a browser, in this thread and in a worker', async () => {
  const blank = await context.newPage();
  const blankPage = path.join(work, 'blank.html');
  fs.writeFileSync(blankPage, '<!DOCTYPE html><title>blank</title>');
  await blank.goto(pathToFileURL(blankPage).href);
  // Its browser build, bundled as a web developer's bundler does.
  const consumer = path.join(work, 'consumer');
  fs.mkdirSync(path.join(consumer, 'node_modules'), { recursive: true });
  fs.symlinkSync(packageDir, path.join(consumer, 'node_modules', 'norvak'), 'dir');
  const bundled = await require('esbuild').build({
    stdin: { contents: "export * from 'norvak';", resolveDir: consumer },
    bundle: true,
    format: 'iife',
    globalName: 'norvakPackage',
    platform: 'browser',
    write: false,
    logLevel: 'silent',
  });
  await blank.addScriptTag({ content: bundled.outputFiles[0].text });
  const result = await blank.evaluate(
    async ({ save }) => {
      const { load, loadWorker, NorvakError } = window.norvakPackage;
      const norvak = await load();
      const plain = norvak.decode(new Uint8Array(save));
      const repacked = norvak.pack(plain);
      let error;
      try {
        norvak.decode(new Uint8Array([0xe8, 3, 0, 0]));
      } catch (e) {
        error = e instanceof NorvakError && e.reason;
      }
      const worker = await loadWorker();
      const fromFile = await worker.decode(new File([new Uint8Array(save)], 'Save1.sav'));
      let workerError;
      try {
        await worker.decode(new Blob([new Uint8Array([0xe8, 3, 0, 0])]));
      } catch (e) {
        workerError = e instanceof NorvakError && e.code;
      }
      worker.terminate();
      return {
        hasBuffer: typeof Buffer !== 'undefined',
        plain: [...plain],
        repacked: [...repacked],
        error,
        fromFile: [...fromFile],
        workerError,
      };
    },
    { save: [...fs.readFileSync(files.save)] },
  );
  await blank.close();
  assert.equal(result.hasBuffer, false);
  assert.equal(Buffer.compare(Buffer.from(result.plain), fs.readFileSync(files.plain)), 0);
  assert.equal(Buffer.compare(Buffer.from(result.repacked), fs.readFileSync(files.save)), 0);
  assert.equal(result.error, 'it ends before all 1000 bytes are decoded');
  assert.equal(Buffer.compare(Buffer.from(result.fromFile), fs.readFileSync(files.plain)), 0);
  assert.equal(result.workerError, 'NORVAK_ERROR_TRUNCATED');
});

// Waits until `page` runs no worker.
async function noWorkers(page) {
  for (let tries = 0; page.workers().length > 0; tries++) {
    assert.ok(tries < 600, `${page.workers().length} workers still run`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

pageTest(
  "Pack on a worker for each processor: the program's bytes from the files and from the editor, one worker where only one can run, Cancel ends them all",
  async () => {
    // Three segments of Pack's parse at least, where there are processors for them.
    const rows = path.join(work, 'rows.bin');
    fs.writeFileSync(rows, recordsAndRows(3 * MiB + 12345));
    const expected = program('Pack', rows).bytes;
    const shots = process.env.NORVAK_SCREENSHOTS;
    for (const processors of [1, 4]) {
      const fresh = await context.newPage();
      await fresh.addInitScript((count) => {
        Object.defineProperty(Navigator.prototype, 'hardwareConcurrency', { get: () => count });
      }, processors);
      let started = 0;
      fresh.on('worker', () => started++);
      await fresh.goto(pageUrl);
      await fresh.getByText('Ready: choose a file.').waitFor();
      await noWorkers(fresh);

      // The files panel: a worker checks the file, then the pack's.
      await fresh.setInputFiles('#file', rows);
      const before = started;
      await fresh.click('[data-command=pack]');
      await fresh.locator('[data-command]:not([disabled])').first().waitFor({ timeout: 120000 });
      const [saved] = await Promise.all([fresh.waitForEvent('download'), fresh.click('a.download')]);
      assert.equal(Buffer.compare(fs.readFileSync(await saved.path()), expected), 0, `${processors} processors`);
      if (processors === 1) assert.equal(started - before, 2, 'one worker checks, one packs');
      else assert.ok(started - before > 2, `${started - before} workers for ${processors} processors`);
      await noWorkers(fresh);

      // The editor's Download save (Pack): the same bytes.
      await fresh.locator('#files li').first().getByRole('button', { name: /View/ }).click();
      await fresh.locator('#viewer-title', { hasText: 'rows.bin' }).waitFor();
      await fresh.click('[data-save=pack]');
      await fresh.locator('#save-link:not([hidden])').waitFor({ timeout: 120000 });
      const [again] = await Promise.all([fresh.waitForEvent('download'), fresh.click('#save-link')]);
      assert.equal(Buffer.compare(fs.readFileSync(await again.path()), expected), 0, `${processors}: the editor's`);
      assert.equal(await fresh.isHidden('#save-progress'), true);
      await noWorkers(fresh);
      await fresh.close();
    }

    // Cancel in the middle of a Pack on four workers, its progress shown: every worker ends.
    const big = path.join(work, 'big rows.bin');
    fs.writeFileSync(big, recordsAndRows(24 * MiB));
    for (const width of [1000, 390]) {
      const fresh = await context.newPage();
      await fresh.setViewportSize({ width, height: width > 500 ? 800 : 700 });
      await fresh.addInitScript(() => {
        Object.defineProperty(Navigator.prototype, 'hardwareConcurrency', { get: () => 4 });
      });
      await fresh.goto(pageUrl);
      await fresh.getByText('Ready: choose a file.').waitFor();
      await fresh.setInputFiles('#file', big);
      await fresh.locator('#files li').first().getByRole('button', { name: /View/ }).click();
      await fresh.locator('#viewer-title', { hasText: 'big rows.bin' }).waitFor();
      await fresh.click('[data-save=pack]');
      await fresh.waitForFunction(() => document.getElementById('save-progress').value > 0, null, { timeout: 120000 });
      assert.ok(fresh.workers().length >= 4, `${fresh.workers().length} workers pack`);
      assert.match(await fresh.getAttribute('#save-progress', 'aria-label'), / \/ 25,165,824 字节 \(24\.0 MiB\)$/);
      if (shots)
        await fresh.locator('#save-pane').screenshot({ path: path.join(shots, `pack-on-workers-${width}.png`) });
      await fresh.click('#save-cancel');
      await fresh.locator('#save-state', { hasText: 'Cancelled.' }).waitFor();
      assert.equal(await fresh.isHidden('#save-progress'), true);
      assert.equal(await fresh.isEnabled('[data-save=pack]'), true);
      await noWorkers(fresh);
      await fresh.close();
    }
    fs.rmSync(big);
  },
);

pageTest(
  'no request leaves the page',
  async () => {
    assert.ok(requests.includes(pageUrl));
    const outside = requests.filter(
      (url) => url !== pageUrl && !url.startsWith('blob:') && !url.startsWith(pathToFileURL(work).href),
    );
    assert.deepEqual(outside, []);
    assert.match(await page.textContent('#privacy'), /makes no\s+network request/);
  },
  { always: true },
);
