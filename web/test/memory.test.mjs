// The page managing the module's memory, through the stand-in for the browser's MIDI
// access: receiving all kit patches, saving and opening a bank, sending kits back with
// a gap, moving a kit to another slot, hearing a key, comparing two kits, and export
// and import. Every dump is checked against the built zeb and unzeb.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { unzipSync } from 'fflate';
import {
  open_browser, open_page, converted, conversions, zeb_convert, unzeb_read, unzeb_json,
  example, example_sides, work_dir,
} from './harness.mjs';
import { answer_dialogs, tab_names, editor_text, open_files, midi_stand_in, downloaded, readme_picture, stored_tabs } from './page_helpers.mjs';

let b;
before(async () => { b = await open_browser(); });
after(async () => { await b.close(); });

const memories = ['internal', 'card'];
const slot_key = (memory, patch) => `${memory} ${patch}`;

// The example for one slot, named by it: "I 3" or "C 16".
function kit_for(memory, patch) {
  const text = example.kit.replace('"Disco 666"', `"${memory === 'card' ? 'C' : 'I'} ${patch}"`)
    .replace('patchnum = 16;', `patchnum = ${patch};`).replace('use-card = 0;', `use-card = ${memory === 'card' ? 1 : 0};`);
  const zeb = zeb_convert('k.kit', text, example_sides);
  assert.ok(zeb.dump, text);
  return { memory, patch, text, dump: zeb.dump, name: `${memory === 'card' ? 'C' : 'I'} ${patch}` };
}

const all_slots = memories.flatMap((m) => Array.from({ length: 16 }, (_, n) => kit_for(m, n + 1)));

// The title of each slot's button, by slot.
const slot_titles = (page) => page.$$eval('#memory .slot', (cells) => Object.fromEntries(cells.map((c) => [c.dataset.slot, c.querySelector('button').title])));

async function connect(page) {
  await page.click('#midi-connect');
  await page.waitForFunction(() => document.querySelector('#midi-out').options.length > 1);
  await page.select('#midi-out', 'out-1');
  await page.select('#midi-in', 'in-1');
}

const memory_status = (page) => page.$eval('#memory-status', (e) => e.textContent);

// The dumps zeb makes of the page's kit tabs, in slot order, from the page's storage.
async function dumps_of_tabs(page) {
  const stored = await stored_tabs(page);
  const sides = Object.fromEntries(stored.filter((t) => !t.name.endsWith('.kit')).map((t) => [t.name, t.text]));
  const out = [];
  for (const t of stored.filter((t) => t.name.endsWith('.kit'))) {
    const zeb = zeb_convert(t.name, t.text, sides);
    if (zeb.dump) {
      const json = unzeb_json(zeb.dump)[0];
      out.push({ order: memories.indexOf(json.memory) * 100 + json.patchnum, dump: zeb.dump });
    }
  }
  return out.sort((x, y) => x.order - y.order).map((d) => d.dump);
}

test('receiving the module\'s memory fills every slot but the one missing; the bank saved is the slots\' dumps and opens to the same slots', async () => {
  const downloads = work_dir();
  const { page } = await open_page(b.browser, { before_load: midi_stand_in, download_dir: downloads.dir });
  try {
    await connect(page);
    await page.click('#receive-memory');
    const arriving = all_slots.filter((k) => slot_key(k.memory, k.patch) !== 'card 16');
    const pieces = arriving.flatMap((k) => [Array.from(k.dump.subarray(0, 200)), [0xF8], Array.from(k.dump.subarray(200))]);
    const count = await conversions(page);
    await page.evaluate((pieces) => { for (const p of pieces) window.midi_stand_in.deliver(p); }, pieces);
    await page.waitForFunction((n) => /31 of 32/.test(document.querySelector('#memory-status').textContent), { polling: 100, timeout: 30000 });
    await converted(page, count + 1);
    assert.equal(await memory_status(page), 'Receiving: 31 of 32 kit patches; still missing: card 16.');
    await page.waitForFunction(() => document.querySelector('#memory .slot[data-slot="card 15"] button').title.includes('"C 15"'), { polling: 100 });
    const titles = await slot_titles(page);
    for (const k of arriving)
      assert.ok(titles[slot_key(k.memory, k.patch)].includes(`"${k.name}"`), titles[slot_key(k.memory, k.patch)]);
    assert.match(titles['card 16'], /no kit open/);
    await readme_picture(page, 'zeb-memory.png', await page.$('#memory-pane'));

    await page.click('#save-bank');
    const bank = await downloaded(downloads.dir, 'bank.syx');
    const want = await dumps_of_tabs(page);
    assert.equal(want.length, 31);
    assert.deepEqual(bank, Buffer.concat(want));

    const { page: again } = await open_page(b.browser);
    await open_files(again, { 'bank.syx': bank });
    await again.waitForFunction(() => document.querySelector('#memory .slot[data-slot="card 15"] button').title.includes('"C 15"'), { polling: 100 });
    const reopened = await slot_titles(again);
    for (const k of arriving)
      assert.ok(reopened[slot_key(k.memory, k.patch)].includes(`"${k.name}"`), reopened[slot_key(k.memory, k.patch)]);
    await again.close();
  } finally {
    downloads.done();
    await page.close();
  }
});

test('all 32 dumps arriving at once fill all 32 slots: the programs\' runs share one memory, so a burst of them cannot run out', async () => {
  const { page, errors } = await open_page(b.browser, { before_load: midi_stand_in });
  await connect(page);
  await page.click('#receive-memory');
  await page.evaluate((dumps) => { for (const d of dumps) window.midi_stand_in.deliver(d); }, all_slots.map((k) => Array.from(k.dump)));
  await page.waitForFunction(() => /^All 32 kit patches received\.$|\d+ of 32/.test(document.querySelector('#memory-status').textContent) &&
    document.querySelectorAll('#tabs [role=tab]').length >= 34, { polling: 100, timeout: 30000 }).catch(() => {});
  assert.deepEqual(errors, []);
  assert.equal(await memory_status(page), 'All 32 kit patches received.');
  await page.close();
});

// MIDI carries 31,250 bits a second, ten to a byte (start, eight, stop): a dump's time on
// the wire, in ms.
const on_wire = (dump) => dump.length * 10 / 31.25;

// Each dump sent after another is timestamped to go out no sooner than the gap after the
// last byte of the one before it.
function assert_silence(sent, stamps, gap, why) {
  for (let n = 1; n < sent.length; n++) {
    const silence = stamps[n] - (stamps[n - 1] + on_wire(sent[n - 1]));
    assert.ok(silence >= gap - 1e-6, `${why}: ${silence} ms of silence before dump ${n}, where the gap is ${gap}`);
  }
}

const forget_sent = (page) => page.evaluate(() => { for (const list of ['sent', 'times', 'stamps']) window.midi_stand_in[list].length = 0; });

// A page with every slot's kit open (the bank of all 32, internal 16's in the example's
// tab), connected.
async function page_of_all_slots(answers, before_load = midi_stand_in) {
  const { page } = await open_page(b.browser, { before_load });
  const asked = answer_dialogs(page, answers);
  await connect(page);
  await open_files(page, { 'all.syx': Buffer.concat(all_slots.map((k) => k.dump)) });
  await page.waitForFunction(() => document.querySelector('#memory .slot[data-slot="internal 16"] button').title.includes('"I 16"'), { polling: 100 });
  return { page, asked };
}

test('Send all delivers every slot\'s dump in slot order, each after the gap of silence set, after one question naming every patch; two kits for one patch stop it', async () => {
  const { page, asked } = await page_of_all_slots([true, true, true]);
  await open_files(page, { 'copy.kit': example.kit });
  await page.waitForFunction(() => document.querySelector('#memory .slot-conflict'), { polling: 100 });
  assert.equal(await page.$eval('#memory .slot-conflict', (e) => e.dataset.slot), 'internal 16', 'the bank\'s kit and the copy');
  await page.click('#send-all');
  assert.match(await memory_status(page), /^Two kits target one patch: internal 16 \(disco\.kit, copy\.kit\)/);
  assert.equal(asked.length, 0);
  assert.deepEqual(await page.evaluate(() => window.midi_stand_in.sent), []);

  await page.click('#close-tab');
  await page.waitForFunction(() => !document.querySelector('#memory .slot-conflict'), { polling: 100 });
  const expected = await dumps_of_tabs(page);
  assert.deepEqual(expected, all_slots.map((k) => k.dump));
  await page.$eval('#send-gap', (e) => { e.value = '25'; });
  await page.click('#send-all');
  await page.waitForFunction(() => /^Sent 32 of 32/.test(document.querySelector('#memory-status').textContent), { polling: 50, timeout: 30000 });
  const { sent, stamps } = await page.evaluate(() => window.midi_stand_in);
  assert.deepEqual(sent, expected.map((d) => Array.from(d)));
  assert_silence(sent, stamps, 25, 'Send all');
  for (const k of all_slots)
    assert.ok(asked[0].includes(`${k.memory} ${k.patch} ("${k.name}")`), asked[0]);

  // The toolbar's Send and, as soon as it lets another start, the slots ticked, in slot
  // order, whatever order they were ticked in: the gap holds between the two sends too.
  await forget_sent(page);
  await page.$eval('#send-gap', (e) => { e.value = '300'; });
  await page.click('#memory .slot[data-slot="card 3"] input');
  await page.click('#memory .slot[data-slot="internal 7"] input');
  await page.click('#send');
  await page.waitForFunction(() => window.midi_stand_in.sent.length === 1 && !document.querySelector('#send-selected').disabled, { polling: 20 });
  await page.click('#send-selected');
  await page.waitForFunction(() => /^Sent 2 of 2/.test(document.querySelector('#memory-status').textContent), { polling: 50 });
  const after = await page.evaluate(() => window.midi_stand_in);
  assert.equal(after.sent.length, 3);
  assert.ok(expected.some((d) => d.equals(Buffer.from(after.sent[0]))), 'the shown kit\'s dump');
  assert.deepEqual(after.sent.slice(1), [expected[6], expected[18]].map((d) => Array.from(d)));
  assert_silence(after.sent, after.stamps, 300, 'Send, then Send selected');
  assert.match(asked[2], /internal 7 \("I 7"\), card 3 \("C 3"\)\.$/);
  await page.close();
});

test('one send queue: a send started while Send all runs is refused and its button says so; Stop sending stops the run, and nothing is sent twice', async () => {
  const cases = [
    { why: 'Send all again', second: '#send-all' },
    { why: 'Send selected', second: '#send-selected', tick: 'card 1' },
    { why: 'the toolbar\'s Send', second: '#send' },
  ];
  const expected = all_slots.map((k) => Array.from(k.dump));
  for (const c of cases) {
    const { page, asked } = await page_of_all_slots([true, true]);
    if (c.tick)
      await page.click(`#memory .slot[data-slot="${c.tick}"] input`);
    await page.click('#send-all');
    await page.waitForFunction(() => window.midi_stand_in.sent.length >= 1, { polling: 20 });
    await page.click(c.second);
    const running = await page.$$eval('#send-all, #send-selected, #send', (bs) => bs.map((e) => ({ id: e.id, disabled: e.disabled, title: e.title })));
    await page.click('#send-stop');
    await page.waitForFunction(() => /^Stopped: \d+ of 32 sent\./.test(document.querySelector('#memory-status').textContent), { polling: 50 });
    // Nothing more once the next dump would have been due.
    const { sent, stamps } = await page.evaluate(() => window.midi_stand_in);
    await page.waitForFunction((t) => performance.now() > t, { polling: 50 }, stamps.at(-1) + on_wire(sent.at(-1)) + 300);
    const n = Number((await memory_status(page)).match(/^Stopped: (\d+)/)[1]);
    assert.deepEqual(await page.evaluate(() => window.midi_stand_in.sent), expected.slice(0, n), c.why);
    assert.equal(asked.length, 1, `${c.why}: no second question`);
    for (const button of running) {
      assert.equal(button.disabled, true, `${c.why}: ${button.id} while sending`);
      assert.match(button.title, /Stop sending/, `${c.why}: ${button.id}`);
    }
    const stopped = await page.$$eval('#send-all, #send-selected, #send', (bs) => bs.map((e) => e.disabled));
    assert.deepEqual(stopped, [false, false, false], `${c.why}: once stopped`);
    await page.close();
  }
});

test('the gap takes only what its field shows as valid: any other value refuses to send, saying why', async () => {
  const cases = [
    { typed: '-5', valid: false }, { typed: '10001', valid: false }, { typed: '2.5', valid: false },
    { typed: '', valid: false }, { typed: 'abc', valid: false }, { typed: '0', valid: true }, { typed: '10000', valid: true },
  ];
  const { page } = await open_page(b.browser, { before_load: midi_stand_in });
  const asked = answer_dialogs(page, cases.flatMap(() => [false, false]));
  await connect(page);
  for (const c of cases) {
    await page.click('#send-gap', { clickCount: 3 });
    await page.keyboard.press('End');
    for (let n = 0; n < 8; n++)
      await page.keyboard.press('Backspace');
    if (c.typed)
      await page.keyboard.type(c.typed);
    const shown_invalid = await page.$eval('#send-gap', (e) => e.matches(':invalid'));
    assert.equal(shown_invalid, !c.valid, `${c.typed}: the field shows it`);
    const questions = asked.length;
    await page.click('#send-all');
    await page.click('#send');
    if (c.valid) {
      assert.equal(asked.length, questions + 2, `${c.typed}: both ask`);
    } else {
      assert.equal(asked.length, questions, `${c.typed}: no question`);
      assert.match(await memory_status(page), /^The gap between dumps takes a whole number of milliseconds from 0 to 10000\./, c.typed);
      assert.match(await page.$eval('#midi-status', (e) => e.textContent), /^The gap between dumps takes a whole number of milliseconds from 0 to 10000\./, c.typed);
      assert.equal(await page.$eval('#send-gap', (e) => e.getAttribute('aria-invalid')), 'true', c.typed);
    }
  }
  assert.deepEqual(await page.evaluate(() => window.midi_stand_in.sent), []);
  await page.close();
});

test('in a background tab the dumps due within the next second are handed to the output ahead, each with its time, so the pace holds', async () => {
  const hidden = () => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
  };
  const { page } = await page_of_all_slots([true], `(${midi_stand_in})(); (${hidden})();`);
  await page.click('#send-all');
  await page.waitForFunction(() => window.midi_stand_in.sent.length >= 1, { polling: 20 });
  const { sent, times, stamps } = await page.evaluate(() => window.midi_stand_in);
  assert.ok(sent.length >= 2, `${sent.length} handed at once`);
  assert.ok(times[1] < stamps[1], 'the second dump handed before its time');
  assert_silence(sent, stamps, 300, 'in a background tab');
  await page.click('#send-stop');
  await page.waitForFunction(() => /^Stopped:/.test(document.querySelector('#memory-status').textContent), { polling: 50 });
  const handed = await page.evaluate(() => window.midi_stand_in.sent.length);
  assert.match(await memory_status(page), new RegExp(`^Stopped: ${handed} of 32 sent\\.`));
  await page.close();
});

test('two kits for one patch: the slot and the buttons that need one kit a patch say so, and Export all says it left the bank out', async () => {
  const downloads = work_dir();
  const { page } = await open_page(b.browser, { download_dir: downloads.dir });
  try {
    await open_files(page, { 'copy.kit': example.kit });
    await page.waitForFunction(() => document.querySelector('#memory .slot-conflict'), { polling: 100 });
    const conflict = /Two kits target one patch: internal 16 \(disco\.kit, copy\.kit\)/;
    assert.match(await page.$eval('#memory .slot[data-slot="internal 16"] button', (e) => e.textContent), /two kits/);
    const titles = () => page.$$eval('#send-all, #send-selected, #save-bank, #export-all', (bs) => bs.map((e) => e.title));
    for (const title of await titles())
      assert.match(title, conflict);
    assert.equal(await page.$$eval('button.conflicted', (bs) => bs.length), 4, 'the four outlined');
    await page.click('#export-all');
    const zip = unzipSync(new Uint8Array(await downloaded(downloads.dir, 'zeb-export.zip')));
    assert.deepEqual(Object.keys(zip).sort(), ['copy.kit', 'disco.kit', 'drums.dat', 'output01.dat']);
    const said = await memory_status(page);
    assert.match(said, /module-memory\.syx/);
    assert.match(said, conflict);

    await page.click('#close-tab');
    await page.waitForFunction(() => !document.querySelector('#memory .slot-conflict'), { polling: 100 });
    for (const title of await titles())
      assert.doesNotMatch(title, /Two kits/);
    assert.equal(await page.$('button.conflicted'), null);
    assert.doesNotMatch(await page.$eval('#memory .slot[data-slot="internal 16"] button', (e) => e.textContent), /two kits/);
  } finally {
    downloads.done();
    await page.close();
  }
});

// The tabs as stored, by name.
// The stored tabs' texts by their names.
const stored_texts = async (page) => Object.fromEntries((await stored_tabs(page)).map((t) => [t.name, t.text]));

test('a dump goes where receiving puts it whether it arrives or its bank is opened: into the tab of its slot unless that holds unsaved text and the answer is no, else a new tab named by its slot', async () => {
  const arrived = zeb_convert('r.kit', example.kit.replace('"Disco 666"', '"Arrived"'), example_sides).dump;
  const bank = Buffer.concat([arrived, kit_for('card', 5).dump]);
  const cases = [
    { how: 'receive', file: 'received.syx' },
    { how: 'MIDI input', file: 'received.syx' },
    { how: 'open', file: 'bank.syx' },
    { how: 'receive', file: 'received.syx', typed: true },
    { how: 'open', file: 'bank.syx', typed: true },
  ];
  for (const c of cases) {
    const why = `${c.how}${c.typed ? ', the slot\'s tab unsaved' : ''}`;
    const { page } = await open_page(b.browser, { before_load: midi_stand_in });
    const asked = answer_dialogs(page, [false]);
    await connect(page);
    if (c.typed) {
      await page.evaluate(() => window.zeb_page.view().focus());
      await page.keyboard.type('// mine\n');
      await page.waitForFunction(() => document.querySelector('#tabs [role=tab]').textContent.includes('\u2022'));
    }
    if (c.how === 'open') {
      await open_files(page, { [c.file]: bank });
    } else {
      if (c.how === 'receive')
        await page.click('#receive-memory');
      await page.evaluate((dumps) => { for (const d of dumps) window.midi_stand_in.deliver(d); }, [Array.from(arrived), Array.from(kit_for('card', 5).dump)]);
    }
    await page.waitForFunction(() => document.querySelector('#memory .slot[data-slot="card 5"] button').title.includes('"C 5"') &&
      document.querySelector('#memory .slot[data-slot="internal 16"] button').title.includes('"Arrived"'), { polling: 100 });
    // unzeb names a bank's kits by their slots: kits[0] is internal 16's, kits[1] card 5's.
    const names = unzeb_read(c.file, bank).kits.map((k) => k.name);
    const stored = await stored_texts(page);
    const dump_of = (name) => zeb_convert(name, stored[name], example_sides).dump;
    assert.deepEqual(dump_of(names[1]), kit_for('card', 5).dump, why);
    if (c.typed) {
      assert.equal(asked.length, 1, why);
      assert.match(asked[0], /disco\.kit/, why);
      assert.deepEqual(dump_of(names[0]), arrived, why);
      assert.equal(stored['disco.kit'], '// mine\n' + example.kit, why);
      assert.equal(await page.$eval('#memory .slot-conflict', (e) => e.dataset.slot), 'internal 16', why);
    } else {
      assert.equal(asked.length, 0, why);
      assert.deepEqual(Object.keys(stored), ['disco.kit', 'output01.dat', 'drums.dat', names[1]], why);
      assert.deepEqual(dump_of('disco.kit'), arrived, why);
      assert.equal(await page.$('#memory .slot-conflict'), null, why);
    }
    await page.close();
  }
});

test('more dumps arriving than the module has kit patches: one question before any further one is placed', async () => {
  const again = zeb_convert('k.kit', kit_for('card', 16).text.replace('"C 16"', '"Again"'), example_sides).dump;
  const cases = [
    { answers: [false], asked: 1, card16: '"C 16"' },
    { answers: [true, true], asked: 2, card16: '"Again"' },
  ];
  for (const c of cases) {
    const { page } = await open_page(b.browser, { before_load: midi_stand_in });
    const asked = answer_dialogs(page, [...c.answers]);
    await connect(page);
    await page.evaluate((dumps) => { for (const d of dumps) window.midi_stand_in.deliver(d); }, [...all_slots.map((k) => Array.from(k.dump)), Array.from(again)]);
    await page.waitForFunction(() => document.querySelectorAll('#tabs [role=tab]').length === 34, { polling: 100, timeout: 30000 });
    for (let n = 0; n < 200 && asked.length < c.asked; n++)
      await new Promise((r) => setTimeout(r, 50));
    await page.waitForFunction((want) => document.querySelector('#memory .slot[data-slot="card 16"] button').title.includes(want) &&
      /"C 15"/.test(document.querySelector('#memory .slot[data-slot="card 15"] button').title), { polling: 100, timeout: 30000 }, c.card16);
    assert.equal(asked.length, c.asked, asked.join(' | '));
    assert.match(asked[0], /32/);
    if (!c.answers[0])
      await page.waitForFunction(() => /1 further kit dump left out/.test(document.querySelector('#memory-status').textContent), { polling: 100 });
    await page.close();
  }
});

// The name unzeb gives the kit file it reads from that slot's dump in disco.syx, a bank
// that holds another slot's dump too.
function unzeb_kit_name(slot) {
  const [memory, patch] = slot.split(' ');
  const other = kit_for(memory === 'card' ? 'internal' : 'card', 1);
  const read = unzeb_read('disco.syx', Buffer.concat([kit_for(memory, Number(patch)).dump, other.dump]));
  const kit = read.kits.find((k) => {
    const json = unzeb_json(zeb_convert('k.kit', k.text, example_sides).dump)[0];
    return `${json.memory} ${json.patchnum}` === slot;
  });
  return kit.name;
}

test('a kit copied to another slot converts to that slot\'s dump, under the name unzeb would give it; a move changes its own text and undo brings it back', async () => {
  const no_card = example.kit.replace(/^use-card = 0;.*\n/m, '');
  const cases = [
    { why: 'the example, to a card patch', text: example.kit, to: 'card 5' },
    { why: 'a kit that does not name its memory, to a card patch', text: no_card, to: 'card 9' },
    { why: 'the example, to another internal patch', text: example.kit, to: 'internal 2' },
  ];
  for (const c of cases) {
    const { page } = await open_page(b.browser);
    const asked = answer_dialogs(page, ['copy.kit']);
    if (c.text !== example.kit) {
      await page.evaluate((t) => { const v = window.zeb_page.view(); v.dispatch({ changes: { from: 0, to: v.state.doc.length, insert: t } }); }, c.text);
      await page.waitForFunction(() => document.querySelector('#tabs [role=tab]').textContent.includes('\u2022'));
      await converted(page, 2);
    }
    await page.select('#slot-target', c.to);
    await page.click('#copy-kit');
    await page.waitForFunction(() => document.querySelectorAll('#tabs [role=tab]').length === 4);
    assert.equal(asked.length, 1);
    assert.deepEqual(asked.suggested, [unzeb_kit_name(c.to)], c.why);
    const copy = await editor_text(page);
    const json = unzeb_json(zeb_convert('copy.kit', copy, example_sides).dump)[0];
    assert.equal(`${json.memory} ${json.patchnum}`, c.to, c.why);
    assert.equal(json.name, 'Disco 666');

    await page.click('#tab-0');
    await page.select('#slot-target', c.to);
    await page.click('#move-kit');
    const moved = await editor_text(page);
    const moved_json = unzeb_json(zeb_convert('disco.kit', moved, example_sides).dump)[0];
    assert.equal(`${moved_json.memory} ${moved_json.patchnum}`, c.to, c.why);
    assert.deepEqual(moved_json.keys, unzeb_json(zeb_convert('disco.kit', c.text, example_sides).dump)[0].keys);
    await page.evaluate(() => window.zeb_page.view().focus());
    await page.keyboard.down('Control');
    await page.keyboard.press('z');
    await page.keyboard.up('Control');
    assert.equal(await editor_text(page), c.text, c.why);
    await page.close();
  }
});

test('pressing and releasing a key sends note-on and note-off on the kit\'s channel; leaving the page silences what sounds', async () => {
  const { page } = await open_page(b.browser, { before_load: midi_stand_in });
  await connect(page);
  const json = unzeb_json(zeb_convert('disco.kit', example.kit, example_sides).dump, 'drums.dat', example.singles)[0];
  const key = json.keys[0].key.number;
  const status = json['MIDI-channel'] - 1;
  await page.$eval('#velocity', (e) => { e.value = '90'; });
  const rect = await page.$(`#keyboard rect[data-number="${key}"]`);
  const box = await rect.boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height - 5);
  await page.mouse.down();
  await page.mouse.up();
  // On the chosen key, Enter plays it too.
  await page.keyboard.down('Enter');
  await page.keyboard.up('Enter');
  await page.mouse.move(box.x + box.width / 2, box.y + box.height - 5);
  await page.mouse.down();
  await page.evaluate(() => window.dispatchEvent(new Event('pagehide')));
  const sent = await page.evaluate(() => window.midi_stand_in.sent);
  const on = [0x90 | status, key, 90];
  const off = [0x80 | status, key, 0];
  assert.deepEqual(sent, [on, off, on, off, on, off]);
  await page.close();
});

test('comparing two kits outlines exactly the keys whose fields differ in unzeb -j, and lists each field', async () => {
  const other_text = example.kit.replace('C1   "Kick 1"      C3   0    100  A;', 'C1   "Kick 1"      C3   0    90   A;')
    .replace(/^\{ key = A2;.*\n/m, '').replace('volume = 90;', 'volume = 80;');
  const { page } = await open_page(b.browser);
  await open_files(page, { 'other.kit': other_text });
  await page.click('#tab-0');
  // Until disco.kit's conversion is shown, the list offers the kits other than other.kit.
  await page.waitForFunction(() => [...document.querySelector('#compare-with').options].some((o) => o.value === 'other.kit'), { polling: 100 });
  await page.select('#compare-with', 'other.kit');
  await page.waitForFunction(() => !document.querySelector('#compare-table').hidden, { polling: 100 });
  const mine = unzeb_json(zeb_convert('disco.kit', example.kit, example_sides).dump, 'drums.dat', example.singles)[0];
  const other = unzeb_json(zeb_convert('other.kit', other_text, example_sides).dump, 'drums.dat', example.singles)[0];
  const fields = (k) => (k ? JSON.stringify({ ...k, key: undefined }) : '');
  const by = (kit) => new Map(kit.keys.map((k) => [k.key.number, k]));
  const want = [...new Set([...by(mine).keys(), ...by(other).keys()])].filter((n) => fields(by(mine).get(n)) !== fields(by(other).get(n))).sort((x, y) => x - y);
  assert.ok(want.length >= 2, `${want.length} keys differ`);
  const marked = await page.$$eval('#keyboard rect.differs', (r) => r.map((e) => Number(e.dataset.number)).sort((x, y) => x - y));
  assert.deepEqual(marked, want);
  const rows = await page.$$eval('#compare-table tbody tr', (trs) => trs.map((tr) => tr.firstChild.textContent));
  assert.deepEqual(rows, ['volume', ...want.map((n) => `key ${(by(mine).get(n) || by(other).get(n)).key.note} (${n})`)]);
  await page.close();
});

test('Export all then opening its .zip brings back every tab byte for byte; a full storage is reported and nothing typed is lost', async () => {
  const downloads = work_dir();
  const full = () => { Storage.prototype.setItem = () => { throw new DOMException('full', 'QuotaExceededError'); }; };
  const { page } = await open_page(b.browser, { before_load: full, download_dir: downloads.dir });
  try {
    const wide = Buffer.concat([Buffer.from([0xFF, 0xFE]), Buffer.from('a side file\n', 'utf16le')]);
    await open_files(page, { 'wide.dat': wide });
    await page.click('#tab-0');
    await page.evaluate(() => window.zeb_page.view().focus());
    await page.keyboard.type('// typed while the storage is full\n');
    await page.waitForFunction(() => /Export all/.test(document.querySelector('#store-status').textContent), { polling: 100 });
    await page.click('#export-all');
    const zip = unzipSync(new Uint8Array(await downloaded(downloads.dir, 'zeb-export.zip')));
    assert.deepEqual(Object.keys(zip).sort(), ['disco.kit', 'drums.dat', 'module/module-memory.syx', 'output01.dat', 'wide.dat']);
    assert.equal(Buffer.from(zip['disco.kit']).toString('utf8'), '// typed while the storage is full\n' + example.kit);
    assert.deepEqual(Buffer.from(zip['wide.dat']), wide);
    assert.deepEqual(Buffer.from(zip['module/module-memory.syx']), zeb_convert('disco.kit', '// typed while the storage is full\n' + example.kit, example_sides).dump);

    const { page: fresh } = await open_page(b.browser);
    const count = await conversions(fresh);
    const input = await fresh.$('#file-input');
    await input.uploadFile(`${downloads.dir}/zeb-export.zip`);
    await converted(fresh, count + 1);
    assert.deepEqual(await tab_names(fresh), ['disco.kit', 'output01.dat', 'drums.dat', 'wide.dat']);
    const stored = await stored_tabs(fresh);
    assert.equal(stored[0].text, '// typed while the storage is full\n' + example.kit);
    assert.deepEqual(Buffer.from(stored[3].bytes, 'base64'), wide);
    await fresh.close();
  } finally {
    downloads.done();
    await page.close();
  }
});
