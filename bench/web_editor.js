// The page's editor in Chromium: a 32-bit value search and a compare over 64 MiB of
// save-like content, and the frames drawn while the hex view scrolls over 256 MiB.
//
//   node bench/web_editor.js [--wasm build/wasm]
//
// Needs the wasm build and `npm ci --prefix web`. Figures are printed, nothing is asserted.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { pathToFileURL } = require('url');
const { saveLikeContent } = require('../web/test/contents.js');

const root = path.join(__dirname, '..');
const at = process.argv.indexOf('--wasm');
const wasm = path.resolve(at > 0 ? process.argv[at + 1] : path.join(root, 'build', 'wasm'));
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'norvak-editor-bench-'));
const MiB = 1 << 20;

async function main() {
  const content = Buffer.from(saveLikeContent(64 * MiB, 9));
  content.writeUInt32LE(123456789, 40 * MiB + 3);
  const first = path.join(work, 'first.dat');
  fs.writeFileSync(first, content);
  for (let i = 0; i < 1000; i++) content[i * 65536 + 7] ^= 0x5a;
  const second = path.join(work, 'second.dat');
  fs.writeFileSync(second, content);
  const huge = path.join(work, 'huge.dat');
  const out = fs.openSync(huge, 'w');
  for (let i = 0; i < 4; i++) fs.writeSync(out, content);
  fs.closeSync(out);

  const { chromium } = require(path.join(root, 'web', 'node_modules', 'playwright-core'));
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--headless'] });
  try {
    const page = await browser.newPage({ viewport: { width: 1200, height: 900 } });
    await page.goto(pathToFileURL(path.join(wasm, 'web', 'norvak.html')).href);
    await page.getByText('Ready: choose a file.').waitFor();
    await page.setInputFiles('#file', [first, second, huge]);
    await page.locator('#files li').first().getByRole('button', { name: /View/ }).click();
    await page.locator('#viewer-title', { hasText: 'first.dat' }).waitFor();

    const searches = [];
    for (let run = 0; run < 5; run++) {
      await page.selectOption('#search-kind', 'u32');
      await page.fill('#search-text', '123456789');
      await page.press('#search-text', 'Enter');
      await page.locator('#search-count', { hasText: '1 hit' }).waitFor();
      searches.push(Number(await page.getAttribute('#search-count', 'data-ms')));
    }
    const compares = [];
    for (let run = 0; run < 5; run++) {
      await page.selectOption('#compare-source', { label: 'second.dat' });
      await page.click('#compare-go');
      await page.locator('#compare-count', { hasText: '1000 ranges' }).waitFor();
      compares.push(Number(await page.getAttribute('#compare-count', 'data-ms')));
      await page.evaluate(() => document.getElementById('compare-count').replaceChildren());
    }
    console.log(`u32 search over 64 MiB: best ${Math.min(...searches).toFixed(1)} ms of ${searches.map((ms) => ms.toFixed(0)).join(', ')}`);
    console.log(`compare of 64 MiB: best ${Math.min(...compares).toFixed(1)} ms of ${compares.map((ms) => ms.toFixed(0)).join(', ')}`);

    await page.locator('#files li').nth(2).getByRole('button', { name: /View/ }).click();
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
  } finally {
    await browser.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
