// The licence notices zeb.html carries, made as the page is built: zeb's own; every npm
// package with a file in the bundle (esbuild's metafile names them), its version from
// package-lock.json and its notice from its own licence file in node_modules; and what
// Emscripten compiles into the programs' module (its runtime, musl's C library), whose
// notices are kept in web/notices/ as the Debian package of Emscripten ships neither file.
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';

// Files of the build that hold code of others besides the npm packages, and their notices.
const compiled_in = [
  { name: 'Emscripten runtime', license: 'MIT OR NCSA', input: 'build/web/wasm/zeb_page.js', file: 'web/notices/emscripten.txt' },
  { name: 'musl libc', license: 'MIT', input: 'build/web/wasm/zeb_page.wasm', file: 'web/notices/musl.txt' },
];

// The folder in node_modules of the package an input of the bundle belongs to, or null.
export function package_dir(input) {
  const m = /^((?:.*\/)?node_modules\/(?:@[^/]+\/)?[^/]+)\//.exec(input);
  return m ? m[1] : null;
}

function licence_file(root, dir) {
  const name = readdirSync(join(root, dir)).find((f) => /^(licen[cs]e|copying)(\.[a-z]+)?$/i.test(f));
  if (!name)
    throw new Error(`${dir} has no licence file: zeb.html may not bundle it without its notice`);
  return readFileSync(join(root, dir, name), 'utf8');
}

// The notices of the bundle whose metafile is given, in the source tree root: zeb's first,
// then the npm packages by name, then the compiled-in code. Each is {name, version, license, text}.
export function notices(root, metafile) {
  const inputs = Object.keys(metafile.inputs);
  const lock = JSON.parse(readFileSync(join(root, 'package-lock.json'), 'utf8')).packages;
  const zeb = { name: 'zeb', version: '', license: 'MIT', text: readFileSync(join(root, 'LICENSE'), 'utf8') };
  const dirs = [...new Set(inputs.map(package_dir).filter(Boolean))];
  const packages = dirs.map((dir) => {
    const locked = lock[dir];
    const installed = JSON.parse(readFileSync(join(root, dir, 'package.json'), 'utf8'));
    if (!locked || locked.version !== installed.version)
      throw new Error(`${dir} ${installed.version} is not the version package-lock.json holds: run npm ci`);
    return { name: installed.name, version: locked.version, license: locked.license || installed.license, text: licence_file(root, dir) };
  }).sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
  const others = compiled_in.filter((c) => inputs.includes(c.input))
    .map((c) => ({ name: c.name, version: '', license: c.license, text: readFileSync(join(root, c.file), 'utf8') }));
  return [zeb, ...packages, ...others];
}

const escaped = (s) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

// The notices as the page shows them, one article each, read back by the page's tests.
export function notices_html(list) {
  return list.map((n) => `<article class="notice" data-name="${escaped(n.name)}" data-version="${escaped(n.version)}">` +
    `<h3>${escaped(n.name)}${n.version ? ' ' + escaped(n.version) : ''} (${escaped(n.license)})</h3>` +
    `<pre>${escaped(n.text)}</pre></article>`).join('\n');
}
