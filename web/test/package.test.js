// The npm package as a web developer gets it: the tarball's files and license, and its
// types under TypeScript's --strict with the bundler and nodenext resolutions, in an ES
// module and in CommonJS. NORVAK_PACKAGE names the staged package.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync, spawnSync } = require('node:child_process');

const root = path.join(__dirname, '..', '..');
const packageDir = process.env.NORVAK_PACKAGE || path.join(root, 'build', 'wasm', 'web', 'package');
const tsc = path.join(__dirname, '..', 'node_modules', 'typescript', 'bin', 'tsc');

test('the tarball holds the LICENSE, MIT, and everything the entries load', () => {
  const [packed] = JSON.parse(execFileSync('npm', ['pack', '--dry-run', '--json', '--ignore-scripts'],
    { cwd: packageDir, encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }));
  const files = packed.files.map((file) => file.path);
  const manifest = JSON.parse(fs.readFileSync(path.join(packageDir, 'package.json'), 'utf8'));
  assert.equal(manifest.license, 'MIT');
  assert.equal(manifest.sideEffects, false);
  assert.ok(files.includes('LICENSE'), files.join(' '));
  assert.equal(fs.readFileSync(path.join(packageDir, 'LICENSE'), 'utf8'), fs.readFileSync(path.join(root, 'LICENSE'), 'utf8'));
  assert.match(fs.readFileSync(path.join(root, 'LICENSE'), 'utf8'), /MIT License|Permission is hereby granted/);
  for (const entry of [manifest.exports['.'].import, manifest.exports['.'].require])
    for (const file of [entry.types, entry.default]) assert.ok(files.includes(file.replace(/^\.\//, '')), file);
  for (const file of manifest.files) assert.ok(files.includes(file), file);
});

test('the ES module entry is an ES module with the same objects as the CommonJS one', async () => {
  const esm = await import(path.join(packageDir, 'index.mjs'));
  const cjs = require(packageDir);
  assert.equal(esm.load, cjs.load);
  assert.equal(esm.loadWorker, cjs.loadWorker);
  assert.equal(esm.NorvakError, cjs.NorvakError);
});

test('the types hold under --strict, with bundler, node16 and nodenext resolution', { skip: !fs.existsSync(tsc) && 'typescript is not installed: run npm ci --prefix web' }, () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'norvak-types-'));
  try {
    fs.mkdirSync(path.join(dir, 'node_modules'));
    fs.symlinkSync(packageDir, path.join(dir, 'node_modules', 'norvak'), 'dir');
    for (const file of ['consumer.mts', 'consumer.cts']) fs.copyFileSync(path.join(__dirname, 'types', file), path.join(dir, file));
    const settings = [
      { module: 'esnext', moduleResolution: 'bundler', files: ['consumer.mts'] },
      { module: 'node16', moduleResolution: 'node16', files: ['consumer.mts', 'consumer.cts'] },
      { module: 'nodenext', moduleResolution: 'nodenext', files: ['consumer.mts', 'consumer.cts'] },
    ];
    for (const { module, moduleResolution, files } of settings) {
      const run = spawnSync(process.execPath, [tsc, '--noEmit', '--strict', '--target', 'es2022', '--lib', 'es2022,dom',
        '--module', module, '--moduleResolution', moduleResolution, ...files], { cwd: dir, encoding: 'utf8' });
      assert.equal(run.status, 0, `${moduleResolution}:\n${run.stdout}${run.stderr}`);
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
