// The key's panel, used with the pointer and the keyboard: a key's record shown in its
// controls, with the lines its other values carry over from; each change one edit of the
// text in the record's own form, checked by converting the text with the built zeb and
// reading both dumps with unzeb -j (only the chosen key's setting differs, by the value
// chosen), every other line kept byte for byte, and Ctrl+Z giving the text back.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import axe from 'axe-core';
import { open_browser, open_page, converted, conversions, zeb_convert, unzeb_json, example, example_sides } from './harness.mjs';
import { editor_text, readme_picture } from './page_helpers.mjs';

let b;
before(async () => { b = await open_browser(); });
after(async () => { await b.close(); });

// A kit without a singles file, whose second record's pitch takes its octave from the
// first's: a pitch of C1 in another octave would move D1's pitch too.
const octaves_kit = `name = "Octaves"; MIDI-channel = 1; patchnum = 1; output = 1;
keys:
C1  1  B2  0  100  A;
{ key = D1; single = 2; pitch = D; }  // D takes the octave of B2
`;

// unzeb -j's document of a kit text, with the example's side files.
function kit_json(text) {
  const zeb = zeb_convert('disco.kit', text, example_sides);
  assert.ok(zeb.dump, zeb.stdout.toString());
  return unzeb_json(zeb.dump, 'drums.dat', example.singles)[0];
}

const plain = (v) => (v !== null && typeof v === 'object' ? v.number : v);
const panel = (page, what) => page.$eval(what, (e) => e.textContent);
const control = (field) => `#key-fields [data-field="${field}"]`;

async function set_text(page, text) {
  const count = await conversions(page);
  await page.evaluate((t) => { const v = window.zeb_page.view(); v.dispatch({ changes: { from: 0, to: v.state.doc.length, insert: t } }); }, text);
  await converted(page, count + 1);
}

async function choose_key(page, number) {
  await page.click(`#keyboard rect[data-number="${number}"]`);
  await page.waitForFunction((n) => document.querySelector('#key-panel-state').textContent.includes(`(${n})`), {}, number);
}

// A change made as a user makes it: a select stepped with the arrow key once, a number
// typed over the old one (Ctrl+A first) and Enter.
async function change(page, field, how) {
  const count = await conversions(page);
  if (how.step) {
    await page.focus(control(field));
    await page.keyboard.press(how.step);
  } else {
    await page.click(control(field));
    await page.keyboard.down('Control');
    await page.keyboard.press('a');
    await page.keyboard.up('Control');
    await page.keyboard.type(how.type);
    await page.keyboard.press('Enter');
  }
  if (how.refused)
    await page.waitForFunction(() => document.querySelector('#key-panel-told').textContent.startsWith('No edit'));
  else
    await converted(page, count + 1);
}

const edits = [
  { why: 'a braced record\'s value replaced', key: 49, field: 'channel', how: { step: 'ArrowDown' }, record: 39,
    line: '{ key = C#2; single = "Crash 1"; pitch = C3; tune = 0; level = 85; channel = E; }', touched: [] },
  { why: 'a field the braced record does not write, added', key: 44, field: 'tune', how: { type: '5' }, want: 5, record: 27,
    line: '{ key = G#1; single = B2; tune = 5; }                                      // pedal hi-hat', touched: [28],
    told: 'Also wrote tune = 0 into the record on line 28 so that its key keeps it.' },
  { why: 'a field record\'s value replaced, a longer one taking the spaces after it', key: 37, field: 'level', how: { type: '100' }, want: 100,
    record: 20, line: 'C#1  "Side Stick"  .    0    100  A;', touched: [] },
  { why: 'a field record\'s single replaced by its name, the columns kept', key: 38, field: 'single', how: { step: 'ArrowUp' }, record: 21,
    line: 'D1   "Kick 4"      .    0    100  A;', touched: [] },
  { why: 'a "." replaced by the value, the records that followed it keeping the old one', key: 37, field: 'pitch', how: { step: 'ArrowDown' }, record: 20,
    line: 'C#1  "Side Stick"  C#3  0    80   A;', touched: [21, 22, 23, 26, 27, 28],
    told: 'Also wrote pitch = C3 into the records on lines 21, 22, 23, 26, 27, 28 so that their keys keep it.' },
  { why: 'the value that later "." rows and braced records carry over, written into them', key: 36, field: 'pitch', how: { step: 'ArrowDown' },
    record: 19, line: 'C1   "Kick 1"      C#3  0    100  A;    // bass drum, centre', touched: [20, 21, 22, 23, 26, 27, 28],
    told: 'Also wrote pitch = C3 into the records on lines 20, 21, 22, 23, 26, 27, 28 so that their keys keep it.' },
  { why: 'a braced record\'s value that the next braced record carries over', key: 42, field: 'level', how: { type: '64' }, want: 64, record: 26,
    line: '{ key = F#1; single = B1; tune = 0; level = 64; channel = +3; }  // closed hi-hat, right', touched: [27],
    told: 'Also wrote level = 70 into the record on line 27 so that its key keeps it.' },
  { why: 'a pitch in another octave, the next note without octave written with its own', text: octaves_kit, key: 36, field: 'pitch',
    how: { step: 'ArrowDown' }, record: 3, line: 'C1  1  C3  0  100  A;', touched: [4],
    told: 'Also wrote pitch = D2 into the record on line 4 so that its key keeps it.' },
  { why: 'without a singles file, the single as a number', text: octaves_kit, key: 36, field: 'single', how: { type: '17' }, want: 17, record: 3,
    line: 'C1  17 B2  0  100  A;', touched: [] },
];

test('each change of the key\'s panel is one edit of its record, in its form, that changes that key\'s setting alone; Ctrl+Z undoes it', async () => {
  const { page, errors } = await open_page(b.browser);
  try {
    for (const e of edits) {
      const text = e.text ?? example.kit;
      if (await editor_text(page) !== text)
        await set_text(page, text);
      const before = kit_json(text);
      await choose_key(page, e.key);
      const was = await page.$eval(control(e.field), (c) => c.value);
      await change(page, e.field, e.how);
      const chosen = await page.$eval(control(e.field), (c) => c.value);
      assert.notEqual(chosen, was, e.why);
      const want = e.want ?? (e.field === 'channel' ? chosen : Number(chosen));

      const edited = await editor_text(page);
      const old_lines = text.split('\n');
      const new_lines = edited.split('\n');
      assert.equal(new_lines.length, old_lines.length, e.why);
      assert.equal(new_lines[e.record - 1], e.line, e.why);
      const changed = new_lines.map((l, n) => (l !== old_lines[n] ? n + 1 : 0)).filter((n) => n && n !== e.record);
      assert.deepEqual(changed, e.touched, e.why);
      const told = await panel(page, '#key-panel-told');
      assert.ok(told.startsWith(`Set ${e.field} of key `), told);
      assert.ok(told.endsWith(e.told ?? `line ${e.record}.`), `${e.why}: ${told}`);

      // The dump of the saved text: only this key's setting differs, by the value chosen.
      const after = kit_json(edited);
      const key = after.keys.find((k) => k.key.number === e.key);
      assert.equal(plain(key[e.field]), want, e.why);
      const expected = structuredClone(before);
      expected.keys.find((k) => k.key.number === e.key)[e.field] = key[e.field];
      assert.deepEqual(after, expected, e.why);
      // The panel shows the new value from the new dump.
      assert.equal(await page.$eval(control(e.field), (c) => c.value), String(want), e.why);

      await page.evaluate(() => window.zeb_page.view().focus());
      const count = await conversions(page);
      await page.keyboard.down('Control');
      await page.keyboard.press('z');
      await page.keyboard.up('Control');
      assert.equal(await editor_text(page), text, `${e.why}: one undo step`);
      await converted(page, count + 1);
    }
    assert.deepEqual(errors, []);
  } finally {
    await page.close();
  }
});

test('the panel shows where values carry over from, a key without a record, refusals, and the last good values while the text has an error', async () => {
  const { page, errors } = await open_page(b.browser);
  try {
    // G#1's braced record writes its single; tune, level and channel carry over from F#1's record on line 26.
    await choose_key(page, 44);
    const carried = await page.$$eval('#key-fields .key-carried', (spans) => Object.fromEntries(spans.map((s) => [s.id, s.textContent])));
    assert.deepEqual(carried, {
      'key-single-carried': '', 'key-pitch-carried': 'carried over from line 19', 'key-tune-carried': 'carried over from line 26',
      'key-level-carried': 'carried over from line 26', 'key-channel-carried': 'carried over from line 26',
    });
    const values = await page.$$eval('#key-fields [data-field]', (cs) => Object.fromEntries(cs.map((c) => [c.dataset.field, c.value])));
    const hat = kit_json(example.kit).keys.find((k) => k.key.number === 44);
    assert.deepEqual(values, Object.fromEntries(['single', 'pitch', 'tune', 'level', 'channel'].map((f) => [f, String(plain(hat[f]))])));
    // Each channel is offered with its destination in the output patch.
    const outputs = zeb_convert('disco.kit', example.kit, example_sides).log.run.outputs;
    assert.deepEqual(await page.$$eval(`${control('channel')} option`, (os) => os.map((o) => o.textContent)),
      Object.entries(outputs).map(([l, d]) => `${l}: ${d}`));

    // zeb refuses a tune out of its bounds: no edit, and the panel says why.
    await change(page, 'tune', { type: '99', refused: true });
    assert.equal(await editor_text(page), example.kit);
    assert.match(await panel(page, '#key-panel-told'), /^No edit: zeb would not take it: .+/);
    assert.equal(await page.$eval(control('tune'), (c) => c.value), String(hat.tune));

    // A key no record assigns has no values to change.
    await choose_key(page, 63);
    assert.equal(await panel(page, '#key-panel-state'), 'Key D#3 (63) has no record: the kit does not assign it.');
    assert.equal(await page.$eval('#key-fields', (e) => e.hidden), true);
    assert.ok(await page.$('#key-panel #key-actions'));

    // An error in the text: the last good values stay, disabled, and the panel says why.
    await choose_key(page, 36);
    await set_text(page, example.kit.replace('volume = 90;', 'volume = 900;'));
    assert.match(await panel(page, '#key-panel-state'), /the text has an error now/);
    assert.deepEqual(await page.$$eval('#key-fields [data-field]', (cs) => cs.map((c) => c.disabled)), [true, true, true, true, true]);
    assert.equal(await page.$eval(control('level'), (c) => c.value), '100');
    assert.deepEqual(errors, []);
  } finally {
    await page.close();
  }
});

test('the panel at 420 px and in dark mode: every control labelled, nothing outside its landmark; and the README\'s picture', async () => {
  const dark = await open_browser({ scheme: 'dark' });
  try {
    const { page } = await open_page(dark.browser, { width: 420, height: 800 });
    await choose_key(page, 44);
    const labels = await page.$$eval('#key-fields [data-field]', (cs) => cs.map((c) => c.labels.length));
    assert.deepEqual(labels, [1, 1, 1, 1, 1]);
    const fits = await page.$eval('#key-panel', (p) => p.scrollWidth <= p.clientWidth);
    assert.ok(fits, 'the panel fits 420 px without scrolling sideways');
    await page.evaluate(axe.source);
    const violations = await page.evaluate(async () => (await window.axe.run(document.querySelector('#kit-pane'),
      { runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'] } })).violations.map((v) => v.id));
    assert.deepEqual(violations, []);
    await page.close();
  } finally {
    await dark.close();
  }
  const { page } = await open_page(b.browser, { width: 1280, height: 800 });
  await choose_key(page, 44);
  await readme_picture(page, 'zeb-panels.png', await page.$('#kit-pane'));
  await page.close();
});
