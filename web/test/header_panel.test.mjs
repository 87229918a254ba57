// The header's panel and the messages' quick fixes, used with real clicks and keys: each
// change is one edit of the kit's text that the built zeb converts to the dump meant,
// every other line kept, and one Ctrl+Z takes it back.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  open_browser, open_page, converted, conversions, zeb_convert, unzeb_json, example, example_sides, lines, source_dir,
} from './harness.mjs';
import { editor_text, open_files, messages } from './page_helpers.mjs';

let b;
before(async () => { b = await open_browser(); });
after(async () => { await b.close(); });

// The example's output patch with its destinations on other channels, so that the keys
// given by a destination follow it to other letters.
const output02 = 'I1\nI2\nI3\n0\n-3\n+3\n-6\n+6\n';
const new_kit = readFileSync(join(source_dir, 'examples/new.kit'), 'utf8');
const drop_line = (text, start) => text.split('\n').filter((l) => !l.startsWith(start)).join('\n');

// The page holding `text` in place of the example (set through the editor as a paste
// would), with the files of `open` opened beside it; waits for its conversion.
async function page_with(text, open) {
  const { page, errors } = await open_page(b.browser);
  if (open)
    await open_files(page, open);
  if (text !== example.kit) {
    const count = await conversions(page);
    await page.evaluate((t) => { const v = window.zeb_page.view(); v.dispatch({ changes: { from: 0, to: v.state.doc.length, insert: t } }); }, text);
    await converted(page, count + 1);
  }
  return { page, errors };
}

async function undo(page) {
  await page.evaluate(() => window.zeb_page.view().focus());
  await page.keyboard.down('Control');
  await page.keyboard.press('z');
  await page.keyboard.up('Control');
}

// Types into a control of the panel as a user does: select what it holds, type, Enter.
async function type_into(page, field, value) {
  const count = await conversions(page);
  await page.click(`#header-panel [data-field="${field}"]`, { clickCount: 3 });
  await page.keyboard.press('End');
  await page.keyboard.down('Shift');
  await page.keyboard.press('Home');
  await page.keyboard.up('Shift');
  await page.keyboard.type(value);
  await page.keyboard.press('Enter');
  return count;
}

const json_of = (text, sides) => {
  const zeb = zeb_convert('disco.kit', text, sides);
  assert.equal(zeb.status, 0, lines(zeb.stdout).join('\n'));
  return unzeb_json(zeb.dump, 'drums.dat', sides['drums.dat'])[0];
};

// What differs between two of unzeb -j's documents: the header's fields, and for each key
// number the fields of its key that differ.
function kit_differences(before, after) {
  const header = Object.keys({ ...before, ...after }).filter((k) => k !== 'keys' && JSON.stringify(before[k]) !== JSON.stringify(after[k]));
  const by_number = (kit) => new Map(kit.keys.map((k) => [k.key.number, k]));
  const [x, y] = [by_number(before), by_number(after)];
  const keys = {};
  for (const n of new Set([...x.keys(), ...y.keys()])) {
    const fields = Object.keys({ ...x.get(n), ...y.get(n) }).filter((f) => JSON.stringify((x.get(n) || {})[f]) !== JSON.stringify((y.get(n) || {})[f]));
    if (fields.length)
      keys[n] = fields;
  }
  return { header, keys };
}

// The lines of `after` that `before` does not have, and those of `before` gone, in order.
function changed_lines(before, after) {
  const a = before.split('\n');
  const z = after.split('\n');
  let head = 0;
  while (head < a.length && head < z.length && a[head] === z[head])
    head++;
  let tail = 0;
  while (tail < a.length - head && tail < z.length - head && a[a.length - 1 - tail] === z[z.length - 1 - tail])
    tail++;
  return { gone: a.slice(head, a.length - tail), added: z.slice(head, z.length - tail) };
}

test('each header field set from the panel: its value replaced where it stands, or its statement added; only that field of the dump differs; Ctrl+Z restores the text', async () => {
  const no_volume = drop_line(example.kit, 'volume =');
  const cases = [
    { field: 'name', type: 'Funk', key: 'name', value: 'Funk', line: ['name = "Disco 666";      // at most 10 characters', 'name = "Funk";      // at most 10 characters'] },
    { field: 'MIDI-channel', type: '3', key: 'MIDI-channel', value: 3 },
    { field: 'patchnum', type: '4', key: 'patchnum', value: 4 },
    { field: 'use-card', choose: true, key: 'memory', value: 'card' },
    { field: 'volume', why: 'volume absent: its statement added', text: no_volume, type: '70', key: 'volume', value: 70, added: 'volume = 70;' },
    { field: 'volume', type: '55', key: 'volume', value: 55 },
    { field: 'output', why: 'another output patch: the keys given by a destination follow its file', type: '2', key: 'output', value: 2,
      open: { 'output02.dat': output02 }, keys_follow: true },
  ];
  for (const c of cases) {
    const why = c.why || c.field;
    const text = c.text || example.kit;
    const sides = c.open ? { ...example_sides, ...c.open } : example_sides;
    const { page, errors } = await page_with(text, c.open);
    let count;
    if (c.choose) {
      count = await conversions(page);
      await page.focus(`#header-panel [data-field="${c.field}"]`);
      await page.keyboard.press('ArrowDown');
    } else {
      count = await type_into(page, c.field, c.type);
    }
    await converted(page, count + 1);
    const edited = await editor_text(page);
    const before = json_of(text, sides);
    const after = json_of(edited, sides);
    assert.equal(after[c.key], c.value, why);
    const differ = kit_differences(before, after);
    assert.deepEqual(differ.header, [c.key], why);
    if (c.keys_follow) {
      assert.ok(Object.keys(differ.keys).length > 0, why);
      assert.ok(Object.values(differ.keys).every((f) => f.length === 1 && f[0] === 'channel'), why);
    } else {
      assert.deepEqual(differ.keys, {}, why);
    }
    const { gone, added } = changed_lines(text, edited);
    if (c.added) {
      assert.deepEqual([gone, added], [[], [c.added]], why);
    } else {
      assert.equal(gone.length, 1, why);
      assert.equal(added.length, 1, why);
      assert.ok(gone[0].startsWith(c.field + ' = ') && added[0].startsWith(c.field + ' = '), why);
      if (c.line)
        assert.deepEqual([gone[0], added[0]], c.line, why);
    }
    await undo(page);
    assert.equal(await editor_text(page), text, why);
    assert.deepEqual(errors, []);
    await page.close();
  }
});

test('the panel refuses a value zeb would not take as it stands, saying what zeb says, and puts right a value zeb refuses in the text', async () => {
  const { page } = await page_with(example.kit);
  await type_into(page, 'name', 'Disco Inferno');
  await page.waitForFunction(() => document.querySelector('#header-status').textContent.includes('not changed'));
  assert.equal(await editor_text(page), example.kit);
  assert.match(await page.$eval('#header-status', (e) => e.textContent), /kit name cut to 10 characters/);
  await page.close();

  // Volume 120 is an error of the text: the panel shows it, marked, and 100 mends it.
  const wrong = example.kit.replace('volume = 90;', 'volume = 120;');
  const { page: p } = await page_with(wrong);
  assert.equal(await p.$eval('#header-volume', (e) => [e.value, e.getAttribute('aria-invalid')].join()), '120,true');
  const count = await type_into(p, 'volume', '100');
  await converted(p, count + 1);
  const edited = await editor_text(p);
  assert.equal(edited, example.kit.replace('volume = 90;', 'volume = 100;'));
  assert.equal(json_of(edited, example_sides).volume, 100);
  assert.equal(await p.$eval('#header-volume', (e) => e.getAttribute('aria-invalid')), 'false');
  await p.close();
});

// The text after the mark of `text` in the editor shows its lint tooltip and its first
// action named `name` is clicked.
async function click_lint_action(page, covers, name) {
  const at = await page.evaluate((covers) => {
    const v = window.zeb_page.view();
    const pos = v.state.doc.toString().indexOf(covers) + 1;
    v.dispatch({ effects: [], scrollIntoView: true, selection: { anchor: pos } });
    const c = v.coordsAtPos(pos);
    return { x: c.left + 2, y: (c.top + c.bottom) / 2 };
  }, covers);
  await page.mouse.move(at.x - 30, at.y - 30);
  await page.mouse.move(at.x, at.y, { steps: 4 });
  const action = await page.waitForFunction((name) => [...document.querySelectorAll('.cm-tooltip-lint .cm-diagnosticAction')]
    .find((a) => a.textContent === name), { timeout: 10000 }, name);
  await action.click();
}

test('quick fixes: each kind of fault fixed by a click, after which zeb no longer gives that message; one undo step each', async () => {
  const cases = [
    { why: 'an unknown single name: the closest name of the singles file, case first', text: example.kit.replace('"Kick 1"', '"kick 1"'),
      message: 'error: unknown single name: "kick 1".', fix: 'Use "Kick 1"', result: example.kit },
    { why: 'the same, through the editor\'s lint action', text: example.kit.replace('"Kick 1"', '"Kik 1"'), lint: '"Kik 1"',
      message: 'error: unknown single name: "Kik 1".', fix: 'Use "Kick 1"', result: example.kit },
    { why: 'a missing name', text: drop_line(example.kit, 'name ='), message: 'error: kit needs a name.', fix: 'Add name = "disco";' },
    { why: 'a missing output patch: the first whose file is open', text: drop_line(new_kit, 'output ='),
      message: 'error: kit needs an output patch.', fix: 'Add output = 1;' },
    { why: 'a missing MIDI channel', text: drop_line(example.kit, 'MIDI-channel ='), message: 'error: kit needs a MIDI channel.', fix: 'Add MIDI-channel = 1;' },
    { why: 'a missing patch number: the first patch', text: drop_line(example.kit, 'patchnum ='), message: 'error: kit needs a patch number.', fix: 'Add patchnum = 1;' },
    { why: 'an output patch whose file is missing: its statement marked, the open ones offered', text: example.kit.replace('output = 1;', 'output = 7;'),
      message: 'warning: can\'t open output-patch file.', mark: { covers: '7', line: 10 }, fix: 'Use output = 1;', result: example.kit },
    { why: 'a destination the output patch lacks: its letters offered', text: example.kit.replace('channel = +3;', 'channel = +5;'),
      message: 'error: destination not in output patch: "+5".', fix: 'Use channel C (+3)', result: example.kit.replace('channel = +3;', 'channel = C;') },
  ];
  for (const c of cases) {
    const { page, errors } = await page_with(c.text);
    assert.ok((await messages(page)).includes(c.message), c.why);
    if (c.mark) {
      const marked = await page.evaluate(() => window.zeb_page.marked());
      assert.ok(marked.some((m) => m.text === c.message && m.covers === c.mark.covers && m.line === c.mark.line), `${c.why}: ${JSON.stringify(marked)}`);
    }
    const count = await conversions(page);
    if (c.lint) {
      await click_lint_action(page, c.lint, c.fix);
    } else {
      const buttons = await page.$$eval('#messages li', (items, m) => items.filter((li) => li.textContent.startsWith(m))
        .flatMap((li) => [...li.querySelectorAll('.msg-fix')].map((f) => f.textContent)), c.message);
      assert.ok(buttons.includes(c.fix), `${c.why}: ${buttons}`);
      const button = await page.waitForFunction((m, fix) => [...document.querySelectorAll('#messages li')].filter((li) => li.textContent.startsWith(m))
        .flatMap((li) => [...li.querySelectorAll('.msg-fix')]).find((f) => f.textContent === fix), {}, c.message, c.fix);
      await button.click();
    }
    await converted(page, count + 1).catch(async (e) => {
      throw new Error(`${c.why}: ${await page.$eval('#fix-status', (s) => s.textContent)} (${e.message})`);
    });
    const fixed = await editor_text(page);
    const zeb = zeb_convert('disco.kit', fixed, example_sides);
    assert.ok(!lines(zeb.stdout).includes(c.message), `${c.why}: ${lines(zeb.stdout)}`);
    assert.equal(zeb.status, 0, `${c.why}: ${lines(zeb.stdout)}`);
    assert.ok(!(await messages(page)).includes(c.message), c.why);
    if (c.result)
      assert.equal(fixed, c.result, c.why);
    await undo(page);
    assert.equal(await editor_text(page), c.text, c.why);
    assert.deepEqual(errors, []);
    await page.close();
  }
});
