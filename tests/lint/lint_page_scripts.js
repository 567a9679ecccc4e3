// Lints every page script as the page runs it: the files of a script joined
// in their order (and, for a scoped script, inside the scope that
// declares them), so that names one file takes from another are checked.
// Each file is also checked alone: it must parse on its own, so a function
// or a statement cut across two files fails here, and its free names must be
// declared at the outer level of a file of the same script (or be one of the
// script's values or a global of the configuration).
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
const espree = require('espree');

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
// `line` once, whatever `note` says of where it was found.
function report(line, note = '') {
  if (reported.has(line)) return;
  reported.add(line);
  problems += 1;
  console.log(line + note);
}

const listed = new Set(manifest.scripts.flatMap((script) => script.files));
for (const folder of folders) {
  for (const file of jsFiles(folder)) {
    if (!listed.has(file)) report(`${file}:1:1: not part of any script in its folder's scripts.cmake`);
  }
}

// Each file alone. A file of a scoped script runs inside a function scope,
// so it may return at its outer level and its outer names are not globals.
const parseOptions = (scoped) => ({
  ecmaVersion: 2020, sourceType: 'script', loc: true, ecmaFeatures: { globalReturn: scoped },
});

// The names declared at the outer level of a parsed file: name -> writable.
function outerNames(program) {
  const names = new Map();
  const bind = (pattern, writable) => {
    if (!pattern) return;
    if (pattern.type === 'Identifier') names.set(pattern.name, writable);
    else if (pattern.type === 'ObjectPattern') pattern.properties.forEach((p) => bind(p.type === 'RestElement' ? p.argument : p.value, writable));
    else if (pattern.type === 'ArrayPattern') pattern.elements.forEach((element) => bind(element, writable));
    else if (pattern.type === 'RestElement') bind(pattern.argument, writable);
    else if (pattern.type === 'AssignmentPattern') bind(pattern.left, writable);
  };
  for (const statement of program.body) {
    if (statement.type === 'FunctionDeclaration' || statement.type === 'ClassDeclaration') bind(statement.id, false);
    if (statement.type === 'VariableDeclaration') {
      for (const declaration of statement.declarations) bind(declaration.id, statement.kind !== 'const');
    }
  }
  return names;
}

const restrictedGlobals = JSON.parse(fs.readFileSync(path.join(__dirname, 'eslintrc.json'), 'utf8'))
  .rules['no-restricted-globals'].slice(1);
const scriptsOf = new Map();
for (const script of manifest.scripts) {
  for (const file of script.files) scriptsOf.set(file, (scriptsOf.get(file) || []).concat([script]));
}
const parsed = new Map();
for (const [file, scripts] of scriptsOf) {
  const scoped = scripts.some((script) => script.scoped);
  try {
    parsed.set(file, espree.parse(fs.readFileSync(file, 'utf8'), parseOptions(scoped)));
  } catch (error) {
    report(`${file}:${error.lineNumber || 0}:${error.column || 0}: does not parse on its own: ${error.message}. `
      + 'Each file of a page script holds whole functions and statements; one cut across files fails here [parse-alone]');
  }
}
for (const [file, scripts] of scriptsOf) {
  if (!parsed.has(file)) continue;
  // What the other files of its scripts declare, and the scripts' values,
  // are known names here.
  const own = outerNames(parsed.get(file));
  const known = new Map();
  let unparsedSibling = false;
  for (const script of scripts) {
    for (const value of script.values) known.set(value, false);
    for (const sibling of script.files) {
      if (sibling === file) continue;
      if (!parsed.has(sibling)) {
        unparsedSibling = true;
        continue;
      }
      for (const [name, writable] of outerNames(parsed.get(sibling))) {
        if (!own.has(name)) known.set(name, known.get(name) === true || writable);
      }
    }
  }
  const alone = new CLIEngine({
    useEslintrc: false,
    configFile: path.join(__dirname, 'eslintrc.json'),
    globals: [...known].map(([name, writable]) => `${name}:${writable ? 'writable' : 'readonly'}`),
    parserOptions: parseOptions(scripts.some((script) => script.scoped)),
    rules: {
      // Whether a name is used is a question for the whole script.
      'no-unused-vars': 'off',
      // A file that does not parse declares nothing here; it is reported above.
      ...(unparsedSibling ? { 'no-undef': 'off' } : {}),
      // A published name is the script's own where a sibling declares it.
      'no-restricted-globals': ['error', ...restrictedGlobals.filter((name) => !known.has(name))],
    },
  });
  const [result] = alone.executeOnText(fs.readFileSync(file, 'utf8'), file).results;
  for (const message of result.messages) {
    const rule = message.ruleId ? ` [${message.ruleId}]` : '';
    report(`${file}:${message.line}:${message.column || 0}: ${message.message}${rule}`, ' (alone)');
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
    report(`${where}:${message.column || 0}: ${message.message}${rule}`, within);
  }
}

if (problems > 0) {
  console.log(`${problems} problem${problems === 1 ? '' : 's'}`);
  process.exit(1);
}
