// The page's licence notices: reached from its "Licences" link, one for zeb and one for
// every package whose code the bundle holds (as esbuild's metafile of the build lists the
// bundle's inputs), each with that package's own licence text and locked version, and the
// notices of the code Emscripten compiles into the programs' module.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { open_browser, open_page, page_file, source_dir } from './harness.mjs';

const meta_file = page_file.replace(/\.html$/, '') + '.meta.json';
const lock = JSON.parse(readFileSync(join(source_dir, 'package-lock.json'), 'utf8')).packages;

// The npm packages the bundle holds files of, by their folder in node_modules.
function bundled_packages(metafile) {
  const dirs = new Set();
  for (const input of Object.keys(metafile.inputs)) {
    const parts = input.split('/');
    const at = parts.lastIndexOf('node_modules');
    if (at >= 0)
      dirs.add(parts.slice(0, at + (parts[at + 1].startsWith('@') ? 3 : 2)).join('/'));
  }
  return [...dirs];
}

function licence_text(dir) {
  const name = readdirSync(join(source_dir, dir)).find((f) => /^licen[cs]e(\.(md|txt))?$/i.test(f));
  assert.ok(name, `${dir} has a licence file`);
  return readFileSync(join(source_dir, dir, name), 'utf8');
}

let browser, opened;
before(async () => { opened = await open_browser(); browser = opened.browser; });
after(async () => { await opened?.close(); });

test('the Licences link shows a notice for zeb and for every package in the bundle, each with its licence', async () => {
  assert.ok(existsSync(meta_file), `${meta_file} is missing: build the page with web/build.mjs`);
  const metafile = JSON.parse(readFileSync(meta_file, 'utf8'));
  const inputs = Object.keys(metafile.inputs);
  const { page, errors } = await open_page(browser);
  assert.equal(await page.$eval('#licences pre', (pre) => pre.checkVisibility()), false,
    'the notices are folded away until asked for');
  await page.click('#licences summary');
  const shown = await page.$$eval('#licences article.notice', (list) => list.map((a) => ({
    name: a.dataset.name, version: a.dataset.version, heading: a.querySelector('h3').textContent,
    text: a.querySelector('pre').textContent, visible: a.querySelector('pre').checkVisibility(),
  })));
  await page.close();
  assert.deepEqual(errors, []);

  const expected = new Map([['zeb', { version: '', text: readFileSync(join(source_dir, 'LICENSE'), 'utf8') }]]);
  for (const dir of bundled_packages(metafile)) {
    const installed = JSON.parse(readFileSync(join(source_dir, dir, 'package.json'), 'utf8'));
    expected.set(installed.name, { version: lock[dir].version, text: licence_text(dir) });
  }
  // The programs' module: Emscripten's runtime in its script, musl's C library in its WebAssembly.
  assert.ok(inputs.includes('build/web/wasm/zeb_page.js') && inputs.includes('build/web/wasm/zeb_page.wasm'),
    `the bundle holds the programs' module: ${inputs.filter((i) => i.startsWith('build/')).join(', ')}`);
  expected.set('Emscripten runtime', { version: '', text: readFileSync(join(source_dir, 'web/notices/emscripten.txt'), 'utf8') });
  expected.set('musl libc', { version: '', text: readFileSync(join(source_dir, 'web/notices/musl.txt'), 'utf8') });
  assert.ok(expected.has('fflate') && expected.has('@codemirror/view'), `the metafile lists the editor and fflate: ${[...expected.keys()]}`);

  assert.deepEqual(shown.map((n) => n.name).sort(), [...expected.keys()].sort(), 'the notices are of the bundle\'s packages');
  for (const n of shown) {
    const want = expected.get(n.name);
    assert.equal(n.version, want.version, `${n.name}: the locked version`);
    assert.equal(n.text, want.text, `${n.name}: its own licence text`);
    assert.match(n.heading, new RegExp(`^${n.name.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&')}`));
    assert.ok(n.visible, `${n.name}: its notice shows once Licences is opened`);
  }
});
