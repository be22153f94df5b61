// The page's editor in Chromium, over 64 MiB: a u16 search for 0 among small u32 fields (17
// million hits) and a 32-bit value search in save-like content, a narrowing from every place
// (the value not known) and three steps with the memory the page keeps for them, and a
// compare, each with the longest task of the page's thread meanwhile (by the clock, and by the
// thread's own time, which a busy machine does not stretch); the frames drawn while the hex
// view scrolls over 256 MiB; and Decode refusing a 1 GiB file that is no save.
//
//   node bench/web_editor.js [--wasm build/wasm]
//
// Needs the wasm build and `npm ci --prefix web`. Figures are printed, nothing is asserted.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const { pathToFileURL } = require('url');
const { saveLikeContent } = require('../web/test/contents.js');

const root = path.join(__dirname, '..');
const at = process.argv.indexOf('--wasm');
const wasm = path.resolve(at > 0 ? process.argv[at + 1] : path.join(root, 'build', 'wasm'));
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'norvak-editor-bench-'));
const MiB = 1 << 20;

// Resident memory of this browser's renderers (the page, its workers), in bytes.
function memory() {
  const out = execFileSync('ps', ['-eo', 'rss=,args='], { encoding: 'utf8', maxBuffer: 1 << 26 });
  let all = 0;
  for (const line of out.split('\n'))
    if (/chrom/i.test(line) && line.includes('--type=renderer') && line.includes('--js-flags=--expose-gc'))
      all += Number(line.trim().split(/\s+/)[0]) * 1024;
  return all;
}

async function main() {
  // Three snapshots: the second changes 1000 bytes, the third increases 1000 u32 by 250.
  const content = Buffer.from(saveLikeContent(64 * MiB, 9));
  content.writeUInt32LE(123456789, 40 * MiB + 3);
  const first = path.join(work, 'first.dat');
  fs.writeFileSync(first, content);
  for (let i = 0; i < 1000; i++) content[i * 65536 + 7] ^= 0x5a;
  const second = path.join(work, 'second.dat');
  fs.writeFileSync(second, content);
  for (let i = 0; i < 1000; i++) content.writeUInt32LE((content.readUInt32LE(i * 65536 + 4000) + 250) >>> 0, i * 65536 + 4000);
  const third = path.join(work, 'third.dat');
  fs.writeFileSync(third, content);
  // A save's fields: small u32 numbers, so a u16 search for 0 finds 16 million.
  const fields = Buffer.alloc(64 * MiB);
  for (let i = 0; i < fields.length / 4; i++) fields.writeUInt32LE(1 + (i % 50000), 4 * i);
  const fieldsFile = path.join(work, 'fields.dat');
  fs.writeFileSync(fieldsFile, fields);
  const huge = path.join(work, 'huge.dat');
  const out = fs.openSync(huge, 'w');
  for (let i = 0; i < 4; i++) fs.writeSync(out, content);
  fs.closeSync(out);
  const movie = path.join(work, 'holiday.mp4');
  fs.writeFileSync(movie, Buffer.from('00000018667479706d7034320000000069736f6d6d703432', 'hex'));
  fs.truncateSync(movie, 1024 * MiB);

  const { chromium } = require(path.join(root, 'web', 'node_modules', 'playwright-core'));
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'norvak-editor-profile-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium', headless: true, args: ['--no-sandbox', '--headless', '--js-flags=--expose-gc'],
    viewport: { width: 1200, height: 900 } });
  try {
    const page = context.pages()[0];
    await page.goto(pathToFileURL(path.join(wasm, 'web', 'norvak.html')).href);
    await page.getByText('Ready: choose a file.').waitFor();
    await page.setInputFiles('#file', [first, second, third, huge, fieldsFile]);
    await page.locator('#files li').first().getByRole('button', { name: /View/ }).click();
    await page.locator('#viewer-title', { hasText: 'first.dat' }).waitFor();

    // The longest task of the page's main thread while `work` runs, from Chromium's trace:
    // by the clock, and by the thread's own time (what it would be on a machine to itself).
    const cdp = await context.newCDPSession(page);
    const held = async (work) => {
      await cdp.send('Tracing.start', { categories: 'toplevel,__metadata', transferMode: 'ReturnAsStream' });
      const started = Date.now();
      await work();
      const ms = Date.now() - started;
      const done = new Promise((resolve) => cdp.once('Tracing.tracingComplete', resolve));
      await cdp.send('Tracing.end');
      const { stream } = await done;
      let json = '';
      for (;;) {
        const chunk = await cdp.send('IO.read', { handle: stream });
        json += chunk.base64Encoded ? Buffer.from(chunk.data, 'base64').toString() : chunk.data;
        if (chunk.eof) break;
      }
      await cdp.send('IO.close', { handle: stream });
      const events = JSON.parse(json).traceEvents ?? JSON.parse(json);
      const main = new Set(events.filter((e) => e.name === 'thread_name' && e.args?.name === 'CrRendererMain')
        .map((e) => `${e.pid}:${e.tid}`));
      let longest = 0, longestCpu = 0;
      for (const e of events) {
        if (e.ph !== 'X' || !/RunTask$/.test(e.name) || !main.has(`${e.pid}:${e.tid}`)) continue;
        longest = Math.max(longest, e.dur / 1000);
        longestCpu = Math.max(longestCpu, (e.tdur ?? e.dur) / 1000);
      }
      return { ms, longest, longestCpu };
    };
    const heldText = (runs) =>
      `the page's thread held at most ${Math.max(...runs.map((r) => r.longest)).toFixed(0)} ms ` +
      `(${Math.max(...runs.map((r) => r.longestCpu)).toFixed(0)} ms of its own time)`;
    const text = (selector) => page.textContent(selector);
    // The renderer's memory once what is no longer used has gone.
    const settled = async () => {
      await page.evaluate(async () => {
        for (let i = 0; i < 3; i++) {
          gc();
          await new Promise((resolve) => setTimeout(resolve, 100));
        }
      });
      return memory();
    };
    const MiBs = (bytes) => `${(bytes / MiB).toFixed(0)} MiB`;

    const find = async (kind, value, shown) => {
      await page.selectOption('#search-kind', kind);
      await page.fill('#search-text', value);
      await page.evaluate(() => document.getElementById('search-count').replaceChildren());
      return held(async () => {
        await page.press('#search-text', 'Enter');
        await page.locator('#search-count', { hasText: shown }).waitFor({ timeout: 300000 });
      });
    };
    const searches = async (kind, value, shown, name) => {
      const runs = [];
      for (let run = 0; run < 3; run++) runs.push(await find(kind, value, shown));
      console.log(`${kind} search for ${value} over 64 MiB of ${name} (${(await text('#search-count')).split('/ ')[1]}): ` +
        `${runs.map((r) => r.ms).join(', ')} ms; ${heldText(runs)}`);
    };
    await page.locator('#files li').nth(4).getByRole('button', { name: /View/ }).click();
    await page.locator('#viewer-title', { hasText: 'fields.dat' }).waitFor();
    await searches('u16', '0', 'hits', 'small u32 fields');
    await page.locator('#files li').first().getByRole('button', { name: /View/ }).click();
    await page.locator('#viewer-title', { hasText: 'first.dat' }).waitFor();

    // A narrowing from every u32 at every offset, then three steps.
    await page.selectOption('#narrow-kind', 'u32');
    await page.selectOption('#narrow-align', '1');
    const before = await settled();
    const start = await held(async () => {
      await page.click('#narrow-all');
      await page.locator('#narrow-count', { hasText: '1 snapshot' }).waitFor();
    });
    console.log(`start from every u32 (alignment 1): ${(await text('#narrow-count')).split('/ ')[1]} ` +
      `in ${start.ms} ms, ${heldText([start])}; the renderer holds ${MiBs(await settled() - before)} more ` +
      `(a copy of the content, 64 MiB, and a bitmap of every offset, 8 MiB)`);
    const steps = [
      ['second.dat', 'unchanged', ''],
      ['third.dat', 'increasedBy', '250'],
      ['third.dat', 'between', '0', '4000000000'],
    ];
    for (const [k, [source, rule, a, b = '']] of steps.entries()) {
      await page.selectOption('#narrow-source', { label: source });
      await page.selectOption('#narrow-rule', rule);
      if (a) await page.fill('#narrow-value', a);
      if (b) await page.fill('#narrow-value2', b);
      const step = await held(async () => {
        await page.click('#narrow-go');
        await page.locator('#narrow-count', { hasText: `${k + 2} snapshots` }).waitFor({ timeout: 300000 });
      });
      console.log(`step ${k + 1}, ${rule} ${a} ${b} with ${source}: ${(await text('#narrow-count')).split('/ ')[1]} in ${step.ms} ms ` +
        `(reading and decoding the snapshot included), ${heldText([step])}; the renderer holds ` +
        `${MiBs(await settled() - before)} more than before the start (each snapshot is kept, 64 MiB, for the values and Undo)`);
    }

    await searches('u32', '123456789', '1 hit', 'save-like content');

    const compares = [];
    for (let run = 0; run < 3; run++) {
      await page.selectOption('#compare-source', { label: 'second.dat' });
      await page.evaluate(() => document.getElementById('compare-count').replaceChildren());
      compares.push(await held(async () => {
        await page.click('#compare-go');
        await page.locator('#compare-count', { hasText: '1000 ranges' }).waitFor();
      }));
    }
    console.log(`compare of 64 MiB: ${compares.map((r) => r.ms).join(', ')} ms; ${heldText(compares)}`);

    await page.locator('#files li').nth(3).getByRole('button', { name: /View/ }).click();
    await page.locator('#viewer-title', { hasText: 'huge.dat' }).waitFor();
    const box = await page.locator('#hex').boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    const frames = await page.evaluate(() => {
      const times = [];
      let running = true;
      const tick = (time) => { times.push(time); if (running) requestAnimationFrame(tick); };
      requestAnimationFrame(tick);
      return new Promise((resolve) => {
        const hex = document.getElementById('hex');
        const started = performance.now();
        const step = () => {
          hex.scrollTop += 400;
          if (performance.now() - started < 3000) setTimeout(step, 8);
          else { running = false; resolve(times); }
        };
        step();
      });
    });
    const gaps = frames.slice(1).map((time, i) => time - frames[i]);
    gaps.sort((a, b) => a - b);
    const seconds = (frames[frames.length - 1] - frames[0]) / 1000;
    console.log(`scrolling 256 MiB for ${seconds.toFixed(1)} s: ${(frames.length / seconds).toFixed(0)} frames a second, ` +
      `median frame ${gaps[gaps.length >> 1].toFixed(1)} ms, 95th percentile ${gaps[Math.floor(gaps.length * 0.95)].toFixed(1)} ms, ` +
      `longest ${gaps[gaps.length - 1].toFixed(1)} ms`);

    // Decode of a 1 GiB movie: from the press to the refusal on the screen, timed in the page.
    const refusals = [];
    for (let run = 0; run < 3; run++) {
      await page.setInputFiles('#file', movie);
      const base = memory();
      refusals.push(await page.evaluate(() => new Promise((resolve) => {
        const row = document.querySelector('#files li');
        const started = performance.now();
        const seen = new MutationObserver(() => {
          if (!row.querySelector('.state.bad')) return;
          seen.disconnect();
          resolve(performance.now() - started);
        });
        seen.observe(row, { subtree: true, attributes: true, childList: true });
        document.querySelector('[data-command=decode]').click();
      })));
      refusals[refusals.length - 1] = { ms: refusals[refusals.length - 1], memory: memory() - base };
    }
    console.log(`Decode refusing a 1 GiB movie: ${refusals.map((r) => r.ms.toFixed(0)).join(', ')} ms from the press, ` +
      `the renderer +${(Math.max(...refusals.map((r) => r.memory)) / MiB).toFixed(0)} MiB at most: ` +
      `${(await page.textContent('#files li .state')).split('/ ')[1]}`);
  } finally {
    await context.close();
    fs.rmSync(work, { recursive: true, force: true });
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
