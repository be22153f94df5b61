// One command on one large file in the page, in Chromium: the time from the press to the
// download offered, the worker's own time and its C call, and the browser's memory (all its
// processes, and the page's renderer alone) at its highest during the job and after it.
// Set beside the native program's `/usr/bin/time -f "%e s %M KB" norvak Encode IN OUT`.
//
//   node bench/web_large.js <file> <decode|encode|pack> [--wasm build/wasm]
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const { pathToFileURL } = require('url');

const root = path.join(__dirname, '..');
const [file, command] = process.argv.slice(2);
const at = process.argv.indexOf('--wasm');
const wasm = path.resolve(at > 0 ? process.argv[at + 1] : path.join(root, 'build', 'wasm'));
if (!file || !['decode', 'encode', 'pack'].includes(command)) {
  console.error('usage: node bench/web_large.js <file> <decode|encode|pack> [--wasm build/wasm]');
  process.exit(2);
}

// Resident memory of this browser's processes, in bytes: all of them, and the renderers.
function memory(profile) {
  const out = execFileSync('ps', ['-eo', 'rss=,args='], { encoding: 'utf8', maxBuffer: 1 << 26 });
  let all = 0, renderer = 0;
  for (const line of out.split('\n')) {
    if (!/chrom/i.test(line) || !(line.includes(profile) || line.includes('--type='))) continue;
    const bytes = Number(line.trim().split(/\s+/)[0]) * 1024;
    all += bytes;
    if (line.includes('--type=renderer')) renderer += bytes;
  }
  return { all, renderer };
}

async function main() {
  const { chromium } = require(path.join(root, 'web', 'node_modules', 'playwright-core'));
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'norvak-large-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium', headless: true, args: ['--no-sandbox', '--headless'] });
  const MiB = (bytes) => `${(bytes / (1 << 20)).toFixed(0)} MiB`;
  try {
    const page = context.pages()[0];
    await page.goto(pathToFileURL(path.join(wasm, 'web', 'norvak.html')).href);
    await page.getByText('Ready: choose a file.').waitFor();
    await page.setInputFiles('#file', file);
    const base = memory(profile);
    const peak = { ...base };
    const timer = setInterval(() => {
      const now = memory(profile);
      peak.all = Math.max(peak.all, now.all);
      peak.renderer = Math.max(peak.renderer, now.renderer);
    }, 100);
    await page.click(`[data-command=${command}]`);
    await page.locator('[data-command]:not([disabled])').first().waitFor({ timeout: 600000 });
    clearInterval(timer);
    const held = memory(profile);
    const times = await page.evaluate(() => ({ ...document.getElementById('status').dataset }));
    console.log(`${command} ${path.basename(file)}: ${Number(times.totalMs).toFixed(0)} ms in the page ` +
      `(worker ${Number(times.workerMs).toFixed(0)} ms, C call ${Number(times.callMs).toFixed(0)} ms); ` +
      `browser memory at most +${MiB(peak.all - base.all)} (renderer +${MiB(peak.renderer - base.renderer)}), ` +
      `+${MiB(held.all - base.all)} while the download is offered`);
  } finally {
    await context.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
