// The page's programs against the built ones: every kit of the table converts in the
// page to zeb's bytes, messages and exit status, and every sysex file opens to
// unzeb's kit files and messages.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import {
  open_browser, open_page, zeb_convert, unzeb_read, unzeb_json, example, example_sides, source_dir,
} from './harness.mjs';

let b;
let page;

before(async () => {
  b = await open_browser();
  ({ page } = await open_page(b.browser));
});
after(async () => { await b.close(); });

// A small seeded generator, so that every run checks the same kits.
function random(seed) {
  let s = seed >>> 0;
  return () => {
    s = (s + 0x6D2B79F5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const notes = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B', 'Bb', 'Q', 'c'];
const singles_names = example.singles.split('\n').filter((l) => l.trim()).slice(0, 30);

// A kit in the language's every form, now and then out of range or misspelt, and side
// files now and then short, long or wrong: good kits and faulty ones.
function generated_kit(n) {
  const r = random(1000 + n);
  const pick = (list) => list[Math.floor(r() * list.length)];
  const int = (lo, hi) => lo + Math.floor(r() * (hi - lo + 1));
  const faulty = r() < 0.35;
  const odd = (good, bad) => (faulty && r() < 0.15 ? bad() : good());
  const note = (lo, hi) => pick(notes.slice(0, 13)) + int(lo, hi);
  const header = [];
  if (!faulty || r() < 0.9) header.push(`name = "${odd(() => 'Gen ' + n, () => 'A name far too long ' + n)}";`);
  if (r() < 0.9) header.push(`MIDI-channel = ${odd(() => int(1, 16), () => int(-3, 20))};`);
  if (r() < 0.9) header.push(`patchnum = ${odd(() => int(1, 16), () => int(0, 40))};`);
  if (r() < 0.3) header.push(`use-card = ${odd(() => int(0, 1), () => 2)};`);
  if (r() < 0.5) header.push(`volume = ${odd(() => int(0, 100), () => int(101, 300))};`);
  const output = int(1, 3);
  if (!faulty || r() < 0.9) header.push(`output = ${output};`);
  const named = r() < 0.7;
  if (named) header.push('singles = "drums";');
  if (r() < 0.2) header.push(`transpose = ${odd(() => int(-115, 115), () => 200)};`);
  if (faulty && r() < 0.1) header.push('volume=100;');
  const body = [];
  const records = int(0, r() < 0.1 ? 95 : 30);
  for (let k = 0; k < records; k++) {
    const key = r() < 0.2 ? '.' : r() < 0.5 ? String(odd(() => int(21, 108), () => int(0, 130))) : note(0, 6);
    const single = named && r() < 0.5 ? `"${odd(() => pick(singles_names), () => 'Nothing')}"`
      : r() < 0.5 ? pick('ABCD'.split('')) + odd(() => int(1, 16), () => int(17, 20)) : String(odd(() => int(1, 64), () => 65));
    const pitch = r() < 0.3 ? '.' : r() < 0.5 ? note(-2, 6) : String(int(0, 115));
    const tune = r() < 0.3 ? '.' : String(odd(() => int(-50, 50), () => 77));
    const level = r() < 0.3 ? '.' : String(odd(() => int(0, 100), () => 101));
    const channel = r() < 0.2 ? '.' : r() < 0.5 ? odd(() => pick('ABCDEFGH'.split('')), () => 'z')
      : r() < 0.5 ? odd(() => pick(['+3', '-3', '0', '+6', '-6']), () => pick(['7', '-7', '+9'])) : 'I' + odd(() => int(1, 3), () => 9);
    if (r() < 0.5) {
      body.push(`${key} ${single} ${pitch} ${tune} ${level} ${channel}${faulty && r() < 0.05 ? '' : ';'}`);
    } else {
      const parts = [];
      if (key !== '.') parts.push(`key = ${key};`);
      if (k === 0 || r() < 0.7) parts.push(`single = ${single};`);
      if (pitch !== '.' && r() < 0.5) parts.push(`pitch = ${pitch};`);
      if (tune !== '.' && r() < 0.3) parts.push(`tune = ${tune};`);
      if (level !== '.' && r() < 0.5) parts.push(`level = ${level};`);
      if (channel !== '.' && r() < 0.5) parts.push(`channel = ${channel};`);
      body.push(`{ ${parts.join(' ')} }${r() < 0.2 ? '  // braced' : ''}`);
    }
  }
  const destinations = ['0', '-3', '+3', '-6', '+6', 'I1', 'I2', 'I3'];
  const out_lines = destinations.map((d) => odd(() => d, () => pick(['9', 'I8', '', 'x'])));
  if (faulty && r() < 0.2) out_lines.length = int(3, 7);
  const sides = { 'drums.dat': example.singles };
  if (r() < 0.95)
    sides[`output0${output}.dat`] = out_lines.join('\n') + '\n';
  if (faulty && r() < 0.1)
    delete sides['drums.dat'];
  const text = header.join('\n') + '\nkeys:\n' + body.join('\n') + (faulty && r() < 0.05 ? '\n{ key = C1;' : '\n');
  return { name: `gen${n}.kit`, text, sides };
}

// The README's kits with every named side file of the README and the example's.
function readme_kits() {
  const text = readFileSync(join(source_dir, 'README.md'), 'utf8');
  const blocks = [...text.matchAll(/^```(kit|text) (\S+)\n([\s\S]*?)^```$/gm)].map((m) => [m[2], m[3]]);
  const sides = { ...example_sides };
  for (const [name, body] of blocks)
    if (!name.endsWith('.kit'))
      sides[name] = body;
  return blocks.filter(([name]) => name.endsWith('.kit')).map(([name, body]) => ({ name, text: body, sides }));
}

function corpus_kits() {
  const kits = [];
  const dir = join(source_dir, 'fuzz/corpus/kit');
  for (const name of readdirSync(dir).sort())
    kits.push({ name, text: readFileSync(join(dir, name), 'latin1'), sides: example_sides });
  const fixed = readFileSync(join(source_dir, 'fuzz/sidefiles.kit'), 'utf8');
  const side_dir = join(source_dir, 'fuzz/corpus/sidefiles');
  for (const name of readdirSync(side_dir).sort()) {
    const [outpatch, singles = ''] = readFileSync(join(side_dir, name), 'latin1').split('\n%%\n');
    kits.push({ name: `side-${name}.kit`, text: fixed, sides: { 'output01.dat': outpatch, 'drums.dat': singles } });
  }
  const fixture = join(source_dir, 'tests/fixtures/fuzz/kit');
  for (const name of readdirSync(fixture).sort())
    kits.push({ name, text: readFileSync(join(fixture, name), 'latin1'), sides: example_sides });
  return kits;
}

const kit_cases = [
  { name: 'disco.kit', text: example.kit, sides: example_sides },
  { name: 'disco.kit', text: example.kit, sides: { 'output01.dat': example.output }, what: 'no singles file' },
  { name: 'disco.kit', text: example.kit.replace('MIDI-channel = 10;', ''), sides: example_sides, env: { zeb_channel: '3' } },
  { name: 'disco.kit', text: example.kit.replace('MIDI-channel = 10;', ''), sides: example_sides, env: { zeb_channel: '17' } },
  { name: 'empty.kit', text: '', sides: {} },
  ...readme_kits(),
  ...corpus_kits(),
  ...Array.from({ length: 300 }, (_, n) => generated_kit(n)),
];

// Kit text is handed to the page as the editor holds it: a string. Latin-1 kits
// reach both programs as the UTF-8 of that string.
async function page_convert(cases) {
  return page.evaluate(async (cases) => {
    const hex = (bytes) => Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
    const out = [];
    for (const c of cases) {
      const sides = Object.entries(c.sides).map(([name, text]) => ({ name, text }));
      const r = await window.zeb_page.convert_kit({ name: c.name, text: c.text }, sides, { channel: c.env?.zeb_channel });
      out.push({ status: r.status, stdout: hex(r.stdout), dump: r.dump ? hex(r.dump) : null, dump_name: r.dump_name, log: r.log });
    }
    return out;
  }, cases);
}

test('the page converts every kit of the table as zeb does', async () => {
  const results = await page_convert(kit_cases);
  let good = 0;
  kit_cases.forEach((c, n) => {
    const want = zeb_convert(c.name, c.text, c.sides, c.env);
    const got = results[n];
    const label = `${c.name}${c.what ? ' (' + c.what + ')' : ''}`;
    assert.equal(got.stdout, want.stdout.toString('hex'), `${label}: messages\n${want.stdout}`);
    assert.equal(got.status, want.status, `${label}: exit status`);
    assert.equal(got.dump, want.dump ? want.dump.toString('hex') : null, `${label}: dump`);
    assert.equal(got.dump_name, want.dump_name, `${label}: dump's name`);
    // The page's marks, links, legend and names are made from these objects alone.
    assert.deepEqual(got.log, want.log, `${label}: messages as data`);
    if (want.dump)
      good++;
  });
  // The table holds both kinds in numbers, or it would prove little.
  assert.ok(good >= 100 && kit_cases.length - good >= 100, `${good} of ${kit_cases.length} kits converted`);
});

function sysex_cases() {
  const dumps = [];
  for (let n = 0; dumps.length < 6; n++) {
    const c = generated_kit(n);
    const r = zeb_convert(c.name, c.text, c.sides);
    if (r.dump)
      dumps.push(r.dump);
  }
  const hex_text = (bytes) => bytes.toString('hex').replace(/(..)/g, '$1 ').replace(/((?:.. ){16})/g, '$1\n');
  const with_clock = Buffer.concat([dumps[0].subarray(0, 100), Buffer.from([0xF8, 0xFE]), dumps[0].subarray(100)]);
  const bad_sum = Buffer.from(dumps[1]);
  bad_sum[460] ^= 0x11;
  const bad_level = Buffer.from(dumps[2]);
  bad_level[22] = 0x7F;
  const corpus = join(source_dir, 'fuzz/corpus/unzeb');
  const cases = readdirSync(corpus).sort().map((name) => ({ name, bytes: readFileSync(join(corpus, name)) }));
  return cases.concat([
    { name: 'one.syx', bytes: dumps[0] },
    { name: 'bank.syx', bytes: Buffer.concat(dumps) },
    { name: 'bank.txt', bytes: Buffer.from(hex_text(Buffer.concat(dumps.slice(0, 3)))) },
    { name: 'clock.syx', bytes: with_clock },
    { name: 'sum.syx', bytes: bad_sum },
    { name: 'level.bin', bytes: bad_level },
    { name: 'short.syx', bytes: dumps[3].subarray(0, 200) },
    { name: 'twice.syx', bytes: Buffer.concat([dumps[4], dumps[4]]) },
    { name: 'nothing.syx', bytes: Buffer.from([0x90, 0x40, 0x7F]) },
    { name: 'bad hex.txt', bytes: Buffer.from('F0 4 7') },
  ]);
}

test('the page opens every sysex file of the table as unzeb does', async () => {
  const cases = sysex_cases();
  const results = await page.evaluate(async (cases) => {
    const out = [];
    for (const c of cases) {
      const r = await window.zeb_page.read_sysex(c.name, new Uint8Array(c.bytes));
      out.push({ status: r.status, stderr: Array.from(r.stderr), kits: r.kits.map((k) => ({ name: k.name, text: k.text, bytes: Array.from(k.bytes) })) });
    }
    return out;
  }, cases.map((c) => ({ name: c.name, bytes: Array.from(c.bytes) })));
  let kits = 0;
  cases.forEach((c, n) => {
    const want = unzeb_read(c.name, c.bytes);
    const got = results[n];
    assert.equal(Buffer.from(got.stderr).toString('utf8'), want.stderr.toString('utf8'), `${c.name}: messages`);
    assert.equal(got.status, want.status, `${c.name}: exit status`);
    assert.deepEqual(got.kits, want.kits, `${c.name}: kit files`);
    kits += want.kits.length;
  });
  assert.ok(kits >= 10, `${kits} kit files written`);
});

// The keyboard's values: the page's reading of each dump is unzeb -j's, with -s naming
// the singles file the kit reads (none, the usual drums.dat, or one named like an
// output-patch file).
test('the page reads every dump back for the keyboard as unzeb -j does', async () => {
  const singles_as_output = example.kit.replace('singles = "drums";', 'singles = "output05";');
  const cases = [
    { name: 'disco.kit', text: example.kit, sides: example_sides, singles: 'drums.dat' },
    { name: 'odd.kit', text: singles_as_output, sides: { 'output01.dat': example.output, 'output05.dat': example.singles }, singles: 'output05.dat' },
    { name: 'bare.kit', text: 'name = "Bare"; MIDI-channel = 10; patchnum = 2; output = 1;\nkeys:\nC1 A1 C3 0 100 A;\n{ key = D1; single = B2; channel = +3; }\n', sides: { 'output01.dat': example.output }, singles: null },
  ];
  for (let n = 0; cases.length < 40; n++) {
    const c = generated_kit(n);
    if (zeb_convert(c.name, c.text, c.sides).dump)
      cases.push({ ...c, singles: /singles = "drums"/.test(c.text) && c.sides['drums.dat'] ? 'drums.dat' : null });
  }
  const results = await page.evaluate(async (cases) => {
    const out = [];
    for (const c of cases) {
      const sides = Object.entries(c.sides).map(([name, text]) => ({ name, text }));
      out.push((await window.zeb_page.convert_kit({ name: c.name, text: c.text }, sides)).kit_json);
    }
    return out;
  }, cases);
  let named = 0;
  cases.forEach((c, n) => {
    const r = zeb_convert(c.name, c.text, c.sides);
    assert.ok(r.dump, `${c.name} converts`);
    const want = unzeb_json(r.dump, c.singles, c.singles && c.sides[c.singles], r.dump_name)[0];
    assert.deepEqual(results[n], want, c.name);
    named += want.keys.filter((k) => k.single.name !== undefined).length;
  });
  assert.ok(named > 50, `${named} keys with a single's name`);
});
