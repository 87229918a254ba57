// zeb.html's wiring. Each part of the page is a module that keeps its own state: the
// tabs (tabs.js), the shown kit's conversion (conversion.js), the messages and their
// marks (messages.js), files in and out (files.js), the module's memory (memory.js),
// comparing (compare.js), playing a key (play.js), the kit pane and the keyboard. This
// makes them, hands each what it needs of the others, and connects what belongs to no
// one part: MIDI and Send. What the page shows of a kit is what zeb and unzeb print and
// what the programs' facts say; the page's own rules are the ones it needs to run them:
// which tab is a kit (tabs.js), when to convert, how MIDI is sent and received.
import { convert_kit, read_sysex, page_facts, settings_messages } from './convert.js';
import { load_setting, store_setting } from './store.js';
import { run } from './run.js';
import { marks_shown, goto_line, set_singles, set_kit_facts } from './editor.js';
import { make_keyboard } from './keyboard.js';
import { make_midi } from './midi.js';
import { make_tabs, is_kit } from './tabs.js';
import { make_messages } from './messages.js';
import { make_conversion } from './conversion.js';
import { make_files } from './files.js';
import { make_memory } from './memory.js';
import { make_send_queue } from './module.js';
import { make_compare } from './compare.js';
import { make_play } from './play.js';
import { make_kit_pane } from './kit_pane.js';
import { make_header_panel } from './header_panel.js';
import { make_quick_fixes } from './quick_fix.js';
import { make_key_actions } from './key_actions.js';
import { after_first_view } from './first_view.js';
import { make_key_panel } from './key_panel.js';
import { make_live_send } from './live_send.js';
import { make_pad_hits } from './pad_hits.js';
import example_kit from '../../examples/disco.kit';
import example_output from '../../examples/output01.dat';
import example_singles from '../../examples/drums.dat';
import new_kit from '../../examples/new.kit';

const $ = (id) => document.getElementById(id);
const settings = () => ({ channel: $('channel').value.trim() });
const schedule = () => conversion.schedule();

const tabs = make_tabs(
  { bar: $('tabs'), editor: $('editor'), save_text: $('save-text'), close_tab: $('close-tab'), store_status: $('store-status'), status: $('tabs-status') },
  {
    edited: (tab, elsewhere) => { if (!elsewhere) live.on_edit(); schedule(); },
    // The key chosen was another kit's.
    kit_changed: () => { if (keyboard) keyboard.let_go(); key_chosen(null); schedule(); },
    shown: () => messages.mark(tabs.view(), tabs.active()),
  });

const messages = make_messages({
  messages: $('messages'), messages_title: $('messages-title'), dump_messages: $('dump-messages'), dump_title: $('dump-title'),
  unzeb_messages: $('unzeb-messages'), unzeb_title: $('unzeb-title'),
}, (file, line) => {
  const tab = tabs.find(file);
  if (tab) {
    tabs.show(tab);
    goto_line(tabs.view(), line);
  }
});

// The keyboard, the kit pane and the memory's slots are drawn from what the programs
// tell of them, once the editor and the tabs are shown and the programs compiled; the
// first conversion waits for that. The kit colours come in the view after it.
let keyboard = null;
let kit_pane = null;
let dump_size = null;
let kit_fields = null;  // the table of the kit's fields, from zeb-facts
const ready = after_first_view().then(page_facts).then((facts) => {
  keyboard = make_keyboard($('keyboard'), $('key-details'), facts.keys, facts.fields, (n) => { goto_key(n); key_chosen(n); }, player.play);
  kit_fields = facts.fields;
  kit_pane = make_kit_pane({ pane: $('kit-pane'), info: $('kit-info'), state: $('kit-state'), legend: $('legend') }, facts.channels);
  midi.set_limit(facts.dump_size);
  dump_size = facts.dump_size;
  memory.set_slots(facts);
  return facts;
});

let first_shown = null;
const first_converted = new Promise((resolve) => { first_shown = resolve; });
first_converted.then(after_first_view).then(() => ready).then((facts) => {
  set_kit_facts(facts);
  tabs.colour_kits();
  check_channel();
});

const conversion = make_conversion(tabs, settings, ready, show_conversion, (error) => {
  if (error)
    $('why').textContent = error;
  document.body.dataset.converted = String(Number(document.body.dataset.converted || 0) + 1);
  if (!document.body.dataset.firstShown) {
    document.body.dataset.firstShown = String(performance.now());
    first_shown();
  }
  document.dispatchEvent(new Event('zeb-shown'));
  memory.draw_conversion();
});

function show_conversion(latest) {
  messages.show_conversion(latest);
  const why = !latest ? 'Open or create a kit file (.kit) to convert it.'
    : latest.dump ? `zeb wrote ${latest.dump_name}, ${latest.dump.length} bytes.`
    : `No dump: zeb ended with status ${latest.status}. Saving and sending need a kit that converts.`;
  $('why').textContent = why;
  $('save-syx').disabled = !latest || !latest.dump;
  $('save-syx').title = latest && latest.dump ? 'Download ' + latest.dump_name : why;
  update_send();
  messages.mark(tabs.view(), tabs.active());
  const shown = conversion.shown();
  kit_pane.show(shown, latest);
  keyboard.show(shown && shown.kit_json);
  set_singles(latest && latest.log.run && latest.log.run.singles ? latest.log.run.singles : []);
  tabs.draw();
}

// The record that assigned the key, in the kit tab, without taking the keyboard's focus.
function goto_key(number) {
  const shown = conversion.shown();
  const place = shown && shown.log.run && shown.log.run.keys ? shown.log.run.keys[number] : null;
  const tab = place && tabs.find(shown.kit_name);
  if (!tab)
    return;
  if (tabs.active() !== tab)
    tabs.show(tab);
  goto_line(tabs.view(), place.line, place.column, false);
}

const files = make_files({
  open: $('open'), file_input: $('file-input'), save_text: $('save-text'), save_syx: $('save-syx'),
  new_kit: $('new-kit'), new_side: $('new-side'), export_all: $('export-all'),
}, {
  tabs, messages, facts: ready, conversion: () => conversion.latest(), bank: () => memory.bank(),
  status: $('memory-status'), new_kit, schedule, place_sysex: (result) => memory.place_file(result),
});

const compare = make_compare(
  { select: $('compare-with'), table: $('compare-table'), caption: $('compare-caption'), mine: $('compare-mine'), other: $('compare-other') },
  {
    mark_keys: (numbers) => { if (keyboard) keyboard.mark(numbers); },
    fields: () => kit_fields,
    shown: () => conversion.shown(),
    others: () => tabs.all().filter((t) => is_kit(t.name) && t !== tabs.kit())
      .map((t) => ({ name: t.name, kit_json: () => memory.conversion_of(t).kit_json })),
  });

// Every dump the page sends goes through this one queue: the memory's and Send's.
const queue = make_send_queue(() => { memory.show_queue(); update_send(); });

const memory = make_memory({
  memory: $('memory'), status: $('memory-status'), unplaced: $('unplaced'), save_bank: $('save-bank'),
  receive: $('receive-memory'), send_all: $('send-all'), send_selected: $('send-selected'), stop: $('send-stop'),
  gap: $('send-gap'), target: $('slot-target'), copy: $('copy-kit'), move: $('move-kit'), export_all: $('export-all'),
}, {
  tabs, conversion, messages, files, midi: { input: () => midi.input(), output: () => midi.output() }, queue, settings, schedule,
  shown: () => { compare.show(); document.dispatchEvent(new Event('zeb-memory')); },
});

const player = make_play(() => midi.output(), () => { const s = conversion.shown(); return s && s.kit_json; }, $('velocity'));

$('close-tab').addEventListener('click', () => { if (tabs.close_active()) schedule(); });

// The default channel reaches zeb as its environment for the kits that set none; zeb says
// whether it takes the value, and the field keeps it for the next visit.
async function check_channel() {
  const value = settings().channel;
  const told = await settings_messages({ channel: value });
  if (settings().channel !== value)
    return;  // typed on since: the later check tells
  $('channel').setAttribute('aria-invalid', String(told.length > 0));
  $('channel-told').textContent = told.join(' ');
}
$('channel').value = load_setting('channel');
$('channel').addEventListener('input', () => {
  store_setting('channel', $('channel').value);
  check_channel();
  schedule();
});

// MIDI in: each sysex message is read as a file of its own (received-01.syx, ...) and its
// kits land in their slots (memory.js); other messages are counted.
let received = 0;
let skipped = 0;
let dropped = 0;
const received_name = () => `received-${String(++received).padStart(2, '0')}.syx`;
const skipped_text = () => `${skipped} other MIDI message${skipped === 1 ? '' : 's'} skipped.`;

function show_midi_count() {
  const parts = [];
  if (skipped)
    parts.push(skipped_text());
  if (dropped)
    parts.push(`${dropped} System Exclusive message${dropped === 1 ? '' : 's'} longer than a kit dump (${dump_size} bytes) dropped.`);
  $('midi-count').textContent = parts.join(' ');
}
const midi = make_midi({
  status: $('midi-status'),
  outputs: $('midi-out'),
  inputs: $('midi-in'),
  on_sysex: (bytes) => memory.receive(received_name(), bytes, !memory.receiving() && skipped ? [skipped_text()] : []),
  on_other: (data) => { if (pads.take(data)) return; skipped++; show_midi_count(); },
  on_dropped: () => { dropped++; show_midi_count(); },
  on_change: update_send,
});

function update_send() {
  const latest = conversion.latest();
  $('send').disabled = !(latest && latest.dump && latest.kit_json && midi.output()) || queue.busy();
  $('send').title = !midi.output() ? 'Connect MIDI and choose an output first.'
    : !(latest && latest.dump) ? 'No dump to send: the kit has errors.'
    : queue.busy() ? 'Sending: wait for it to end, or press Stop sending.'
    : 'Send the dump to ' + (midi.output().name || 'the output');
  live.update();
}

$('midi-connect').addEventListener('click', async () => {
  if (await midi.connect())
    $('midi-connect').disabled = true;
});
$('midi-out').addEventListener('change', () => { player.silence(); update_send(); });
if (!midi.supported()) {
  $('midi-status').textContent = 'This browser has no Web MIDI: open and save files, and send them with another tool.';
  $('midi-connect').disabled = true;
}

$('send').addEventListener('click', () => {
  const port = midi.output();
  const latest = conversion.latest();
  if (!port || !latest || !latest.dump || !latest.kit_json || queue.busy())
    return;
  const gap = memory.gap((why) => { $('midi-status').textContent = why; });
  if (gap === null)
    return;
  const kit = latest.kit_json;
  const question = `Send "${kit.name}" to ${port.name || 'the output'}? It replaces ${kit.memory} kit patch ${kit.patchnum} in the module.`;
  if (!window.confirm(question))
    return;
  const { dump, dump_name } = latest;
  queue.start(port, [dump], gap, () => {}).then(({ sent }) => {
    if (sent)
      $('midi-status').textContent = `Sent ${dump_name} (${dump.length} bytes) for ${kit.memory} kit patch ${kit.patchnum}.`;
  });
});

// The tabs are in storage already; this keeps the last keystroke too. No key sounds on
// once the page is gone.
window.addEventListener('pagehide', () => { tabs.store(); player.silence(); });
document.addEventListener('visibilitychange', () => { if (document.hidden) player.silence(); });

// The header's panel and the messages' quick fixes: edits of the shown kit's text, each
// made once zeb says it does what it is meant to (checked_edit.js). The fixes are in
// place before the first conversion lists its messages.
const editing = { tabs, settings, conversion };
let header_panel = null;
ready.then((facts) => {
  header_panel = make_header_panel({ box: $('header-panel'), status: $('header-status') }, editing, facts);
  const quick = make_quick_fixes(editing, facts, (text) => { $('fix-status').textContent = text; });
  messages.set_fixes(quick.fixes_of, quick.mark_of);
});
document.addEventListener('zeb-shown', () => { if (header_panel) header_panel.show(); });

// Assign and Unassign on the key chosen on the keyboard, each one edit of the kit's text.
make_key_actions({ box: $('key-actions'), keyboard: $('keyboard') }, {
  tabs, conversion, settings, ready, chosen: () => (keyboard ? keyboard.chosen() : null),
});

// The key's panel: the chosen key's record, redrawn after each conversion before the
// page says it is shown, its changes edits of the kit's text.
let key_panel = null;
function key_chosen(number) {
  if (key_panel)
    key_panel.choose(number);
}
ready.then((facts) => {
  key_panel = make_key_panel(
    { panel: $('key-panel'), state: $('key-panel-state'), fields: $('key-fields'), told: $('key-panel-told') },
    facts, { tabs, conversion, settings });
});
document.addEventListener('zeb-shown', () => { if (key_panel) key_panel.show(); });


// Send as I edit: each edit made in this window that converts is sent once the typing
// settles, through the one queue. Pads played on the module: the key marked, and the
// cursor put on its record while the editor shows the kit, leaving the focus where it is;
// a pad hit taken so is not counted among the messages skipped.
const live = make_live_send({ check: $('live-send'), text: $('live-send-text'), status: $('midi-status') }, {
  conversion, queue, output: () => midi.output(), gap: (say_why) => memory.gap(say_why),
});
document.addEventListener('zeb-shown', () => live.on_conversion());
// Stop sending sends nothing further: the edit waiting for the run is dropped before the
// run's end would let it go.
document.addEventListener('click', (e) => { if (e.target.closest && e.target.closest('#send-stop')) live.drop(); }, true);
const pads = make_pad_hits($('pad-hits'), {
  shown: () => conversion.shown(),
  mark: (number) => { if (keyboard) keyboard.hit(number); },
  go_to: (number) => { if (tabs.active() === tabs.kit()) goto_key(number); },
});

// For the tests and the benchmark: the same functions the page's controls use.
window.zeb_page = {
  run, convert_kit, read_sysex, page_facts, timings: conversion.timings, view: () => tabs.view(), store_due: () => tabs.store_due(),
  marks: () => marks_shown(tabs.view().state), marked: () => marks_shown(tabs.view().state, true),
};

tabs.start([{ name: 'disco.kit', text: example_kit }, { name: 'output01.dat', text: example_output }, { name: 'drums.dat', text: example_singles }]);
schedule();
