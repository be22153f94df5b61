// The npm package as a web developer gets it: the tarball's files, license and manifest,
// its builds for Node and browsers, what a bundler keeps of it, and its types under
// TypeScript's --strict with the bundler and nodenext resolutions, in an ES module and in
// CommonJS. NORVAK_PACKAGE names the staged package.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync, spawnSync } = require('node:child_process');
const { pathToFileURL } = require('node:url');

const root = path.join(__dirname, '..', '..');
const packageDir = process.env.NORVAK_PACKAGE || path.join(root, 'build', 'wasm', 'web', 'package');
const tsc = path.join(__dirname, '..', 'node_modules', 'typescript', 'bin', 'tsc');

// Every file the manifest's exports name, with the conditions that lead to it.
function exported(exports, conditions = []) {
  if (typeof exports === 'string') return [[conditions.join(' '), exports]];
  return Object.entries(exports).flatMap(([key, value]) => exported(value, [...conditions, key]));
}

test('the tarball holds the LICENSE, MIT, a manifest without scripts, and every file the exports name', () => {
  const [packed] = JSON.parse(
    execFileSync('npm', ['pack', '--dry-run', '--json', '--ignore-scripts'], {
      cwd: packageDir,
      encoding: 'utf8',
      stdio: ['ignore', 'pipe', 'ignore'],
    }),
  );
  const files = packed.files.map((file) => file.path);
  const manifest = JSON.parse(fs.readFileSync(path.join(packageDir, 'package.json'), 'utf8'));
  assert.equal(manifest.license, 'MIT');
  assert.equal(manifest.sideEffects, false);
  // What a user installs runs no scripts and needs no development packages; the source's
  // manifest, kept from publishing, is not this one.
  for (const field of ['scripts', 'devDependencies', 'private', 'browser'])
    assert.equal(manifest[field], undefined, field);
  assert.ok(files.includes('LICENSE'), files.join(' '));
  assert.equal(
    fs.readFileSync(path.join(packageDir, 'LICENSE'), 'utf8'),
    fs.readFileSync(path.join(root, 'LICENSE'), 'utf8'),
  );
  assert.match(fs.readFileSync(path.join(root, 'LICENSE'), 'utf8'), /MIT License|Permission is hereby granted/);
  const entries = exported(manifest.exports['.']);
  for (const [conditions, file] of entries)
    assert.ok(files.includes(file.replace(/^\.\//, '')), `${conditions}: ${file}`);
  // Node and browsers each get builds of their own, as ES modules and CommonJS.
  const builds = Object.fromEntries(entries.filter(([conditions]) => conditions.endsWith('default')));
  assert.deepEqual(builds, {
    'node import default': './dist/node.mjs',
    'node require default': './dist/node.cjs',
    'browser import default': './dist/browser.mjs',
    'browser require default': './dist/browser.cjs',
    'import default': './dist/browser.mjs',
    'require default': './dist/browser.cjs',
  });
  for (const file of ['browser.mjs', 'browser.cjs']) {
    const text = fs.readFileSync(path.join(packageDir, 'dist', file), 'utf8');
    assert.doesNotMatch(text, /worker_threads|require\(["'](?:node:)?(?:fs|path|module)["']\)/, file);
  }
});

test('the ES module and CommonJS builds both work, and their errors are one class', async () => {
  const sampleSave = fs.readFileSync(path.join(root, 'examples', 'sample.sav'));
  const esm = await import(pathToFileURL(path.join(packageDir, 'dist', 'node.mjs')).href);
  const cjs = require(packageDir);
  assert.equal(esm.default.load, esm.load);
  const fromEsm = (await esm.load()).decode(sampleSave);
  assert.equal(Buffer.compare(Buffer.from(fromEsm), Buffer.from((await cjs.load()).decode(sampleSave))), 0);
  let error;
  try {
    (await esm.load()).decode(new Uint8Array(1));
  } catch (thrown) {
    error = thrown;
  }
  assert.ok(error instanceof esm.NorvakError);
  assert.ok(error instanceof cjs.NorvakError, 'an error of the ES build is a NorvakError of the CommonJS one');
  assert.ok(error instanceof Error);
  assert.equal(new Error('other') instanceof esm.NorvakError, false);
});

test('a bundler keeps only what is imported: NorvakError alone leaves out the wasm and the worker', async (t) => {
  const esbuild = require('esbuild');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'norvak-bundle-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  fs.mkdirSync(path.join(dir, 'node_modules'));
  fs.symlinkSync(packageDir, path.join(dir, 'node_modules', 'norvak'), 'dir');
  const wasmStart = fs.readFileSync(path.join(packageDir, 'dist', 'wasm.cjs'), 'utf8').match(/"(.{40})/)[1];
  const sizes = {};
  const imports = { error: '{ NorvakError }', load: '{ load }', all: '* as norvak' };
  for (const [name, imported] of Object.entries(imports)) {
    const used = name === 'all' ? 'norvak' : imported.slice(2, -2);
    fs.writeFileSync(path.join(dir, `${name}.js`), `import ${imported} from 'norvak';\nconsole.log(${used});\n`);
    const result = await esbuild.build({
      entryPoints: [path.join(dir, `${name}.js`)],
      bundle: true,
      minify: true,
      format: 'esm',
      platform: 'browser',
      write: false,
      absWorkingDir: dir,
      logLevel: 'silent',
    });
    const text = result.outputFiles[0].text;
    sizes[name] = { bytes: text.length, wasm: text.includes(wasmStart), worker: text.includes('getBuiltinModule') };
  }
  const { error, load, all } = sizes;
  console.log(`# minified for a browser: NorvakError alone ${error.bytes} bytes, load ${load.bytes}, all ${all.bytes}`);
  assert.deepEqual([error.wasm, error.worker], [false, false]);
  assert.ok(error.bytes < 16384, `${error.bytes} bytes`);
  assert.deepEqual([load.wasm, load.worker], [true, false]);
  assert.deepEqual([all.wasm, all.worker], [true, true]);
});

test(
  'the types hold under --strict, with bundler, node16 and nodenext resolution',
  { skip: !fs.existsSync(tsc) && 'typescript is not installed: run npm ci --prefix web' },
  () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'norvak-types-'));
    try {
      fs.mkdirSync(path.join(dir, 'node_modules'));
      fs.symlinkSync(packageDir, path.join(dir, 'node_modules', 'norvak'), 'dir');
      for (const file of ['consumer.mts', 'consumer.cts'])
        fs.copyFileSync(path.join(__dirname, 'types', file), path.join(dir, file));
      const settings = [
        { module: 'esnext', moduleResolution: 'bundler', files: ['consumer.mts'] },
        { module: 'node16', moduleResolution: 'node16', files: ['consumer.mts', 'consumer.cts'] },
        { module: 'nodenext', moduleResolution: 'nodenext', files: ['consumer.mts', 'consumer.cts'] },
      ];
      for (const { module, moduleResolution, files } of settings) {
        const run = spawnSync(
          process.execPath,
          [
            tsc,
            '--noEmit',
            '--strict',
            '--target',
            'es2022',
            '--lib',
            'es2022,dom',
            '--module',
            module,
            '--moduleResolution',
            moduleResolution,
            ...files,
          ],
          { cwd: dir, encoding: 'utf8' },
        );
        assert.equal(run.status, 0, `${moduleResolution}:\n${run.stdout}${run.stderr}`);
      }
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  },
);
