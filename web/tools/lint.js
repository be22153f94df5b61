// ESLint and Prettier over web/, each with the settings beside package.json; fails when
// either finds anything.
//   node tools/lint.js [--fix]
'use strict';
const path = require('path');
const { spawnSync } = require('child_process');

const web = path.join(__dirname, '..');
const fix = process.argv.includes('--fix');
const runs = [
  ['eslint', 'bin/eslint.js', ['--max-warnings', '0', ...(fix ? ['--fix'] : []), '.']],
  ['prettier', 'bin/prettier.cjs', [fix ? '--write' : '--check', '.']],
];
let failed = false;
for (const [name, bin, args] of runs) {
  const run = spawnSync(process.execPath, [path.join(web, 'node_modules', name, bin), ...args], {
    cwd: web,
    stdio: 'inherit',
  });
  if (run.status !== 0) {
    console.error(`${name} found problems in web/${fix ? '' : ': node web/tools/lint.js --fix mends what it can'}`);
    failed = true;
  }
}
process.exit(failed ? 1 : 0);
