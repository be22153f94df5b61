// The page's Pack on several workers in Chromium beside the native program's Pack on as many
// processors: the save-like content of the native benchmarks (4 and 64 MiB by default), on 1
// and 2 workers and on all there are (navigator.hardwareConcurrency as the browser says;
// fewer are set by the page's own setting of it), against `taskset -c 0..N-1 norvak Pack`.
// The page's time is the Pack job's, from the press (after the file's check) to the download
// offered: workers started, the file read, the segments parsed, the stream written. The first
// run on a freshly opened page is shown apart from the best of the runs after it: the engine
// makes its faster code as the codec runs. Each output is checked against the program's.
//
//   node bench/web_pack.js [--mib 4,64] [--content save_like] [--runs 3] [--build build/release]
//                          [--wasm build/wasm]
//
// On a shared machine, measure when it is quiet (uptime): the load average is printed.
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
const sizes = option('mib', '4,64').split(',').map(Number);
const contentName = option('content', 'save_like');
const runs = Number(option('runs', '3'));
const build = path.resolve(option('build', path.join(root, 'build', 'release')));
const wasm = path.resolve(option('wasm', path.join(root, 'build', 'wasm')));
const program = path.join(build, 'src', 'norvak');
const writeContent = path.join(build, 'bench', 'norvak_write_content');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'norvak-web-pack-'));

// The program's Pack on the first `cpus` processors: the best wall time of `runs`, in ms.
function programPack(input, cpus) {
  const out = path.join(work, 'program.sav');
  let best = Infinity;
  for (let run = 0; run < runs; run++) {
    const started = process.hrtime.bigint();
    execFileSync('taskset', ['-c', `0-${cpus - 1}`, program, 'Pack', input, out]);
    best = Math.min(best, Number(process.hrtime.bigint() - started) / 1e6);
  }
  return { ms: best, bytes: fs.readFileSync(out) };
}

// The page's Pack of `input` with `workers` as the processors it sees (null: the browser's
// own): the first run and the best of those after it, in ms, and the workers it started.
async function pagePack(context, input, workers, expected) {
  const page = await context.newPage();
  if (workers !== null)
    await page.addInitScript((count) => {
      Object.defineProperty(Navigator.prototype, 'hardwareConcurrency', { get: () => count });
    }, workers);
  let started = 0;
  page.on('worker', () => started++);
  try {
    await page.goto(pathToFileURL(path.join(wasm, 'web', 'norvak.html')).href);
    await page.getByText('Ready: choose a file.').waitFor();
    // As a player takes a moment to choose the file, the page's own first work is done.
    while (page.workers().length > 0) await new Promise((resolve) => setTimeout(resolve, 50));
    await page.setInputFiles('#file', input);
    const times = [];
    let most = 0;
    for (let run = 0; run <= runs; run++) {
      const before = started;
      await page.click('[data-command=pack]'); // the buttons are disabled until the job ends
      await page.locator('[data-command]:not([disabled])').first().waitFor({ timeout: 600000 });
      times.push(Number(await page.getAttribute('#status', 'data-total-ms')));
      most = Math.max(most, started - before - 1); // the file's check has a worker too
      if (run === 0) {
        const [saved] = await Promise.all([page.waitForEvent('download'), page.click('#files a.download')]);
        if (Buffer.compare(fs.readFileSync(await saved.path()), expected) !== 0)
          throw new Error(`the page's Pack of ${path.basename(input)} is not the program's`);
      }
    }
    return {
      first: times[0],
      best: Math.min(...times.slice(1)),
      workers: most,
      told: await page.evaluate(() => navigator.hardwareConcurrency),
    };
  } finally {
    await page.close();
  }
}

async function main() {
  const { chromium } = require(path.join(root, 'web', 'node_modules', 'playwright-core'));
  const processors = os.availableParallelism();
  console.log(`${os.cpus()[0].model}, ${processors} processors, load average ${os.loadavg().map((l) => l.toFixed(2)).join(' ')}`);
  console.log(`${contentName} content; program: taskset -c 0-(N-1) ${path.relative(root, program)} Pack, best of ${runs}; ` +
    `page: the Pack job in Chromium, the first run on a fresh page and the best of ${runs} after it`);
  const context = await chromium.launchPersistentContext(fs.mkdtempSync(path.join(work, 'profile-')), {
    executablePath: '/usr/bin/chromium', headless: true, acceptDownloads: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  try {
    for (const mib of sizes) {
      const input = path.join(work, `${contentName} ${mib} MiB.bin`);
      execFileSync(writeContent, [contentName, String(mib), input]);
      const rate = (ms) => `${(mib / (ms / 1000)).toFixed(1).padStart(6)} MiB/s`;
      for (const workers of [1, 2, null]) {
        const cpus = Math.min(workers ?? processors, processors);
        const native = programPack(input, cpus);
        const page = await pagePack(context, input, workers, native.bytes);
        const label = workers === null ? `all (${page.told} here)` : String(workers);
        console.log(`${String(mib).padStart(3)} MiB, ${label.padEnd(12)} workers (${page.workers} started): ` +
          `program on ${cpus} ${native.ms.toFixed(0).padStart(6)} ms ${rate(native.ms)} | ` +
          `page first ${page.first.toFixed(0).padStart(6)} ms (${(page.first / native.ms).toFixed(2)}x), ` +
          `best ${page.best.toFixed(0).padStart(6)} ms ${rate(page.best)} (${(page.best / native.ms).toFixed(2)}x the program)`);
      }
    }
  } finally {
    await context.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
