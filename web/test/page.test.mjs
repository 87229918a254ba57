// The page as a user meets it: loaded from disk with no network, typed into, saved
// from, sending and receiving through a stand-in for the browser's MIDI access, and
// reloaded. What it shows is compared with what the built zeb and unzeb print.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { createServer } from 'node:http';
import {
  open_browser, open_page, converted, conversions, zeb_convert, unzeb_read, unzeb_json,
  example, example_sides, lines, work_dir, page_file, marks_of,
} from './harness.mjs';
import { answer_dialogs, messages, tab_names, editor_text, wait_for_messages, midi_stand_in, downloaded, readme_picture, stored_tabs } from './page_helpers.mjs';

let b;
const want = zeb_convert('disco.kit', example.kit, example_sides);
const want_json = unzeb_json(want.dump, 'drums.dat', example.singles)[0];

// Light, as the README's picture is.
before(async () => { b = await open_browser({ scheme: 'light' }); });
after(async () => { await b.close(); });

const by_line = (marks) => [...marks].sort((x, y) => x.line - y.line);
// The marks of the tab shown, and the lines the lint gutter marks, by severity.
async function marks_shown(page) {
  const marks = await page.evaluate(() => window.zeb_page.marks());
  const gutter = await page.$$eval('.cm-gutter-lint .cm-gutterElement', (els) => els.filter((e) => e.querySelector('.cm-lint-marker'))
    .map((e) => ({ top: e.getBoundingClientRect().top, severity: e.querySelector('.cm-lint-marker-error') ? 'error' : 'warning' })));
  const numbers = await page.$$eval('.cm-lineNumbers .cm-gutterElement', (els) => els.map((e) => ({ top: e.getBoundingClientRect().top, line: Number(e.textContent) })));
  const gutter_lines = gutter.map((g) => ({ line: numbers.find((n) => Math.abs(n.top - g.top) < 2)?.line, severity: g.severity }));
  return { marks: by_line(marks), gutter: gutter_lines.sort((x, y) => x.line - y.line) };
}
// What the lint gutter should show for those marks: a line's worst severity, once.
function gutter_of(marks) {
  const worst = new Map();
  for (const m of marks)
    worst.set(m.line, worst.get(m.line) === 'error' ? 'error' : m.severity);
  return [...worst].map(([line, severity]) => ({ line, severity })).sort((x, y) => x.line - y.line);
}
const cursor = (page) => page.evaluate(() => {
  const s = window.zeb_page.view().state;
  const line = s.doc.lineAt(s.selection.main.head);
  return { line: line.number, column: s.selection.main.head - line.from + 1 };
});

test('the example opens offline, as zeb converts it, on the keyboard that unzeb -j describes', async () => {
  // The programs share one module: a second copy of them would add about 150 KB of
  // WebAssembly, which this bound (the page with its editing panels, and room) catches.
  assert.ok(statSync(page_file).size <= 720000, `${page_file} holds ${statSync(page_file).size} bytes`);
  const { page, blocked, errors } = await open_page(b.browser);
  assert.deepEqual(blocked, [], 'requests other than the page');
  assert.deepEqual(errors, []);
  assert.deepEqual(await tab_names(page), ['disco.kit', 'output01.dat', 'drums.dat']);
  assert.deepEqual(await messages(page), lines(want.stdout));
  assert.equal(await page.$eval('#save-syx', (e) => e.disabled), false);

  const keys = await page.$$eval('#keyboard rect', (rects) => rects.map((r) => ({
    number: Number(r.dataset.number), assigned: r.classList.contains('assigned'),
    channel: r.dataset.channel ?? null, fill: getComputedStyle(r).fill,
  })));
  const colours = await page.evaluate(() => Object.fromEntries('ABCDEFGH'.split('').map((c) => {
    const probe = document.createElement('span');
    probe.style.color = `var(--ch-${c})`;
    document.body.appendChild(probe);
    const rgb = getComputedStyle(probe).color;
    probe.remove();
    return [c, rgb];
  })));
  assert.equal(keys.length, 88);
  keys.sort((x, y) => x.number - y.number);
  assert.deepEqual(keys.map((k) => k.number), Array.from({ length: 88 }, (_, n) => 21 + n));
  assert.equal(new Set(Object.values(colours)).size, 8, 'one colour for each channel');
  const by_number = new Map(want_json.keys.map((k) => [k.key.number, k]));
  assert.equal(keys.filter((k) => k.assigned).length, want_json.keys.length);
  for (const k of keys) {
    const j = by_number.get(k.number);
    assert.equal(k.assigned, !!j, `key ${k.number}`);
    if (j) {
      assert.equal(k.channel, j.channel, `key ${k.number}'s channel`);
      assert.equal(k.fill, colours[j.channel], `key ${k.number}'s colour`);
    }
  }

  // Each key tells its values, as unzeb -j gives them.
  const titles = await page.$$eval('#keyboard rect', (rects) => Object.fromEntries(rects.map((r) => [r.dataset.number, r.querySelector('title').textContent])));
  for (const k of want_json.keys) {
    const title = titles[k.key.number];
    for (const part of [`${k.key.note} (${k.key.number})`, `single ${k.single.bank}`, `(${k.single.number})`,
      `pitch ${k.pitch.note} (${k.pitch.number})`, `tune ${k.tune},`, `level ${k.level},`, `channel ${k.channel}.`])
      assert.ok(title.includes(part), `"${title}" shows ${part}`);
    if (k.single.name !== undefined)
      assert.ok(title.includes(`"${k.single.name}"`), title);
  }

  // Pointing at a key shows its values; the kit's own stand above the keys.
  const hat = want_json.keys.find((k) => k.single.name && k.pitch.note !== k.key.note);
  await page.hover(`#keyboard rect[data-number="${hat.key.number}"]`);
  const details = await page.$eval('#key-details', (e) => e.textContent);
  for (const part of [hat.key.note, hat.single.bank, hat.single.name, hat.pitch.note, String(hat.level), hat.channel])
    assert.ok(details.includes(part), `"${details}" shows ${part}`);
  const info = await page.$$eval('#kit-info dd', (dds) => Object.fromEntries(dds.map((d) => [d.dataset.field, d.textContent])));
  assert.equal(info.Name, want_json.name);
  assert.equal(info.Patch, String(want_json.patchnum));
  assert.equal(info.Memory, want_json.memory);
  assert.equal(info['MIDI channel'], String(want_json['MIDI-channel']));
  assert.equal(info.Volume, String(want_json.volume));
  const legend = await page.$$eval('#legend li', (items) => items.map((li) => li.textContent));
  assert.deepEqual(legend, 'ABCDEFGH'.split('').map((c) => `${c}: ${want.log.run.outputs[c]}`));

  // From the keyboard: End goes to the highest assigned key.
  await page.$eval('#keyboard', (e) => e.focus());
  await page.keyboard.press('End');
  const last = want_json.keys[want_json.keys.length - 1];
  assert.ok((await page.$eval('#key-details', (e) => e.textContent)).includes(`${last.key.note} (${last.key.number})`));
  await page.mouse.move(0, 0);

  await readme_picture(page, 'zeb-page.png');
  await page.close();
});

test('a mistake typed shows zeb\'s message on its line; undoing it clears it and enables saving', async () => {
  const { page } = await open_page(b.browser);
  await page.click('#editor .cm-content');
  await page.keyboard.down('Control');
  await page.keyboard.press('End');
  await page.keyboard.up('Control');
  const typed = 'Q1 A1 . 0 100 A;';
  await page.keyboard.type(typed);
  const text = await editor_text(page);
  assert.equal(text, example.kit + typed);
  const bad = zeb_convert('disco.kit', text, example_sides);
  assert.equal(bad.status, 1);
  await wait_for_messages(page, lines(bad.stdout));
  const error = lines(bad.stdout).find((l) => /^error: line \d+:/.test(l));
  const line = Number(/line (\d+)/.exec(error)[1]);
  assert.equal(line, text.split('\n').length);
  const shown = await marks_shown(page);
  const kit_marks = by_line(marks_of(bad.log, 'disco.kit'));
  assert.ok(kit_marks.some((m) => m.line === line), JSON.stringify(bad.log.messages));
  assert.deepEqual(shown.marks, kit_marks);
  assert.deepEqual(shown.gutter, gutter_of(kit_marks));
  assert.equal(await page.$eval('#save-syx', (e) => e.disabled), true);
  assert.match(await page.$eval('#why', (e) => e.textContent), /status 1/);

  // The message leads to its line.
  await page.click('#editor .cm-content');
  await page.keyboard.down('Control');
  await page.keyboard.press('Home');
  await page.keyboard.up('Control');
  await page.click('#messages .msg-link');
  const cursor_line = await page.evaluate(() => {
    const s = window.zeb_page.view().state;
    return s.doc.lineAt(s.selection.main.head).number;
  });
  assert.equal(cursor_line, line);

  await page.keyboard.down('Control');
  await page.keyboard.press('z');
  await page.keyboard.up('Control');
  await page.keyboard.down('Control');
  await page.keyboard.press('z');
  await page.keyboard.up('Control');
  assert.equal(await editor_text(page), example.kit);
  await wait_for_messages(page, lines(want.stdout));
  assert.deepEqual(await marks_shown(page), { marks: [], gutter: [] });
  assert.equal(await page.$eval('#save-syx', (e) => e.disabled), false);

  // Ctrl+F searches the kit.
  await page.keyboard.down('Control');
  await page.keyboard.press('f');
  await page.keyboard.up('Control');
  await page.waitForSelector('.cm-search input[name=search]');
  await page.keyboard.type('Tom Hi');
  await page.keyboard.press('Enter');
  const found = await page.evaluate(() => {
    const s = window.zeb_page.view().state;
    return s.sliceDoc(s.selection.main.from, s.selection.main.to);
  });
  assert.equal(found, 'Tom Hi');
  await page.close();
});

// What each message about a line of the tab should mark, as the programs give it: the
// bytes column to end_column of its line where it names them, else the whole line.
function covered(log, tab, text) {
  const text_lines = text.split('\n');
  return log.messages.filter((m) => m.line !== undefined && m.file === tab).map((m) => {
    const line = text_lines[m.line - 1];
    const covers = m.column === undefined ? line : Buffer.from(line, 'utf8').subarray(m.column - 1, m.end_column - 1).toString('utf8');
    return { line: m.line, text: m.text, covers };
  }).sort((x, y) => x.line - y.line);
}
const marked = async (page) => by_line((await page.evaluate(() => window.zeb_page.marked())).map(({ line, text, covers }) => ({ line, text, covers })));

test('a bad value typed is marked on that value, its columns counted in bytes; a message without columns marks its line', async () => {
  // A record whose single's name takes more bytes than characters, ahead of its level.
  const record = 'C#4 "Snaré" . 0 100 A;';
  const kit = example.kit + record;
  const singles = example.singles.replace('Silence', 'Snaré');
  const sides = { 'output01.dat': example.output, 'drums.dat': singles };
  assert.equal(zeb_convert('disco.kit', kit, sides).status, 0);
  const tabs = [['disco.kit', kit], ...Object.entries(sides)].map(([name, text]) => ({ name, text, saved: text }));
  const { page } = await open_page(b.browser, { before_load: `localStorage.setItem('zeb-page-tabs', ${JSON.stringify(JSON.stringify({ tabs, active: 0 }))})` });
  await page.click('#editor .cm-content');
  await page.keyboard.down('Control');
  await page.keyboard.press('End');
  await page.keyboard.up('Control');
  // Level 100 becomes 120, with the keys a user presses.
  for (let n = 0; n < ' A;'.length; n++)
    await page.keyboard.press('ArrowLeft');
  await page.keyboard.press('Backspace');
  await page.keyboard.press('Backspace');
  await page.keyboard.type('20');
  let text = await editor_text(page);
  assert.ok(text.endsWith('C#4 "Snaré" . 0 120 A;'), JSON.stringify(text.slice(-30)));
  let bad = zeb_convert('disco.kit', text, sides);
  await wait_for_messages(page, lines(bad.stdout));
  let want_marks = covered(bad.log, 'disco.kit', text);
  assert.deepEqual(want_marks.map((m) => m.covers), ['120'], JSON.stringify(bad.log.messages));
  assert.deepEqual(await marked(page), want_marks);

  // A record with no single: its message names the line alone.
  await page.keyboard.press('End');
  await page.keyboard.press('Enter');
  await page.keyboard.type('E4;');
  text = await editor_text(page);
  bad = zeb_convert('disco.kit', text, sides);
  await wait_for_messages(page, lines(bad.stdout));
  want_marks = covered(bad.log, 'disco.kit', text);
  assert.deepEqual(want_marks.map((m) => m.covers), ['120', 'E4;'], JSON.stringify(bad.log.messages));
  assert.deepEqual(await marked(page), want_marks);
  await page.close();
});

test('the kit is coloured by the fields and the keyboard drawn by the keys the programs tell of', async () => {
  const { page } = await open_page(b.browser);
  const facts = await page.evaluate(() => window.zeb_page.page_facts());
  // Black are the keys the programs name with a sharp, and no others.
  assert.deepEqual(facts.keys.filter((k) => k.black).map((k) => k.number), facts.keys.filter((k) => k.note.includes('#')).map((k) => k.number));
  const black = await page.$$eval('#keyboard rect.black', (rects) => rects.map((r) => Number(r.dataset.number)));
  assert.deepEqual(black.sort((x, y) => x - y), facts.keys.filter((k) => k.black).map((k) => k.number));
  assert.deepEqual(await page.$$eval('#keyboard .key-name', (t) => t.map((e) => e.textContent)),
    facts.keys.filter((k) => !k.black && /^C-?\d/.test(k.note)).map((k) => k.note));
  // The first record's values, each in the colour of its field: key, single, pitch,
  // tune, level, channel.
  await page.waitForFunction(() => document.querySelector('#editor .tok-channel'));
  const tokens = await page.$$eval('#editor .cm-line', (ls) => {
    const line = ls.find((l) => l.textContent.startsWith('C1 '));
    return [...line.querySelectorAll('span')].filter((e) => !e.classList.contains('tok-comment')).map((e) => [e.textContent, e.className]);
  });
  assert.deepEqual(tokens, [['C1', 'tok-note'], ['"Kick 1"', 'tok-string'], ['C3', 'tok-note'], ['0', 'tok-number'], ['100', 'tok-number'], ['A', 'tok-channel']]);
  await page.close();
});

// A kit that gives the same warning on thousands of lines lists and marks the first 100,
// then the one line that says the rest go without a warning: what a key press builds
// stays bounded by the kit, not by how often it repeats a fault.
test('a flood of one warning is listed and marked a hundred times at most', async () => {
  const { page } = await open_page(b.browser);
  const kit = 'name = "k";\nMIDI-channel = 1;\npatchnum = 1;\noutput = 1;\nsingles = "drums";\n' +
    'name = "ABCDEFGHIJKL";\n'.repeat(5000) + 'keys:\nC1 A1 C3 0 100 A;\n';
  await page.evaluate((t) => { const v = window.zeb_page.view(); v.dispatch({ changes: { from: 0, to: v.state.doc.length, insert: t } }); }, kit);
  await page.click('#editor .cm-content');
  await page.keyboard.down('Control');
  await page.keyboard.press('End');
  await page.keyboard.up('Control');
  await page.keyboard.type(' ');
  const want_flood = zeb_convert('disco.kit', kit + ' ', example_sides);
  await wait_for_messages(page, lines(want_flood.stdout));
  const listed = await messages(page);
  assert.equal(listed.filter((l) => l.endsWith(': kit name cut to 10 characters.')).length, 100);
  assert.equal(listed[100], 'warning: line 106: further kit names are cut without a warning.');
  assert.equal(listed.length, 103);  // then the summary and the tagline
  assert.equal(await page.$$eval('#messages li', (items) => items.length), 103);
  const marks = await page.evaluate(() => window.zeb_page.marks());
  assert.equal(marks.length, 101);
  await page.close();
});

test('a mistake in a side file is marked in its own tab', async () => {
  const { page } = await open_page(b.browser);
  await page.click('#tab-1');
  await page.click('#editor .cm-content');
  await page.keyboard.down('Control');
  await page.keyboard.press('Home');
  await page.keyboard.up('Control');
  await page.keyboard.type('x');
  const bad = zeb_convert('disco.kit', example.kit, { ...example_sides, 'output01.dat': 'x' + example.output });
  await wait_for_messages(page, lines(bad.stdout));
  const about_it = lines(bad.stdout).filter((l) => l.includes('output01.dat line 1:'));
  assert.ok(about_it.length > 0, bad.stdout.toString());
  const side_marks = marks_of(bad.log, 'output01.dat');
  assert.deepEqual(side_marks.map((m) => m.text), about_it);
  const shown = await marks_shown(page);
  assert.deepEqual(shown.marks, by_line(side_marks));
  assert.deepEqual(shown.gutter, [{ line: 1, severity: 'error' }]);
  // The kit's own tab shows no mark of the side file's.
  await page.click('#tab-0');
  assert.deepEqual((await marks_shown(page)).marks, by_line(marks_of(bad.log, 'disco.kit')));
  await page.close();
});

async function goto_start(page) {
  await page.click('#editor .cm-content');
  await page.keyboard.down('Control');
  await page.keyboard.press('Home');
  await page.keyboard.up('Control');
}

test('a singles file\'s mistake and an unknown single name are marked on their own tab and line, and lead there', async () => {
  const { page } = await open_page(b.browser);
  // Line 3 of drums.dat made longer than a line may be.
  await page.click('#tab-2');
  await goto_start(page);
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('End');
  const long = 'x'.repeat(1030);
  await page.keyboard.type(long);
  const singles = example.singles.split('\n').map((l, n) => (n === 2 ? l + long : l)).join('\n');
  const bad = zeb_convert('disco.kit', example.kit, { ...example_sides, 'drums.dat': singles });
  await wait_for_messages(page, lines(bad.stdout));
  const singles_marks = marks_of(bad.log, 'drums.dat');
  assert.deepEqual(singles_marks.map((m) => m.line), [3], JSON.stringify(bad.log.messages));
  assert.deepEqual((await marks_shown(page)).marks, singles_marks);
  assert.deepEqual((await marks_shown(page)).gutter, [{ line: 3, severity: 'error' }]);
  await page.click('#tab-0');
  assert.deepEqual((await marks_shown(page)).marks, []);
  // Its message leads to the singles file's tab, on its line.
  await page.click('#messages .msg-link');
  assert.equal(await page.$eval('#tab-2', (t) => t.getAttribute('aria-selected')), 'true');
  assert.equal((await cursor(page)).line, 3);
  await page.keyboard.down('Control');
  await page.keyboard.press('z');
  await page.keyboard.up('Control');
  await wait_for_messages(page, lines(want.stdout));

  // A single's name the singles file lacks: its message names no line, the mark stands
  // on the record's.
  await page.click('#tab-0');
  const record = example.kit.split('\n').findIndex((l) => l.startsWith('D1 ')) + 1;
  await goto_start(page);
  for (let n = 1; n < record; n++)
    await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Home');
  for (let n = 0; n < 'D1   "Snare'.length; n++)
    await page.keyboard.press('ArrowRight');
  await page.keyboard.type('Z');
  const text = await editor_text(page);
  const unknown = zeb_convert('disco.kit', text, example_sides);
  await wait_for_messages(page, lines(unknown.stdout));
  const kit_marks = marks_of(unknown.log, 'disco.kit');
  assert.deepEqual(kit_marks.map((m) => m.line), [record], JSON.stringify(unknown.log.messages));
  assert.match(kit_marks[0].text, /SnareZ/);
  assert.deepEqual((await marks_shown(page)).marks, kit_marks);
  assert.deepEqual((await marks_shown(page)).gutter, [{ line: record, severity: 'error' }]);
  await page.close();
});

test('the legend and the singles come from the files zeb read: output patch 7 from output07.dat', async () => {
  const output07 = 'I3 // A\nI2\nI1\n+6\n-6\n+3\n-3\n0\n';
  const kit = example.kit.replace('output = 1;', 'output = 7;');
  const sides = { 'output01.dat': example.output, 'output07.dat': output07, 'drums.dat': example.singles };
  const seven = zeb_convert('disco.kit', kit, sides);
  assert.ok(seven.dump, seven.stdout.toString());
  // Opened as the page keeps its tabs: the kit and its three side files.
  const tabs = [['disco.kit', kit], ...Object.entries(sides)].map(([name, text]) => ({ name, text, saved: text }));
  const stored = JSON.stringify({ tabs, active: 0 });
  const { page } = await open_page(b.browser, { before_load: `localStorage.setItem('zeb-page-tabs', ${JSON.stringify(stored)})` });
  const legend = await page.$$eval('#legend li', (items) => items.map((li) => li.textContent));
  assert.deepEqual(legend, 'ABCDEFGH'.split('').map((c) => `${c}: ${seven.log.run.outputs[c] ?? '(none)'}`));
  assert.equal(legend[0], 'A: I3');
  // The keys name their singles from the singles file zeb read.
  const want7 = unzeb_json(seven.dump, 'drums.dat', example.singles)[0];
  const titles = await page.$$eval('#keyboard rect', (rects) => Object.fromEntries(rects.map((r) => [r.dataset.number, r.querySelector('title').textContent])));
  const named = want7.keys.filter((k) => k.single.name !== undefined);
  assert.ok(named.length > 5);
  for (const k of named)
    assert.ok(titles[k.key.number].includes(`"${k.single.name}"`), titles[k.key.number]);
  await page.close();
});

test('clicking or stepping to a key puts the cursor on the record that assigned it', async () => {
  const { page } = await open_page(b.browser);
  await page.click('#tab-1');
  const keys = want.log.run.keys;
  const numbers = Object.keys(keys).map(Number).sort((x, y) => x - y);
  const hat = numbers[Math.floor(numbers.length / 2)];
  await page.click(`#keyboard rect[data-number="${hat}"]`);
  assert.equal(await page.$eval('#tab-0', (t) => t.getAttribute('aria-selected')), 'true');
  const at = await cursor(page);
  assert.equal(at.line, keys[hat].line);
  assert.equal(at.column, keys[hat].column);
  assert.ok(example.kit.split('\n')[at.line - 1].includes(keys[hat].note));
  // The keyboard keeps the focus: Page Down goes on to the next assigned key.
  await page.keyboard.press('PageDown');
  const next = numbers.find((n) => n > hat);
  assert.equal((await cursor(page)).line, keys[next].line);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'keyboard');
  await page.close();
});

test('inside a string of the kit\'s body the singles\' names are offered', async () => {
  const { page } = await open_page(b.browser);
  await page.click('#editor .cm-content');
  await page.keyboard.down('Control');
  await page.keyboard.press('End');
  await page.keyboard.up('Control');
  await page.keyboard.type('\nB0 "Tom');
  await page.waitForSelector('.cm-tooltip-autocomplete li', { timeout: 5000 });
  const offered = await page.$$eval('.cm-tooltip-autocomplete li .cm-completionLabel', (els) => els.map((e) => e.textContent));
  const toms = want.log.run.singles.map((s) => s.name).filter((n) => n.includes('Tom'));
  assert.ok(toms.length > 1);
  assert.deepEqual([...offered].sort(), [...toms].sort());
  // The list takes Enter only a moment after it opens, so a quick Enter stays a new line.
  await new Promise((r) => setTimeout(r, 200));
  await page.keyboard.press('Enter');
  const after = await editor_text(page);
  assert.ok(after.endsWith(`B0 "${offered[0]}`), JSON.stringify(after.slice(-40)));
  await page.close();
});

test('saving downloads the dump zeb writes and the kit text; a bank opened becomes unzeb\'s kit tabs', async () => {
  const downloads = work_dir();
  const { page } = await open_page(b.browser, { download_dir: downloads.dir });
  try {
    const saved = (name) => downloaded(downloads.dir, name);
    await page.click('#save-syx');
    assert.deepEqual(await saved(want.dump_name), want.dump);
    await page.click('#save-text');
    assert.equal((await saved('disco.kit')).toString('utf8'), example.kit);

    const other = zeb_convert('other.kit', example.kit.replace('patchnum = 16;', 'patchnum = 3;'), example_sides);
    const bank = Buffer.concat([want.dump, other.dump]);
    const files = work_dir({ 'bank.syx': bank, 'drums.dat': 'Kick\n' });
    try {
      const count = await conversions(page);
      const input = await page.$('#file-input');
      await input.uploadFile(join(files.dir, 'bank.syx'), join(files.dir, 'drums.dat'));
      await converted(page, count + 1);
    } finally {
      files.done();
    }
    const read = unzeb_read('bank.syx', bank);
    assert.equal(read.kits.length, 2);
    assert.deepEqual(await tab_names(page), ['disco.kit', 'output01.dat', 'drums.dat', ...read.kits.map((k) => k.name)]);
    const stored = await stored_tabs(page);
    for (const kit of read.kits)
      assert.equal(stored.find((t) => t.name === kit.name).text, kit.text);
    assert.equal(stored.find((t) => t.name === 'drums.dat').text, 'Kick\n');
    assert.deepEqual(await page.$$eval('#unzeb-messages li', (l) => l.map((e) => e.textContent)), lines(read.stderr));

    // A kit file dropped on the page opens as a tab of its own.
    const dropped = example.kit.replace('"Disco 666"', '"Dropped"');
    const before = await conversions(page);
    await page.evaluate((text) => {
      const data = new DataTransfer();
      data.items.add(new File([text], 'dropped.kit'));
      document.querySelector('#kit-pane').dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
    }, dropped);
    await converted(page, before + 1);
    assert.ok((await tab_names(page)).includes('dropped.kit'));
    assert.equal(await editor_text(page), dropped);
    // The drums.dat opened above, with one name, is the singles file now.
    const as_zeb = zeb_convert('dropped.kit', dropped, { 'output01.dat': example.output, 'drums.dat': 'Kick\n' });
    await wait_for_messages(page, lines(as_zeb.stdout));
  } finally {
    downloads.done();
    await page.close();
  }
});

test('Send delivers exactly the dump after the confirmation; a dump received in pieces opens as a kit', async () => {
  const { page } = await open_page(b.browser, { before_load: midi_stand_in });
  const asked = answer_dialogs(page, [false, true]);
  assert.equal(await page.$eval('#send', (e) => e.disabled), true);
  await page.click('#midi-connect');
  await page.waitForFunction(() => document.querySelector('#midi-out').options.length > 1);
  assert.deepEqual(await page.evaluate(() => window.midi_stand_in.requests), [{ sysex: true }]);
  await page.select('#midi-out', 'out-1');
  await page.click('#send');
  assert.deepEqual(await page.evaluate(() => window.midi_stand_in.sent), [], 'nothing sent when refused');
  await page.click('#send');
  assert.deepEqual(await page.evaluate(() => window.midi_stand_in.sent), [Array.from(want.dump)]);
  assert.equal(asked.length, 2);
  assert.ok(asked[1].includes(`${want_json.memory} kit patch ${want_json.patchnum}`), asked[1]);

  // For internal patch 3, which no open tab targets: a tab named by that slot, as unzeb
  // names its kit file in a bank.
  const other = zeb_convert('other.kit', example.kit.replace('"Disco 666"', '"Received"').replace('patchnum = 16;', 'patchnum = 3;'), example_sides).dump;
  const slot_name = unzeb_read('received.syx', Buffer.concat([other, want.dump])).kits[0].name;
  const arrives = [
    [0x90, 60, 100],
    Array.from(other.subarray(0, 150)), [0xF8], Array.from(other.subarray(150, 300)), [0xF8, 0xFE],
    Array.from(other.subarray(300)),
  ];
  const as_read = Buffer.concat([other.subarray(0, 150), Buffer.from([0xF8]), other.subarray(150, 300), Buffer.from([0xF8, 0xFE]), other.subarray(300)]);
  await page.select('#midi-in', 'in-1');
  const count = await conversions(page);
  await page.evaluate((pieces) => { for (const p of pieces) window.midi_stand_in.deliver(p); }, arrives);
  await converted(page, count + 1);
  const read = unzeb_read('received-01.syx', as_read);
  assert.deepEqual(read.kits.map((k) => k.name), ['received-01.kit']);
  assert.ok((await tab_names(page)).includes(slot_name), slot_name);
  assert.equal(await editor_text(page), read.kits[0].text);
  assert.match(await page.$eval('#midi-count', (e) => e.textContent), /^1 /);
  await page.close();
});

test('a refused MIDI permission or a browser without Web MIDI is explained and everything else still works', async () => {
  const refused = await open_page(b.browser, { before_load: `(${midi_stand_in})(true)` });
  await refused.page.click('#midi-connect');
  await refused.page.waitForFunction(() => document.querySelector('#midi-status').textContent !== '');
  assert.match(await refused.page.$eval('#midi-status', (e) => e.textContent), /refused.*site settings/);
  assert.equal(await refused.page.$eval('#send', (e) => e.disabled), true);
  assert.equal(await refused.page.$eval('#save-syx', (e) => e.disabled), false);
  await refused.page.close();

  // A browser without Web MIDI: the MIDI controls say so from the start.
  const without = await open_page(b.browser, { before_load: () => { delete Navigator.prototype.requestMIDIAccess; } });
  assert.match(await without.page.$eval('#midi-status', (e) => e.textContent), /no Web MIDI/);
  assert.equal(await without.page.$eval('#midi-connect', (e) => e.disabled), true);
  assert.deepEqual(await messages(without.page), lines(want.stdout));
  await without.page.close();
});

test('after a reload the tabs and their text are back; closing an unsaved tab asks first', async () => {
  const { page } = await open_page(b.browser);
  const asked = answer_dialogs(page, ['output02.dat', false, true]);
  await page.click('#new-side');
  await page.waitForFunction(() => document.querySelectorAll('#tabs [role=tab]').length === 4);
  await page.click('#editor .cm-content');
  await page.keyboard.type('-7\n');
  await page.click('#tab-0');
  await page.click('#editor .cm-content');
  await page.keyboard.down('Control');
  await page.keyboard.press('Home');
  await page.keyboard.up('Control');
  await page.keyboard.type('// mine\n');
  await page.waitForFunction(() => JSON.parse(localStorage.getItem('zeb-page-tab:disco.kit')).text.startsWith('// mine\n'));
  await page.reload();
  await converted(page, 1);
  assert.deepEqual(await tab_names(page), ['disco.kit', 'output01.dat', 'drums.dat', 'output02.dat']);
  assert.equal(await editor_text(page), '// mine\n' + example.kit);
  await page.click('#tab-3');
  assert.equal(await editor_text(page), '-7\n');

  await page.click('#close-tab');
  assert.equal((await tab_names(page)).length, 4, 'kept when the user says no');
  await page.click('#close-tab');
  assert.deepEqual(await tab_names(page), ['disco.kit', 'output01.dat', 'drums.dat']);
  assert.equal(asked.length, 3);
  assert.match(asked[1], /output02\.dat/);
  await page.evaluate(() => localStorage.clear());
  await page.close();
});

test('for everyone: every control has a name and takes the focus, the page follows a dark setting and fits a narrow window', async () => {
  const { page } = await open_page(b.browser, { width: 420, height: 800 });
  assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth));
  const unnamed = await page.$$eval('button, select, input, [tabindex]', (controls) => controls
    .filter((c) => !c.hidden && !(c.textContent.trim() || c.getAttribute('aria-label') || c.closest('label')))
    .map((c) => c.outerHTML.slice(0, 80)));
  assert.deepEqual(unnamed, []);
  // Every control but the tabs not chosen (the arrow keys reach those) is in the tab order.
  const out_of_order = await page.$$eval('button, select, input, [tabindex]', (controls) => controls
    .filter((c) => !c.hidden && !c.closest('.cm-editor') && c.tabIndex < 0 &&
      !(c.getAttribute('role') === 'tab' && c.getAttribute('aria-selected') === 'false'))
    .map((c) => c.outerHTML.slice(0, 80)));
  assert.deepEqual(out_of_order, []);
  assert.equal(await page.$eval('.cm-content', (e) => e.contentEditable), 'true', 'the editor takes the focus');

  // The browser of these tests prefers light; one that prefers dark gets a dark page.
  const dark_background = (p) => p.evaluate(() => ({
    prefers_dark: matchMedia('(prefers-color-scheme: dark)').matches,
    dark: getComputedStyle(document.body).backgroundColor.match(/\d+/g).slice(0, 3).reduce((sum, v) => sum + Number(v), 0) < 3 * 100,
  }));
  assert.deepEqual(await dark_background(page), { prefers_dark: false, dark: false });
  await page.close();
  const dark = await open_browser({ scheme: 'dark' });
  try {
    const { page: dark_page } = await open_page(dark.browser, { width: 420, height: 800 });
    assert.deepEqual(await dark_background(dark_page), { prefers_dark: true, dark: true });
  } finally {
    await dark.close();
  }
});

test('served by a plain web server, the page works the same and asks it for nothing else', async () => {
  const server = createServer((request, response) => {
    served.push(request.url);
    response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    response.end(readFileSync(page_file));
  });
  const served = [];
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  try {
    const url = `http://127.0.0.1:${server.address().port}/zeb.html`;
    const { page, blocked, errors } = await open_page(b.browser, { url });
    assert.deepEqual(await messages(page), lines(want.stdout));
    assert.deepEqual(blocked, []);
    assert.deepEqual(errors, []);
    assert.deepEqual(served, ['/zeb.html']);
    await page.close();
  } finally {
    server.close();
  }
});
