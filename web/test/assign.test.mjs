// Assign and Unassign on the chosen key, with real clicks: each makes one edit of the
// kit's text (Ctrl+Z takes it back byte for byte), whose text the built zeb converts to a
// dump where only that key is added or gone; where more would change, the text stays as
// it is and the page says which keys and why.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  open_browser, open_page, converted, conversions, zeb_convert, unzeb_json, example, example_sides, work_dir,
} from './harness.mjs';
import { editor_text, open_files, downloaded } from './page_helpers.mjs';

let b;
before(async () => { b = await open_browser(); });
after(async () => { await b.close(); });

const HEADER = 'name = "T"; MIDI-channel = 1; patchnum = 1; output = 1; singles = "drums";\nkeys:\n';

// unzeb -j's reading of the dump zeb makes of a kit text, with the example's side files.
function read_back(text) {
  const zeb = zeb_convert('k.kit', text, example_sides);
  assert.ok(zeb.dump, text);
  const { file, keys, ...header } = unzeb_json(zeb.dump, 'drums.dat', example.singles)[0];
  return { header, keys: new Map(keys.map((k) => [k.key.number, k])) };
}

// The text's dumps before and after differ only in that key, there in one of them only.
function only_key_differs(before_text, after_text, number, why) {
  const before = read_back(before_text);
  const after = read_back(after_text);
  assert.deepEqual(after.header, before.header, why);
  assert.equal(before.keys.has(number), !after.keys.has(number), why);
  before.keys.delete(number);
  after.keys.delete(number);
  assert.deepEqual([...after.keys], [...before.keys], why);
}

// A page showing the kit text (the example as the page opens, else opened as k.kit).
async function page_with(text) {
  const { page, errors } = await open_page(b.browser);
  if (text !== example.kit)
    await open_files(page, { 'k.kit': text });
  assert.equal(await editor_text(page), text);
  return { page, errors };
}

async function choose(page, number) {
  await page.click(`#keyboard rect[data-number="${number}"]`);
}

const status = (page) => page.$eval('#key-actions [role=status]', (e) => e.textContent);
const visible = (page) => page.$$eval('#key-actions button', (bs) => bs.filter((x) => !x.hidden).map((x) => x.dataset.action));
const cursor_line = (page) => page.evaluate(() => { const s = window.zeb_page.view().state; return s.doc.lineAt(s.selection.main.head).number; });

// Presses the button and waits for the conversion of the text it gives.
async function press(page, action) {
  const count = await conversions(page);
  await page.click(`#key-actions [data-action="${action}"]`);
  await converted(page, count + 1);
}

async function undo(page) {
  await page.evaluate(() => window.zeb_page.view().focus());
  await page.keyboard.down('Control');
  await page.keyboard.press('z');
  await page.keyboard.up('Control');
}

const lines_of = (text) => text.split('\n');
const with_line = (text, at, line) => { const l = lines_of(text); l.splice(at - 1, 0, line); return l.join('\n'); };
const without_line = (text, at) => { const l = lines_of(text); l.splice(at - 1, 1); return l.join('\n'); };

test('Assign adds a record in the form of the records around it, after the key below, and only that key comes into the dump', async () => {
  const cases = [
    { why: 'braced, after the braced record of the key below', text: example.kit, key: 52,
      want: with_line(example.kit, 41, '{ key = E2; }') },
    { why: 'six fields in the columns of the record below, a "." for each value carried over', text: example.kit, key: 59,
      want: with_line(example.kit, 47, 'B2   .             .    .    .    .;') },
    { why: 'before the first record, which then gives every value of the key above', text: example.kit, key: 21,
      want: with_line(example.kit, 19, 'A-1  "Kick 1"      C3   0    100  A;') },
    { why: 'the first record of a kit with none, after keys:', text: HEADER, key: 60,
      want: HEADER.replace('keys:\n', 'keys:\n{ key = C3; single = "Kick 1"; }\n') },
    { why: 'a later key without octave writes the octave it had', text: HEADER + '{ key = B1; single = 1; }\n{ key = A; single = 2; }\n', key: 48,
      want: HEADER + '{ key = B1; single = 1; }\n{ key = C2; }\n{ key = A1; single = 2; }\n' },
  ];
  for (const c of cases) {
    const { page, errors } = await page_with(c.text);
    await choose(page, c.key);
    assert.deepEqual(await visible(page), ['assign'], c.why);
    await press(page, 'assign');
    const text = await editor_text(page);
    assert.equal(text, c.want, c.why);
    only_key_differs(c.text, text, c.key, c.why);
    const line = lines_of(c.want).findIndex((l, i) => l !== lines_of(c.text)[i]) + 1;
    assert.equal(await cursor_line(page), line, c.why);
    assert.match(await status(page), new RegExp(`^Assigned .*line ${line}`), c.why);
    assert.deepEqual(await visible(page), ['unassign'], c.why);
    await undo(page);
    assert.equal(await editor_text(page), c.text, c.why);
    assert.deepEqual(errors, []);
    await page.close();
  }
});

test('a key assigned then gets its single by typing into its record; the saved kit converts to the dump with that key alone added', async () => {
  const downloads = work_dir();
  const { page } = await open_page(b.browser, { download_dir: downloads.dir });
  try {
    await choose(page, 52);
    await press(page, 'assign');
    // The cursor stands at the record's start: on to its "}", where the single goes.
    const count = await conversions(page);
    await page.evaluate(() => window.zeb_page.view().focus());
    await page.keyboard.press('End');
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.type('single = 22; ');
    await converted(page, count + 1);
    await page.click('#save-text');
    const saved = (await downloaded(downloads.dir, 'disco.kit')).toString('utf8');
    assert.equal(saved, with_line(example.kit, 41, '{ key = E2; single = 22; }'));
    only_key_differs(example.kit, saved, 52, 'E2 with its single');
    assert.equal(read_back(saved).keys.get(52).single.number, 22);
  } finally {
    await page.close();
    downloads.done();
  }
});

test('Unassign takes out the record of a key nobody depends on, with its line where it stands alone, and only that key goes', async () => {
  const shared = HEADER + 'C1 1 C3 0 100 A; D1 2 C3 0 90 B;   // two on a line\n';
  const cases = [
    { why: 'a braced record and the comment after it on its line', text: example.kit, key: 53, want: without_line(example.kit, 41) },
    { why: 'a record among others that carry nothing from it', text: example.kit, key: 62, want: without_line(example.kit, 50) },
    { why: 'the first record, whose "." pitches keep the same value', text: example.kit, key: 36, want: without_line(example.kit, 19) },
    { why: 'a record on a line with another, whose comment stays', text: shared, key: 38,
      want: HEADER + 'C1 1 C3 0 100 A;   // two on a line\n' },
  ];
  for (const c of cases) {
    const { page, errors } = await page_with(c.text);
    await choose(page, c.key);
    assert.deepEqual(await visible(page), ['unassign'], c.why);
    await press(page, 'unassign');
    const text = await editor_text(page);
    assert.equal(text, c.want, c.why);
    only_key_differs(c.text, text, c.key, c.why);
    assert.match(await status(page), /^Unassigned /, c.why);
    await undo(page);
    assert.equal(await editor_text(page), c.text, c.why);
    assert.deepEqual(errors, []);
    await page.close();
  }
});

test('Unassign of a key whose record others depend on makes no edit and names them, with the lines and what they take from it', async () => {
  const cases = [
    { why: 'records that carry its values over', key: 49,
      told: 'C#2 stays assigned: D#2 and F2 carry its pitch, tune and level over (lines 40, 41); G#2 and A2 carry its pitch and tune over (lines 42, 43); A#2 carries its pitch over (line 46): set them first, or unassign them.' },
    { why: 'a record without a key that would take its place', key: 57,
      told: 'A2 stays assigned: A#2 would go to another key (line 46): set it first, or unassign it.' },
  ];
  const { page } = await page_with(example.kit);
  for (const c of cases) {
    await choose(page, c.key);
    const count = await conversions(page);
    await page.click('#key-actions [data-action="unassign"]');
    await page.waitForFunction(() => document.querySelector('#key-actions [role=status]').textContent !== '');
    assert.equal(await status(page), c.told, c.why);
    assert.equal(await editor_text(page), example.kit, c.why);
    assert.equal(await conversions(page), count, c.why);
  }
  // Nothing was edited, so there is nothing to undo.
  await undo(page);
  assert.equal(await editor_text(page), example.kit);
  await page.close();
});
