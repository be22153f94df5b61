// `npm pack` runs this first: builds the wasm preset and copies the generated files into
// dist/, so the tarball holds the module as it was just built from the C++ codec.
'use strict';
const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');

const root = path.join(__dirname, '..', '..');
const env = { ...process.env, NODE_PATH: '/usr/share/nodejs' };
execFileSync('cmake', ['--preset', 'wasm'], { cwd: root, env, stdio: 'inherit' });
execFileSync('cmake', ['--build', '--preset', 'wasm'], { cwd: root, env, stdio: 'inherit' });
const built = path.join(root, 'build', 'wasm', 'web', 'package', 'dist');
const dist = path.join(__dirname, '..', 'dist');
fs.mkdirSync(dist, { recursive: true });
for (const file of fs.readdirSync(built)) fs.copyFileSync(path.join(built, file), path.join(dist, file));
// The repository's license goes into the tarball as it is.
fs.copyFileSync(path.join(root, 'LICENSE'), path.join(__dirname, '..', 'LICENSE'));
