// Hearing each edit and seeing each pad: Send as I edit sends the dump of the settled text
// through the page's one send queue, after one question naming the patch it overwrites;
// a note-on from the module marks its key and puts the cursor on its record. Through the
// stand-in for the browser's MIDI access; every dump compared with the built zeb's.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { open_browser, open_page, converted, conversions, zeb_convert, unzeb_json, example, example_sides } from './harness.mjs';
import { answer_dialogs, editor_text, open_files, midi_stand_in } from './page_helpers.mjs';

let b;
before(async () => { b = await open_browser(); });
after(async () => { await b.close(); });

const settle = 300;
const pause = (ms) => new Promise((r) => setTimeout(r, ms));
// A dump's time on the wire at MIDI's 31,250 bits a second, ten bits a byte, in ms.
const on_wire = (dump) => dump.length * 10 / 31.25;
const dump_of = (text) => zeb_convert('disco.kit', text, example_sides).dump;

// The page with the stand-in connected; every key press and every change of a control is
// timed in the page, so that a test can tell what it did within the settle time.
async function connected_page(answers) {
  const timed = () => {
    window.key_times = [];
    for (const event of ['keydown', 'change'])
      document.addEventListener(event, () => window.key_times.push(performance.now()), true);
  };
  const { page, errors } = await open_page(b.browser, { before_load: `(${midi_stand_in})(); (${timed})();` });
  const asked = answer_dialogs(page, answers);
  await page.click('#midi-connect');
  await page.waitForFunction(() => document.querySelector('#midi-out').options.length > 1);
  await page.select('#midi-out', 'out-1');
  await page.select('#midi-in', 'in-1');
  return { page, asked, errors };
}

const sent = (page) => page.evaluate(() => window.midi_stand_in);
const live_label = (page) => page.$eval('#live-send', (e) => e.labels[0].textContent.trim());
const midi_status = (page) => page.$eval('#midi-status', (e) => e.textContent);

// The editor's cursor just after the first `after` in its text, the editor focused.
async function cursor_after(page, after) {
  await page.evaluate((a) => {
    const view = window.zeb_page.view();
    const at = view.state.doc.toString().indexOf(a) + a.length;
    view.dispatch({ selection: { anchor: at } });
    view.focus();
  }, after);
}

// Presses the keys, as fast as the browser takes them, and waits for their conversion.
async function press(page, keys) {
  const count = await conversions(page);
  for (const key of keys)
    await page.keyboard.press(key);
  await converted(page, count + 1);
}

// The premise of a test that acts within the settle time: no gap as long between the last
// `count` key presses and changes.
async function assert_quick(page, count) {
  const times = (await page.evaluate(() => window.key_times)).slice(-count);
  const gaps = times.slice(1).map((t, n) => t - times[n]);
  assert.ok(gaps.every((g) => g < settle - 50), `the keys came ${gaps.map(Math.round).join(', ')} ms apart: too slow for this test`);
  return times.at(-1);
}

test('five changes typed quickly send the settled text\'s dump once, after one question; a change of patch names it and asks again', async () => {
  const { page, asked, errors } = await connected_page([true, true]);
  assert.equal(await live_label(page), 'Send as I edit (overwrites internal 16)');
  await page.click('#live-send');
  assert.equal(asked.length, 1);
  assert.match(asked[0], /internal kit patch 16/);
  assert.deepEqual((await sent(page)).sent, [], 'ticking the box sends nothing');

  // "Disco 666" becomes "Disco 66", "Disco 6", "Disco ", "Disco A" and "Disco AB", each a dump of its own.
  await cursor_after(page, '"Disco 666');
  await press(page, ['Backspace', 'Backspace', 'Backspace', 'A', 'B']);
  const last_key = await assert_quick(page, 5);
  const final = await editor_text(page);
  assert.equal(final, example.kit.replace('"Disco 666"', '"Disco AB"'));
  await page.waitForFunction(() => window.midi_stand_in.sent.length >= 1, { timeout: 5000 });
  await pause(3 * settle);
  const got = await sent(page);
  assert.equal(got.sent.length, 1, 'one send for the five changes');
  assert.deepEqual(Buffer.from(got.sent[0]), dump_of(final));
  assert.ok(got.times[0] - last_key >= settle - 1, `sent ${Math.round(got.times[0] - last_key)} ms after the last key`);
  assert.equal(await midi_status(page), `Sent disco.syx as you edit: internal 16, ${dump_of(final).length} bytes.`);
  assert.equal(asked.length, 1, 'asked once');

  // patchnum = 16 becomes 1, then 15: the box names the patch, and the send asks again.
  await cursor_after(page, 'patchnum = 16');
  await press(page, ['Backspace']);
  await press(page, ['5']);
  assert.equal(await live_label(page), 'Send as I edit (overwrites internal 15)');
  await page.waitForFunction(() => window.midi_stand_in.sent.length >= 2, { timeout: 5000 });
  assert.equal(asked.length, 2);
  assert.match(asked[1], /internal kit patch 15/);
  const moved = await editor_text(page);
  assert.equal(unzeb_json(dump_of(moved))[0].patchnum, 15);
  assert.deepEqual(Buffer.from((await sent(page)).sent[1]), dump_of(moved));
  await pause(2 * settle);
  assert.equal((await sent(page)).sent.length, 2);
  assert.deepEqual(errors, []);
  await page.close();
});

test('nothing is sent for what is no edit, for a text with errors, once the box is unticked or the output gone, or after a no', async () => {
  const { page, asked } = await connected_page([true, true, false]);
  await page.click('#live-send');

  // Opening a kit and showing the first again converts each, but neither is an edit.
  await open_files(page, { 'other.kit': example.kit.replace('patchnum = 16;', 'patchnum = 2;') });
  const count = await conversions(page);
  await page.click('#tab-0');
  await converted(page, count + 1);
  await pause(3 * settle);
  assert.deepEqual((await sent(page)).sent, []);
  // An error at the end of the text, typed key by key: no dump at any of them.
  await page.evaluate(() => { const v = window.zeb_page.view(); v.dispatch({ selection: { anchor: v.state.doc.length } }); v.focus(); });
  await press(page, [...'Q1 A1;']);
  assert.equal(await page.$eval('#save-syx', (e) => e.disabled), true, 'the text has an error');
  await pause(3 * settle);
  assert.deepEqual((await sent(page)).sent, []);

  // The error mended, and the box unticked within the settle time: the pending send is dropped.
  await press(page, Array(6).fill('Backspace'));
  await page.click('#live-send');
  await assert_quick(page, 2);
  assert.equal(await page.$eval('#live-send', (e) => e.checked), false);
  await pause(3 * settle);
  assert.deepEqual((await sent(page)).sent, []);

  // Ticked again it asks again; the output going away within the settle time stops it.
  await page.click('#live-send');
  assert.equal(asked.length, 2);
  await cursor_after(page, 'volume = 9');
  await press(page, ['Backspace', '8']);
  await page.select('#midi-out', '');
  await assert_quick(page, 3);
  assert.deepEqual(await page.$eval('#live-send', (e) => [e.checked, e.disabled]), [false, true]);
  assert.equal(await midi_status(page), 'Send as I edit stopped: XD-5 MIDI in is no longer the output chosen.');
  await pause(3 * settle);
  assert.deepEqual((await sent(page)).sent, []);

  // A no to the question leaves the box unticked.
  await page.select('#midi-out', 'out-1');
  await page.click('#live-send');
  assert.equal(asked.length, 3);
  assert.equal(await page.$eval('#live-send', (e) => e.checked), false);
  await cursor_after(page, 'volume = 9');
  await press(page, ['Backspace', '7']);
  await pause(3 * settle);
  assert.deepEqual((await sent(page)).sent, []);
  await page.close();
});

test('while Send all runs, the settled edits wait for it and the latest alone goes after it, the gap after its last dump', async () => {
  const others = [1, 2, 3].map((n) => ({ [`i${n}.kit`]: example.kit.replace('patchnum = 16;', `patchnum = ${n};`) }));
  const { page, asked } = await connected_page([true, true, true]);
  await open_files(page, Object.assign({}, ...others));
  await page.click('#tab-0');
  const gap = 300;
  await page.$eval('#send-gap', (e, g) => { e.value = String(g); }, gap);
  await page.click('#live-send');
  await page.click('#send-all');
  assert.equal(asked.length, 2);
  await page.waitForFunction(() => window.midi_stand_in.sent.length >= 1, { polling: 20 });
  // Two edits, each left to settle while the run goes on.
  await cursor_after(page, 'volume = 9');
  await press(page, ['Backspace', '5']);
  await pause(settle + 100);
  await press(page, ['Backspace', '4']);
  const final = await editor_text(page);
  assert.equal(await page.$eval('#send-all', (e) => e.disabled), true, 'the run still goes: this test is too slow');
  await page.waitForFunction(() => window.midi_stand_in.sent.length >= 5, { timeout: 10000 });
  await pause(3 * settle);
  const got = await sent(page);
  assert.equal(got.sent.length, 5, 'four dumps of Send all, then the live one');
  assert.deepEqual(Buffer.from(got.sent[4]), dump_of(final));
  const silence = got.stamps[4] - (got.stamps[3] + on_wire(got.sent[3]));
  assert.ok(silence >= gap - 1e-6, `${silence} ms of silence before the live send`);
  assert.equal(asked.length, 2, 'no further question');

  // Stop sending drops the edit that waits for the run, with the run.
  await page.evaluate(() => { for (const list of ['sent', 'times', 'stamps']) window.midi_stand_in[list].length = 0; });
  await page.click('#send-all');
  await page.waitForFunction(() => window.midi_stand_in.sent.length >= 1, { polling: 20 });
  await cursor_after(page, 'volume = 9');
  await press(page, ['Backspace', '3']);
  const stopped = await editor_text(page);
  await pause(settle + 100);
  await page.click('#send-stop');
  await pause(3 * settle);
  const after_stop = await sent(page);
  assert.ok(after_stop.sent.length < 4, `${after_stop.sent.length} sent: the run was stopped`);
  assert.ok(!after_stop.sent.some((d) => dump_of(stopped).equals(Buffer.from(d))), 'the edit waiting was not sent');
  await page.close();
});

test('a pad hit on the kit\'s channel marks its key and puts the cursor on its record, the focus left where it is; other messages are counted; the setting turns it off and is kept', async () => {
  const { page } = await connected_page([]);
  const zeb = zeb_convert('disco.kit', example.kit, example_sides);
  const channel = unzeb_json(zeb.dump)[0]['MIDI-channel'] - 1;
  const records = zeb.log.run.keys;
  const [first, later] = [Number(Object.keys(records)[0]), Number(Object.keys(records).at(-1))];
  const unassigned = 21;
  assert.equal(records[unassigned], undefined);
  const current = () => page.$$eval('#keyboard [aria-current]', (keys) => keys.map((k) => [Number(k.dataset.number), k.getAttribute('aria-current')]));
  const cursor_line = () => page.evaluate(() => { const s = window.zeb_page.view().state; return s.doc.lineAt(s.selection.main.head).number; });
  const deliver = (...messages) => page.evaluate((m) => { for (const d of m) window.midi_stand_in.deliver(d); }, messages);
  const count = () => page.$eval('#midi-count', (e) => e.textContent);

  await page.click('#velocity');
  for (const key of [later, first]) {
    await deliver([0x90 | channel, key, 100]);
    assert.deepEqual(await current(), [[key, 'true']]);
    assert.equal(await cursor_line(), records[key].line);
  }
  assert.equal(await page.evaluate(() => document.activeElement.id), 'velocity');
  assert.equal(await count(), '', 'a pad hit is not skipped');

  // Another channel, a key no record assigns, a note-on of velocity 0, a note-off, a controller.
  await deliver([0x90 | ((channel + 1) % 16), later, 100], [0x90 | channel, unassigned, 100], [0x90 | channel, later, 0],
    [0x80 | channel, later, 64], [0xB0 | channel, 7, 100]);
  assert.equal(await count(), '5 other MIDI messages skipped.');
  assert.deepEqual(await current(), [[first, 'true']]);
  assert.equal(await cursor_line(), records[first].line);

  // With a side file shown the key is marked, and the tab stays.
  await page.click('#tab-1');
  await deliver([0x90 | channel, later, 100]);
  assert.deepEqual(await current(), [[later, 'true']]);
  assert.equal(await page.$eval('#tab-1', (e) => e.getAttribute('aria-selected')), 'true');
  await page.click('#tab-0');

  await page.click('#pad-hits');
  const line = await cursor_line();
  await deliver([0x90 | channel, first, 100]);
  assert.deepEqual(await current(), [[later, 'true']]);
  assert.equal(await cursor_line(), line);
  assert.equal(await count(), '6 other MIDI messages skipped.');
  await page.reload();
  await converted(page, 1);
  assert.equal(await page.$eval('#pad-hits', (e) => e.checked), false, 'kept for the next visit');
  await page.close();
});
