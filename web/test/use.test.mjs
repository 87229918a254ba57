// The page as a musician uses it: files of every encoding reach the programs as their
// bytes and under their own names, a new kit, the keyboard in a narrow window and
// while the text has an error, a reload, opening a bank again, and a MIDI input that
// never ends its message. What the page shows is compared with the built programs.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  open_browser, open_page, converted, conversions, zeb_convert, unzeb_read, unzeb_json, run_program, unzeb_bin, zeb_bin,
  example, example_sides, lines, work_dir, source_dir,
} from './harness.mjs';
import { answer_dialogs, messages, tab_names, editor_text, wait_for_messages, open_files, midi_stand_in } from './page_helpers.mjs';

let b;
before(async () => { b = await open_browser(); });
after(async () => { await b.close(); });

const utf16 = (text) => Buffer.concat([Buffer.from([0xFF, 0xFE]), Buffer.from(text, 'utf16le')]);
const new_kit = readFileSync(join(source_dir, 'examples/new.kit'), 'utf8');
const want = zeb_convert('disco.kit', example.kit, example_sides);
// A dump for internal patch 3, which no open tab targets, so that it opens a tab of its
// own: named, when received, as unzeb names that slot's kit file in a bank.
const elsewhere = zeb_convert('other.kit', example.kit.replace('patchnum = 16;', 'patchnum = 3;'), example_sides).dump;
const received_name_of_3 = unzeb_read('received.syx', Buffer.concat([elsewhere, want.dump])).kits[0].name;

// unzeb -j's messages on a dump, as the page reads it for the keyboard.
function unzeb_j_messages(dump, singles_name, singles) {
  const w = work_dir({ 'kit.syx': dump, [singles_name]: singles });
  try {
    return lines(run_program(unzeb_bin, ['-j', '-s', singles_name, 'kit.syx'], w.dir).stderr);
  } finally {
    w.done();
  }
}

test('every file reaches the programs as its bytes and under its own name; zeb\'s list holds only zeb\'s lines', async () => {
  const short_singles = 'Kick\nSnare\n';
  const cases = [
    { why: 'a UTF-16 kit file', open: { 'wide.kit': utf16(example.kit) }, kit: 'wide.kit', sides: example_sides },
    { why: 'a UTF-16 singles file', open: { 'drums.dat': utf16(example.singles) }, kit: 'disco.kit', kit_text: example.kit,
      sides: { 'output01.dat': example.output, 'drums.dat': utf16(example.singles) } },
    { why: 'a kit whose singles file is not open', open: { 'rock.kit': example.kit.replace('"drums"', '"rock"') }, kit: 'rock.kit',
      sides: example_sides, names: 'rock.dat' },
    { why: 'a short singles file', open: { 'short.kit': new_kit.replace('output = 1;', 'output = 1; singles = "short";'), 'short.dat': short_singles },
      kit: 'short.kit', sides: { ...example_sides, 'short.dat': short_singles }, dump_warns: true },
  ];
  for (const c of cases) {
    const { page } = await open_page(b.browser);
    await open_files(page, c.open);
    const kit_bytes = c.open[c.kit] ?? c.kit_text;
    const zeb = zeb_convert(c.kit, kit_bytes, c.sides);
    await wait_for_messages(page, lines(zeb.stdout));
    assert.equal(await page.$eval('#messages-title', (e) => e.textContent), `zeb kit ${c.kit}`, c.why);
    assert.equal(await page.$eval('#why', (e) => e.textContent),
      zeb.dump ? `zeb wrote ${zeb.dump_name}, ${zeb.dump.length} bytes.` : `No dump: zeb ended with status ${zeb.status}. Saving and sending need a kit that converts.`, c.why);
    if (c.names)
      assert.ok(lines(zeb.stdout).some((l) => l.includes(`"${c.names}"`)), `${c.why}: ${lines(zeb.stdout)}`);
    const dump_lines = c.dump_warns ? unzeb_j_messages(zeb.dump, 'short.dat', short_singles) : [];
    if (c.dump_warns)
      assert.ok(dump_lines.length > 0, 'unzeb -j warns of the short singles file');
    assert.deepEqual(await messages(page, '#dump-messages'), dump_lines, c.why);
    assert.equal(await page.$eval('#dump-title', (e) => e.hidden), !c.dump_warns, c.why);
    await page.close();
  }
});

test('a new kit starts from the commented kit of the examples, and converts', async () => {
  const { page } = await open_page(b.browser);
  const asked = answer_dialogs(page, ['mine']);
  const count = await conversions(page);
  await page.click('#new-kit');
  await converted(page, count + 1);
  assert.equal(asked.length, 1);
  assert.deepEqual((await tab_names(page)).slice(-1), ['mine.kit']);
  assert.equal(await editor_text(page), new_kit);
  const zeb = zeb_convert('mine.kit', new_kit, example_sides);
  assert.equal(zeb.status, 0);
  assert.ok(zeb.dump);
  await wait_for_messages(page, lines(zeb.stdout));
  assert.equal(await page.$eval('#save-syx', (e) => e.disabled), false);
  await page.close();
});

// Every C of the keyboard by the name the programs give it: a kit that assigns each.
function names_of_cs() {
  const cs = [];
  for (let n = 21; n <= 108; n++)
    if (n % 12 === 0)
      cs.push(n);
  const text = 'name = "Cs"; MIDI-channel = 10; patchnum = 1; output = 1;\nkeys:\n' + cs.map((n) => `${n} A1 60 0 100 A;`).join('\n') + '\n';
  const zeb = zeb_convert('cs.kit', text, example_sides);
  return unzeb_json(zeb.dump)[0].keys.map((k) => ({ number: k.key.number, note: k.key.note }));
}

test('in a narrow window the keys are big enough to hit and named on every C; while the text has an error the last good dump stays, and nothing moves', async () => {
  const { page } = await open_page(b.browser, { width: 420, height: 800 });
  const cs = names_of_cs();
  assert.equal(cs.length, 8);
  const labels = await page.$$eval('#keyboard text', (t) => t.map((e) => e.textContent));
  assert.deepEqual(labels, cs.map((c) => c.note));
  await page.hover(`#keyboard rect[data-number="${cs[7].number}"]`);
  assert.equal(await page.$eval('#key-details', (e) => e.textContent), `Key ${cs[7].note} (${cs[7].number}): not assigned.`);

  const widths = await page.$$eval('#keyboard rect', (r) => r.map((e) => e.getBoundingClientRect().width));
  assert.equal(widths.length, 88);
  assert.ok(Math.min(...widths) >= 20, `narrowest key ${Math.min(...widths)} px`);
  assert.ok(await page.$eval('#keyboard-box', (e) => e.scrollWidth > e.clientWidth), 'the keyboard scrolls sideways');
  assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth), 'the page itself does not');

  // The editor wraps a long line instead of cutting it off.
  await page.evaluate(() => window.zeb_page.view().focus());
  await page.keyboard.down('Control');
  await page.keyboard.press('Home');
  await page.keyboard.up('Control');
  const comment = '// ' + 'a long comment '.repeat(12);
  await page.keyboard.type(comment + '\n');
  assert.equal(await editor_text(page), comment + '\n' + example.kit);
  assert.ok(await page.$eval('.cm-scroller', (e) => e.scrollWidth <= e.clientWidth + 1), 'no line runs past the editor');

  const look = () => page.evaluate(() => ({
    top: Math.round(document.querySelector('#keyboard-box').getBoundingClientRect().top),
    assigned: document.querySelectorAll('#keyboard rect.assigned').length,
    info: [...document.querySelectorAll('#kit-info dd')].map((d) => d.textContent),
    stale: document.querySelector('#kit-pane').classList.contains('stale'),
  }));
  await wait_for_messages(page, lines(zeb_convert('disco.kit', await editor_text(page), example_sides).stdout));
  const good = await look();
  assert.equal(good.stale, false);
  assert.equal(good.assigned, unzeb_json(want.dump, 'drums.dat', example.singles)[0].keys.length);
  await page.keyboard.down('Control');
  await page.keyboard.press('End');
  await page.keyboard.up('Control');
  await page.keyboard.type('Q1 A1 . 0 100 A;');
  const bad = zeb_convert('disco.kit', await editor_text(page), example_sides);
  assert.equal(bad.status, 1);
  await wait_for_messages(page, lines(bad.stdout));
  assert.deepEqual(await look(), { ...good, stale: true });
  assert.match(await page.$eval('#kit-state', (e) => e.textContent), /^The last good conversion of disco\.kit/);
  await page.close();
});

test('a reload shows the kit that was shown; opening a bank again asks once for all its kits', async () => {
  const { page } = await open_page(b.browser);
  const asked = answer_dialogs(page, [true]);
  const other = zeb_convert('other.kit', example.kit.replace('patchnum = 16;', 'patchnum = 3;'), example_sides);
  const bank = Buffer.concat([want.dump, other.dump]);
  const read = unzeb_read('bank.syx', bank);
  const names = read.kits.map((k) => k.name);
  assert.equal(names.length, 2);
  // The bank's kit for the example's patch goes into the example's tab, unchanged as it is;
  // patch 3's into a new tab.
  await open_files(page, { 'bank.syx': bank });
  assert.deepEqual(await tab_names(page), ['disco.kit', 'output01.dat', 'drums.dat', names[0]]);
  await open_files(page, { 'bank.syx': bank });
  assert.equal(asked.length, 1, asked.join(' | '));
  assert.ok(['disco.kit', names[0]].every((n) => asked[0].includes(n)), asked[0]);

  const second = (await tab_names(page)).indexOf(names[0]);
  await page.click(`#tab-${second}`);
  await page.waitForFunction((n) => document.querySelector('#messages-title').textContent === `zeb kit ${n}`, {}, names[0]);
  await page.click('#tab-1');
  await page.waitForFunction(() => JSON.parse(localStorage.getItem('zeb-page-layout')).active === 'output01.dat');
  await page.reload();
  await converted(page, 1);
  assert.equal(await page.$eval('#messages-title', (e) => e.textContent), `zeb kit ${names[0]}`);
  assert.equal(await page.$eval('#tab-1', (e) => e.getAttribute('aria-selected')), 'true');
  assert.equal(await editor_text(page), example.output);
  await page.close();
});

test('a MIDI message longer than a kit dump is dropped and counted, and the dump after it still opens', async () => {
  const { page } = await open_page(b.browser, { before_load: midi_stand_in });
  await page.click('#midi-connect');
  await page.waitForFunction(() => document.querySelector('#midi-in').options.length > 1);
  await page.select('#midi-in', 'in-1');
  const endless = [[0xF0, 0x43], ...Array.from({ length: 50 }, () => Array(100).fill(0x11))];
  const count = await conversions(page);
  await page.evaluate((pieces, dump) => {
    for (const p of pieces)
      window.midi_stand_in.deliver(p);
    window.midi_stand_in.deliver(dump);
  }, endless, Array.from(elsewhere));
  await converted(page, count + 1);
  assert.ok((await tab_names(page)).includes(received_name_of_3));
  assert.equal(await editor_text(page), unzeb_read('received-01.syx', elsewhere).kits[0].text);
  assert.equal(await page.$eval('#midi-count', (e) => e.textContent),
    `1 System Exclusive message longer than a kit dump (${want.dump.length} bytes) dropped.`);
  await page.close();
});

test('a tab whose name cannot be a file\'s stops no conversion, and no such name is taken', async () => {
  // Stored by an earlier page; the first document Firefox opens has no storage to set.
  const stored = (tabs) => `try { localStorage.setItem('zeb-page-tabs', ${JSON.stringify(JSON.stringify({ tabs, active: 0, shown: 0 }))}); } catch (e) {}`;
  const tabs = [
    { name: 'disco.kit', text: example.kit, saved: example.kit }, { name: 'output01.dat', text: example.output, saved: example.output },
    { name: 'drums.dat', text: example.singles, saved: example.singles }, { name: 'notes/', text: 'mine\n', saved: '' },
  ];
  const { page, errors } = await open_page(b.browser, { before_load: stored(tabs) });
  const asked = answer_dialogs(page, ['..', true, 'x/y.dat', true]);
  assert.deepEqual(await tab_names(page), tabs.map((t) => t.name));
  await wait_for_messages(page, lines(want.stdout));
  assert.match(await page.$eval('#tab-3', (e) => e.title), /cannot be a file's/);
  await page.evaluate(() => window.zeb_page.view().focus());
  await page.keyboard.down('Control');
  await page.keyboard.press('End');
  await page.keyboard.up('Control');
  await page.keyboard.type('Q1 A1 . 0 100 A;');
  const bad = zeb_convert('disco.kit', await editor_text(page), example_sides);
  await wait_for_messages(page, lines(bad.stdout));
  await page.click('#new-side');
  await page.click('#new-side');
  for (let n = 0; n < 100 && asked.length < 4; n++)
    await new Promise((r) => setTimeout(r, 50));
  assert.equal(asked.length, 4, asked.join(' | '));
  assert.match(asked[1], /^\.\. cannot be a file's name/);
  assert.match(asked[3], /^x\/y\.dat cannot be a file's name/);
  assert.equal((await tab_names(page)).length, 4);
  assert.deepEqual(errors, []);
  await page.close();
});

test('files whose names begin with "-" are opened and converted as files, never read as options', async () => {
  const { page } = await open_page(b.browser);
  await open_files(page, { '-f.syx': elsewhere });
  const w = work_dir({ '-f.syx': elsewhere });
  try {
    const read = run_program(unzeb_bin, ['./-f.syx'], w.dir);
    assert.equal(read.status, 0);
    assert.ok((await tab_names(page)).includes('-f.kit'));
    assert.equal(await editor_text(page), readFileSync(join(w.dir, '-f.kit'), 'utf8'));
    assert.deepEqual(await messages(page, '#unzeb-messages'), lines(read.stderr));
  } finally {
    w.done();
  }
  await open_files(page, { '-a.kit': example.kit });
  const zeb = zeb_convert('-a.kit', example.kit, example_sides);
  await wait_for_messages(page, lines(zeb.stdout));
  assert.equal(await page.$eval('#why', (e) => e.textContent), `zeb wrote ${zeb.dump_name}, ${zeb.dump.length} bytes.`);
  assert.equal(await page.$$eval('#keyboard rect.assigned', (r) => r.length), unzeb_json(zeb.dump)[0].keys.length);
  await page.close();
});

test('a new kit or side file takes the typing at once; the default channel is named, marked with zeb\'s message when wrong, and kept', async () => {
  const { page } = await open_page(b.browser);
  answer_dialogs(page, ['typed.kit', 'typed.dat']);
  const cases = [
    { button: '#new-kit', name: 'typed.kit', text: '// typed\n' + new_kit },
    { button: '#new-side', name: 'typed.dat', text: '// typed\n' },
  ];
  for (const c of cases) {
    await page.click(c.button);
    await page.waitForFunction((n) => [...document.querySelectorAll('#tabs [role=tab]')].some((t) => t.textContent.startsWith(n)), {}, c.name);
    await page.keyboard.type('// typed\n');
    assert.equal(await editor_text(page), c.text, c.button);
  }
  await page.click('#tab-3');
  const typed = zeb_convert('typed.kit', '// typed\n' + new_kit, { ...example_sides, 'typed.dat': '// typed\n' });
  await wait_for_messages(page, lines(typed.stdout));

  const field = async () => page.$eval('#channel', (e) => ({
    name: e.closest('label').textContent.trim(), invalid: e.getAttribute('aria-invalid') === 'true',
    told: (e.getAttribute('aria-describedby') || '').split(' ').filter((id) => id).map((id) => document.getElementById(id).textContent).join(' '),
    value: e.value,
  }));
  assert.equal((await field()).name, 'Default MIDI channel');
  const w = work_dir();
  try {
    for (const value of ['77', 'x', '', '5']) {
      await page.click('#channel');
      await page.keyboard.down('Control');
      await page.keyboard.press('a');
      await page.keyboard.up('Control');
      await page.keyboard.press('Backspace');
      if (value)
        await page.keyboard.type(value);
      // What zeb prints of the value, where the page gives it: its help's run, which
      // checks the environment first, says more with it than without it.
      const plain = lines(run_program(zeb_bin, ['help'], w.dir).stdout);
      const said = value ? lines(run_program(zeb_bin, ['help'], w.dir, { zeb_channel: value }).stdout).filter((l) => !plain.includes(l)) : [];
      const wrong = said.length > 0;
      await page.waitForFunction((wrong) => (document.querySelector('#channel').getAttribute('aria-invalid') === 'true') === wrong,
        { timeout: 20000 }, wrong);
      const got = await field();
      assert.equal(got.told, said.join(' '), value);
      assert.equal(wrong, value === '77' || value === 'x', value);
    }
  } finally {
    w.done();
  }
  await page.reload();
  await converted(page, 1);
  assert.deepEqual(await field(), { name: 'Default MIDI channel', invalid: false, told: '', value: '5' });
  await page.close();
});

test('opening or showing another kit lets go of the key chosen; an edit of the same kit keeps it', async () => {
  const { page } = await open_page(b.browser);
  const chosen = () => page.evaluate(() => ({
    selected: [...document.querySelectorAll('#keyboard rect.selected')].map((r) => r.dataset.number),
    details: document.querySelector('#key-details').textContent,
  }));
  const number = Object.keys(want.log.run.keys).map(Number).sort((x, y) => x - y)[0];
  const choose = async () => {
    await page.click('#tab-0');
    await page.click(`#keyboard rect[data-number="${number}"]`);
    assert.deepEqual((await chosen()).selected, [String(number)]);
  };
  const other = example.kit.replace('"Disco 666"', '"Other"');
  const cases = [
    { why: 'an edit of the same kit', kept: true, act: async () => {
      await page.evaluate(() => window.zeb_page.view().focus());
      const count = await conversions(page);
      await page.keyboard.type('// more\n');
      await converted(page, count + 1);
    } },
    { why: 'another kit opened', kept: false, act: () => open_files(page, { 'other.kit': other }) },
    { why: 'another kit tab shown', kept: false, act: async () => {
      await choose();
      await page.click('#tab-0');
      const count = await conversions(page);
      await page.click(`#tab-${(await tab_names(page)).indexOf('other.kit')}`);
      await converted(page, count + 1);
    } },
  ];
  for (const c of cases) {
    await choose();
    await c.act();
    const after = await chosen();
    assert.deepEqual(after.selected, c.kept ? [String(number)] : [], c.why);
    assert.equal(after.details === '', !c.kept, `${c.why}: ${after.details}`);
  }
  await page.close();
});

test('in a narrow window all 32 slots of the memory show, and in the dark the completion list is readable', async () => {
  const dark = await open_browser({ scheme: 'dark' });
  try {
    const { page } = await open_page(dark.browser, { width: 420, height: 800 });
    await page.waitForFunction(() => document.querySelectorAll('#memory .slot').length === 32);
    const outside = await page.$$eval('#memory .slot', (slots) => slots.filter((s) => {
      const r = s.getBoundingClientRect();
      return r.left < 0 || r.right > document.documentElement.clientWidth;
    }).length);
    assert.equal(outside, 0, 'slots outside the window');

    await page.click('#editor .cm-content');
    await page.keyboard.down('Control');
    await page.keyboard.press('End');
    await page.keyboard.up('Control');
    await page.keyboard.type('\nB0 "Tom');
    await page.waitForSelector('.cm-tooltip-autocomplete li', { timeout: 5000 });
    // The contrast of each option's text with what stands behind it (WCAG's ratio).
    const ratios = await page.$$eval('.cm-tooltip-autocomplete li', (items) => items.map((li) => {
      const rgb = (c) => c.match(/[\d.]+/g).map(Number);
      const lum = ([r, g, b]) => [r, g, b].map((v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; })
        .reduce((s, v, n) => s + v * [0.2126, 0.7152, 0.0722][n], 0);
      let e = li;
      let back = null;
      while (e && !back) {
        const c = rgb(getComputedStyle(e).backgroundColor);
        if (c.length < 4 || c[3] > 0)
          back = c;
        e = e.parentElement;
      }
      const [x, y] = [lum(rgb(getComputedStyle(li).color)), lum(back)];
      return (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05);
    }));
    assert.ok(ratios.length > 1);
    assert.ok(ratios.every((r) => r >= 4.5), ratios.join(', '));
    await page.close();
  } finally {
    await dark.close();
  }
});
