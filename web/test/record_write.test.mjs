// A key's values written into its records the one way, whichever control writes them:
// the key's panel and Assign both keep a field record's columns when they write into it,
// and write a single by number where its name could stand for another single too. Each
// edit's text is converted with the built zeb, and only the intended key may differ.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { open_browser, open_page, converted, conversions, zeb_convert, unzeb_json, example } from './harness.mjs';
import { editor_text, open_files } from './page_helpers.mjs';

let b;
before(async () => { b = await open_browser(); });
after(async () => { await b.close(); });

// Two singles share the name "Kick"; zeb reads that name as the first of them.
const shared = 'Kick\nSnare\nKick\nClap\n';
const sides_of = (singles) => ({ 'output01.dat': example.output, 'mine.dat': singles });
const HEADER = 'name = "T"; MIDI-channel = 1; patchnum = 1; output = 1; singles = "mine";\nkeys:\n';

// unzeb -j's keys of the dump zeb makes of a kit text, by number.
function keys_of(text, singles) {
  const zeb = zeb_convert('k.kit', text, sides_of(singles));
  assert.ok(zeb.dump, zeb.stdout.toString());
  return new Map(unzeb_json(zeb.dump, 'mine.dat', singles)[0].keys.map((k) => [k.key.number, k]));
}

async function page_with(text, singles) {
  const { page, errors } = await open_page(b.browser);
  await open_files(page, { 'k.kit': text, ...sides_of(singles) });
  assert.equal(await editor_text(page), text);
  return { page, errors };
}

async function choose(page, number) {
  await page.click(`#keyboard rect[data-number="${number}"]`);
  await page.waitForFunction((n) => document.querySelector('#key-panel-state').textContent.includes(`(${n})`), {}, number);
}

test('the panel writes a single by number where two singles share its name, by name where one alone has it', async () => {
  const text = HEADER + '{ key = C1; single = 2; }\n{ key = D1; single = 2; }\n';
  const cases = [
    { why: 'a name two singles share', key: 36, single: '1', line: '{ key = C1; single = 1; }' },
    { why: 'the second of the two, which its name would not reach', key: 36, single: '3', line: '{ key = C1; single = 3; }' },
    { why: 'a name one single has alone', key: 38, single: '4', line: '{ key = D1; single = "Clap"; }' },
  ];
  for (const c of cases) {
    const { page, errors } = await page_with(text, shared);
    await choose(page, c.key);
    const count = await conversions(page);
    await page.select('#key-fields [data-field="single"]', c.single);
    await converted(page, count + 1);
    const edited = await editor_text(page);
    assert.equal(edited.split('\n').find((l) => l.includes(`key = ${c.key === 36 ? 'C1' : 'D1'}`)), c.line, c.why);
    const before = keys_of(text, shared);
    const now = keys_of(edited, shared);
    assert.equal(now.get(c.key).single.number, Number(c.single), c.why);
    now.delete(c.key);
    before.delete(c.key);
    assert.deepEqual([...now], [...before], c.why);
    assert.deepEqual(errors, []);
    await page.close();
  }
});

test('Assign keeps a later field record\'s key, whose note follows the octave of the record before, in the record\'s columns', async () => {
  // "A" without octave follows B1's: A1. A record for C2 between them would make it A2.
  const text = HEADER + 'B1   "Snare"  C3   0    100  A;\nA    "Clap"   .    0    90   B;\n';
  const { page, errors } = await page_with(text, shared);
  await page.click('#keyboard rect[data-number="48"]');
  const count = await conversions(page);
  await page.click('#key-actions [data-action="assign"]');
  await converted(page, count + 1);
  const edited = await editor_text(page);
  assert.equal(edited, HEADER + 'B1   "Snare"  C3   0    100  A;\nC2   .        .    .    .    .;\nA1   "Clap"   .    0    90   B;\n');
  const before = keys_of(text, shared);
  const now = keys_of(edited, shared);
  assert.ok(!before.has(48) && now.has(48));
  now.delete(48);
  assert.deepEqual([...now], [...before]);
  assert.deepEqual(errors, []);
  await page.close();
});
