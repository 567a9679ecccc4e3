// Lints every page script as the page runs it: the files of a script joined
// in their order (and, for a scoped script, inside the scope that
// declares them), so that names one file takes from another are checked.
// Messages point at the source files. Run from the source folder:
//   NODE_PATH=/usr/share/nodejs node tests/lint/lint_page_scripts.js build/generated/page_scripts.json
// It uses Debian's eslint (6.4, whose parser is Debian's espree 9) through its
// own API, so no formatter module is needed. It reads ES2020, optional
// chaining included; later syntax (`||=`, class fields) fails here as a
// parse error.
// The names the scripts publish on `window` are globals of the configuration
// (tests/lint/eslintrc.json): declaring one at top level, or reading one
// through the global instead of a closure, is an error.
'use strict';
const fs = require('fs');
const path = require('path');
const { CLIEngine } = require('eslint');

const manifest = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const folders = ['src/inject', 'src/shell/scripts'];
const engine = new CLIEngine({ useEslintrc: false, configFile: path.join(__dirname, 'eslintrc.json') });

function jsFiles(folder) {
  return fs.readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const file = path.posix.join(folder, entry.name);
    if (entry.isDirectory()) return jsFiles(file);
    return entry.name.endsWith('.js') ? [file] : [];
  });
}

// A piece joined into several scripts (the link rules) serves each with part
// of what it defines: a name is unused only when no script uses it.
const pieces = new Set(manifest.scripts.filter((script) => script.piece).flatMap((script) => script.files));
const joins = new Map();
for (const script of manifest.scripts) {
  if (script.piece) continue;
  for (const file of script.files) joins.set(file, (joins.get(file) || 0) + 1);
}
const unusedInPieces = new Map();

let problems = 0;
const reported = new Set();
function report(line) {
  if (reported.has(line)) return;
  reported.add(line);
  problems += 1;
  console.log(line);
}

const listed = new Set(manifest.scripts.flatMap((script) => script.files));
for (const folder of folders) {
  for (const file of jsFiles(folder)) {
    if (!listed.has(file)) report(`${file}:1:1: not part of any script in its folder's scripts.cmake`);
  }
}

for (const script of manifest.scripts) {
  if (script.piece) continue;
  // The same text the build and installed_text make (shell/page_script.h).
  const parts = [];
  let line = 1;
  let text = '';
  if (script.scoped) {
    text = '(function () {\n' + script.values.map((name) => `const ${name} = null;\n`).join('');
    line += 1 + script.values.length;
  }
  script.files.forEach((file, index) => {
    const body = fs.readFileSync(file, 'utf8').replace(/\n$/, '');
    parts.push({ file, first: line });
    text += (index > 0 ? '\n' : '') + body;
    line += body.split('\n').length;
  });
  if (script.scoped) text += '\n})();\n';

  const [result] = engine.executeOnText(text, `${script.name.replace('::', '_')}.js`).results;
  for (const message of result.messages) {
    const part = parts.filter((candidate) => candidate.first <= message.line).pop();
    const where = part ? `${part.file}:${message.line - part.first + 1}` : `(${script.name} head):${message.line}`;
    if (part && message.ruleId === 'no-unused-vars' && pieces.has(part.file)) {
      const key = `${part.file}:${message.line - part.first + 1}:${message.column}: ${message.message} [no-unused-vars]`;
      unusedInPieces.set(key, (unusedInPieces.get(key) || 0) + 1);
      if (unusedInPieces.get(key) === joins.get(part.file)) report(key);
      continue;
    }
    const rule = message.ruleId ? ` [${message.ruleId}]` : '';
    const within = script.files.length > 1 || script.scoped ? ` (in ${script.name})` : '';
    report(`${where}:${message.column || 0}: ${message.message}${rule}${within}`);
  }
}

if (problems > 0) {
  console.log(`${problems} problem${problems === 1 ? '' : 's'}`);
  process.exit(1);
}
