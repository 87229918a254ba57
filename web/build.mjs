// Bundles the page's script (with the editor and both programs' WebAssembly) and its
// styles into the one file zeb.html: node web/build.mjs <output file>.
import { build } from 'esbuild';
import { readFileSync, writeFileSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { notices, notices_html } from './notices.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, '..');
const out = process.argv[2];
const entry = process.argv[3] || join(here, 'src/main.js');
if (!out) {
  console.error('usage: node web/build.mjs <output file> [entry]');
  process.exit(2);
}

// The programs' WebAssembly goes in gzipped, less than half its size (web/src/run.js
// unpacks it).
const packed_wasm = {
  name: 'packed-wasm',
  setup(b) {
    b.onLoad({ filter: /\.wasm$/ }, (args) => ({ contents: gzipSync(readFileSync(args.path), { level: 9 }), loader: 'binary' }));
  },
};

const bundle = await build({
  entryPoints: [entry],
  bundle: true,
  format: 'iife',
  minify: true,
  write: false,
  metafile: true,
  absWorkingDir: root,
  target: 'es2020',
  legalComments: 'none',
  loader: { '.kit': 'text', '.dat': 'text' },
  logLevel: 'warning',
  plugins: [packed_wasm],
});
// A script inside the page may not hold its own end tag.
const script = bundle.outputFiles[0].text.replace(/<\/script/gi, '<\\/script');
const style = readFileSync(join(here, 'src/page.css'), 'utf8');
const page = readFileSync(join(here, 'src/page.html'), 'utf8')
  .replace('<!--NOTICES-->', () => notices_html(notices(root, bundle.metafile)))
  .replace('/*STYLE*/', () => style)
  .replace('/*SCRIPT*/', () => script);
writeFileSync(out, page);
// What went into the bundle, beside the page, for the test that holds its notices to it.
writeFileSync(out.replace(/\.html$/, '') + '.meta.json', JSON.stringify(bundle.metafile, null, 1));
console.log(`${out}: ${Buffer.byteLength(page)} bytes`);
