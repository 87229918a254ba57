// zeb.html: the tabs, the editor, the messages, the keyboard, files and MIDI, wired
// together. zeb and unzeb decide everything; this script shows what they print.
import { convert_kit, convert_kit_now, read_sysex, page_facts, file_name_ok } from './convert.js';
import { compile, run } from './run.js';
import { make_state, make_view, show_marks as mark_lines, marks_shown, goto_line, set_singles } from './editor.js';
import { make_keyboard } from './keyboard.js';
import { make_midi } from './midi.js';
import { load_tabs, store_tabs } from './store.js';
import { slots_of, slot_name, placed, make_memory_view, slot_changes, send_dumps } from './module.js';
import { zipSync, unzipSync, strToU8 } from 'fflate';
import example_kit from '../../examples/disco.kit';
import example_output from '../../examples/output01.dat';
import example_singles from '../../examples/drums.dat';
import new_kit from '../../examples/new.kit';

const $ = (id) => document.getElementById(id);

// tab: {name, text, saved (the text as last saved or opened), state (the editor's),
// bytes (the file's bytes as opened, while its text is unchanged; else null)}
let tabs = [];
let active = 0;
let kit_tab = null;    // the kit shown: the active tab, or the last kit tab that was
let last = null;       // the last conversion
let good = null;       // the last conversion that wrote a dump
let running = false;
let again = false;
const timings = [];
// The text of a file's bytes, for the editor only: the programs get the bytes.
const decoder = new TextDecoder('utf-8', { ignoreBOM: true });

// The editor, made by start() with the first tab's text.
let view = null;
let show_kit = () => {};
let mark_keys = () => {};
let dump_size = null;
let slots = [];
let memory_view = null;
// The keyboard and the module's memory are drawn from what the programs tell of them,
// once they are compiled.
const ready = page_facts().then((facts) => {
  const keyboard = make_keyboard($('keyboard'), $('key-details'), facts.keys, goto_key, play);
  show_kit = keyboard.show;
  mark_keys = keyboard.mark;
  midi.set_limit(facts.dump_size);
  dump_size = facts.dump_size;
  slots = slots_of(facts);
  memory_view = make_memory_view($('memory'), slots, choose_slot);
  for (const slot of slots)
    $('slot-target').add(new Option(slot_name(slot), slot.key));
});

function is_kit(name) { return /\.kit$/i.test(name); }
function is_sysex(name) { return /\.(syx|bin|hex|txt)$/i.test(name); }

function add_tab(name, text, saved = text, bytes = null) {
  const tab = { name, text, saved, state: null, bytes };
  tabs.push(tab);
  return tab;
}

// A tab's editor state is made when it is first shown.
function state_of(tab) {
  if (!tab.state) {
    tab.state = make_state(tab.text, is_kit(tab.name), (t) => edited(tab, t));
    tab.marked = false;
  }
  return tab.state;
}

function find_tab(name) { return tabs.find((t) => t.name === name); }

function unsaved(tab) { return tab.text !== tab.saved; }

// The tab bar keeps its buttons from one drawing to the next, so that a click or the
// keyboard's focus is not lost to a redrawing while the user types.
function draw_tabs() {
  const bar = $('tabs');
  while (bar.children.length > tabs.length)
    bar.lastChild.remove();
  while (bar.children.length < tabs.length) {
    const b = document.createElement('button');
    const n = bar.children.length;
    b.type = 'button';
    b.id = 'tab-' + n;
    b.setAttribute('role', 'tab');
    b.setAttribute('aria-controls', 'editor');
    b.addEventListener('click', () => activate(n));
    b.addEventListener('keydown', (e) => {
      const step = e.key === 'ArrowRight' ? 1 : e.key === 'ArrowLeft' ? -1 : 0;
      if (!step)
        return;
      e.preventDefault();
      activate((active + step + tabs.length) % tabs.length);
      $('tab-' + active).focus();
    });
    bar.appendChild(b);
  }
  tabs.forEach((tab, n) => {
    const b = bar.children[n];
    b.setAttribute('aria-selected', String(n === active));
    b.tabIndex = n === active ? 0 : -1;
    b.className = 'tab' + (is_kit(tab.name) ? ' tab-kit' : ' tab-side') + (tab === kit_tab ? ' tab-shown' : '');
    b.textContent = tab.name + (unsaved(tab) ? ' \u2022' : '');
    b.title = (is_kit(tab.name) ? 'kit file' : 'side file') + (unsaved(tab) ? ', not saved' : '') +
      (file_name_ok(tab.name) ? '' : ': this name cannot be a file\'s, so zeb and unzeb never see this tab');
  });
  const tab = tabs[active];
  $('save-text').textContent = tab && is_kit(tab.name) ? 'Save kit' : 'Save file';
  $('save-text').disabled = !tab;
  $('close-tab').disabled = !tab;
}

function activate(n) {
  if (tabs[active])
    tabs[active].state = view.state;
  active = n;
  const tab = tabs[active];
  if (!tab) {
    view.setState(make_state('', false, () => {}));
    draw_tabs();
    return;
  }
  view.setState(state_of(tab));
  if (is_kit(tab.name) && kit_tab !== tab) {
    kit_tab = tab;
    schedule();
  }
  draw_tabs();
  show_marks();
  keep();
}

function edited(tab, text) {
  tab.text = text;
  tab.bytes = null;
  if (!is_kit(tab.name))
    sides_version++;
  if (tab === tabs[active])
    tab.state = view.state;
  draw_tabs();
  keep_soon();
  schedule();
}

function keep() {
  clearTimeout(keep_timer);
  keep_timer = null;
  $('store-status').textContent = store_tabs(tabs, active, tabs.indexOf(kit_tab)) ? ''
    : 'The browser\'s storage is full or closed to this page, so the open files live only in this page now: ' +
      'use Export all to keep them in a file before you leave. Everything else goes on working.';
}

// While the user types, the tabs go to storage after a pause, not within the keystroke.
let keep_timer = null;
function keep_soon() {
  if (keep_timer === null)
    keep_timer = setTimeout(keep, 300);
}

// One conversion at a time, run as soon as the task that asked for it ends, before
// the browser draws again; edits made meanwhile are converted together.
function schedule() {
  if (running) {
    again = true;
    return;
  }
  running = true;
  ready.then(convert_now);
}

function file_of(tab) {
  return { name: tab.name, text: tab.text, bytes: tab.bytes };
}

// The side-file tabs as the programs get them, beside every kit they convert.
function side_files() {
  return tabs.filter((t) => !is_kit(t.name)).map(file_of);
}

function convert_now() {
  try {
    again = false;
    convert_shown();
  } finally {
    running = false;
  }
  if (again) {
    schedule();
    return;
  }
  document.body.dataset.converted = String(Number(document.body.dataset.converted || 0) + 1);
  if (!document.body.dataset.firstShown)
    document.body.dataset.firstShown = String(performance.now());
  document.dispatchEvent(new Event('zeb-shown'));
  memory_soon();
}

function convert_shown() {
  const kit = kit_tab && tabs.includes(kit_tab) ? kit_tab : null;
  const started = performance.now();
  if (!kit) {
    last = null;
    show_result();
    return;
  }
  const sides = side_files();
  try {
    last = convert_kit_now(file_of(kit), sides, { channel: $('channel').value.trim() });
  } catch (e) {
    last = null;
    show_result();
    $('why').textContent = 'The program could not run here: ' + e;
    return;
  }
  last.kit_name = kit.name;
  last.text = kit.text;
  last.sides = sides_version;
  if (last.kit_json)
    good = last;
  const drawn = performance.now();
  show_result();
  const done = performance.now();
  timings.push({ ...last.times, draw: done - drawn, total: done - started });
  if (timings.length > 1000)
    timings.splice(0, timings.length - 1000);
}

// The printed lines of a run, each with its message object where it is one: the
// objects come in the order the lines were printed.
function printed(lines, messages) {
  let next = 0;
  return lines.map((line) => {
    const message = next < messages.length && messages[next].text === line ? messages[next++] : null;
    return { line, message };
  });
}

function severity_of(message) {
  return message.severity === 'warning' ? 'warning' : 'error';
}

function show_marks() {
  const tab = tabs[active];
  if (!tab)
    return;
  const marks = [];
  for (const m of last ? last.log.messages : [])
    if (m.file !== undefined && m.line !== undefined && m.file === tab.name)
      marks.push({ line: m.line, severity: severity_of(m), text: m.text });
  // A tab without marks that gets none is left alone: most edits then cost the editor no
  // second update.
  if (marks.length === 0 && !tab.marked)
    return;
  mark_lines(view, marks);
  tab.marked = marks.length > 0;
}

// The record that assigned the key, in the kit tab, without taking the keyboard's focus.
function goto_key(number) {
  const shown = kit_shown();
  const place = shown && shown.log.run && shown.log.run.keys ? shown.log.run.keys[number] : null;
  const tab = place && find_tab(shown.kit_name);
  if (!tab)
    return;
  if (tabs[active] !== tab)
    activate(tabs.indexOf(tab));
  goto_line(view, place.line, place.column, false);
}

// The conversion whose keys and fields are shown: the last, or while the kit's text
// has an error, the last of that kit that wrote a dump.
function kit_shown() {
  if (!last || last.kit_json)
    return last;
  return good && good.kit_name === last.kit_name ? good : null;
}

// A run's printed lines, each linked to its line where its message object names one.
function message_items(list, lines, messages) {
  for (const { line, message } of printed(lines, messages)) {
    const li = document.createElement('li');
    li.className = message ? 'msg-' + message.severity : 'msg-plain';
    const target = message && message.file !== undefined && message.line !== undefined ? message.file : null;
    if (target !== null) {
      const a = document.createElement('button');
      a.type = 'button';
      a.className = 'msg-link';
      a.textContent = line;
      a.title = 'Go to line ' + message.line + ' of ' + target;
      a.addEventListener('click', () => {
        const n = tabs.findIndex((t) => t.name === target);
        if (n >= 0) {
          activate(n);
          goto_line(view, message.line);
        }
      });
      li.appendChild(a);
    } else {
      li.textContent = line;
    }
    list.appendChild(li);
  }
}

function show_result() {
  $('messages').textContent = '';
  $('messages-title').textContent = last ? `zeb kit ${last.kit_name}` : 'zeb';
  if (last)
    message_items($('messages'), last.messages, last.log.messages);
  show_dump_messages(last);
  const why = !last ? 'Open or create a kit file (.kit) to convert it.'
    : last.dump ? `zeb wrote ${last.dump_name}, ${last.dump.length} bytes.`
    : `No dump: zeb ended with status ${last.status}. Saving and sending need a kit that converts.`;
  $('why').textContent = why;
  $('save-syx').disabled = !last || !last.dump;
  $('save-syx').title = last && last.dump ? 'Download ' + last.dump_name : why;
  update_send();
  show_marks();
  const shown = kit_shown();
  const stale = shown !== null && shown !== last;
  $('kit-pane').classList.toggle('stale', stale);
  $('kit-state').textContent = stale
    ? `The last good conversion of ${shown.kit_name}: the text has an error now, so these are the keys and fields of the last dump zeb wrote.`
    : shown ? `The keys and fields of ${shown.dump_name}, as unzeb -j reads it.` : 'No dump to show yet.';
  show_info(shown && shown.kit_json);
  show_kit(shown && shown.kit_json);
  show_legend(shown || last);
  set_singles(last && last.log.run && last.log.run.singles ? last.log.run.singles : []);
  draw_tabs();
}

// unzeb -j's messages on the dump, apart from zeb's: the keyboard's run, not zeb's.
function show_dump_messages(result) {
  const messages = result && result.unzeb_log ? result.unzeb_log.messages : [];
  const list = $('dump-messages');
  list.textContent = '';
  $('dump-title').hidden = messages.length === 0;
  list.hidden = messages.length === 0;
  if (!messages.length)
    return;
  $('dump-title').textContent = `unzeb ${result.unzeb_args.join(' ')}, reading the dump for the keyboard`;
  message_items(list, messages.map((m) => m.text), messages);
}

// The kit's fields, each row always there, so that nothing moves as the text changes.
function show_info(kit) {
  const info = $('kit-info');
  const rows = [
    ['Name', kit && kit.name], ['Patch', kit && kit.patchnum], ['Memory', kit && kit.memory],
    ['MIDI channel', kit && kit['MIDI-channel']], ['Volume', kit && kit.volume], ['Output patch', kit && kit.output],
    ['Keys', kit && kit.keys.length],
  ];
  const drawn = JSON.stringify(kit ? rows : null);
  if (info.dataset.drawn === drawn)
    return;
  info.dataset.drawn = drawn;
  info.textContent = '';
  for (const [label, value] of rows) {
    const div = document.createElement('div');
    const dt = document.createElement('dt');
    const dd = document.createElement('dd');
    dt.textContent = label;
    dd.textContent = kit ? String(value) : '\u2013';
    dd.dataset.field = label;
    div.append(dt, dd);
    info.appendChild(div);
  }
}

// Each channel's destination, as zeb read the output patch for the kit.
function show_legend(result) {
  const legend = $('legend');
  const outputs = result && result.log.run ? result.log.run.outputs : undefined;
  const drawn = JSON.stringify([outputs, result && result.output_file]);
  if (legend.dataset.drawn === drawn)
    return;
  legend.dataset.drawn = drawn;
  legend.textContent = '';
  if (!outputs)
    return;
  legend.title = result.output_file ? 'From ' + result.output_file : 'No output patch read';
  'ABCDEFGH'.split('').forEach((letter) => {
    const li = document.createElement('li');
    const swatch = document.createElement('span');
    swatch.className = 'swatch';
    swatch.style.background = `var(--ch-${letter})`;
    const text = document.createElement('span');
    text.textContent = `${letter}: ${outputs[letter] ?? '(none)'}`;
    li.append(swatch, text);
    legend.appendChild(li);
  });
}

function download(name, data, type) {
  const url = URL.createObjectURL(new Blob([data], { type }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

function base_name(name) { return name.split('/').pop(); }

$('save-text').addEventListener('click', () => {
  const tab = tabs[active];
  if (!tab)
    return;
  download(base_name(tab.name), tab.bytes || tab.text, 'text/plain');
  tab.saved = tab.text;
  draw_tabs();
  keep();
});

$('save-syx').addEventListener('click', () => {
  if (last && last.dump)
    download(base_name(last.dump_name), last.dump, 'application/octet-stream');
});

// The name the user gives a new tab; a kit's gets .kit, which tells kits from side files.
function ask_name(question, suggestion, kit) {
  let name = (window.prompt(question, suggestion) || '').trim();
  if (!name)
    return null;
  if (kit && !is_kit(name))
    name += '.kit';
  if (!file_name_ok(name)) {
    window.alert(`${name} cannot be a file's name: a tab's name holds no "/" and is neither "." nor "..".`);
    return null;
  }
  if (find_tab(name)) {
    window.alert(`A tab named ${name} is open already.`);
    return null;
  }
  return name;
}

$('new-kit').addEventListener('click', () => {
  const name = ask_name('Name of the new kit file:', 'new.kit', true);
  if (name) {
    add_tab(name, new_kit, '');
    activate(tabs.length - 1);
  }
});

$('new-side').addEventListener('click', () => {
  const name = ask_name('Name of the new side file (an output-patch file or a singles file):', 'output02.dat');
  if (name) {
    add_tab(name, '', '');
    activate(tabs.length - 1);
    schedule();
  }
});

$('close-tab').addEventListener('click', () => {
  const tab = tabs[active];
  if (!tab)
    return;
  if (unsaved(tab) && !window.confirm(`${tab.name} holds text that was not saved. Close it all the same?`))
    return;
  tabs.splice(active, 1);
  tab.state = null;
  if (!is_kit(tab.name))
    sides_version++;
  if (kit_tab === tab)
    kit_tab = tabs.find((t) => is_kit(t.name)) || null;
  active = Math.min(active, tabs.length - 1);
  view.setState(tabs[active] ? state_of(tabs[active]) : make_state('', false, () => {}));
  keep();
  draw_tabs();
  schedule();
});

// Puts a file into the tab of that name, or a new one. file: {name, text, bytes, saved}.
function open_text(file) {
  const { name, text, bytes, saved } = file;
  if (!is_kit(name))
    sides_version++;
  const tab = find_tab(name);
  if (tab) {
    tab.text = text;
    tab.saved = saved;
    tab.bytes = bytes;
    tab.state = null;
    if (tabs[active] === tab)
      view.setState(state_of(tab));
    if (is_kit(name))
      kit_tab = tab;
  } else {
    add_tab(name, text, saved, bytes);
    if (is_kit(name) && !kit_tab)
      kit_tab = tabs[tabs.length - 1];
  }
}

// Opens the files of one action (a later one of the same name wins), asking once
// whether they may replace tabs that hold unsaved text; the first is shown.
function open_all(files) {
  const by_name = new Map(files.map((f) => [f.name, f]));
  let chosen = [...by_name.values()];
  const kept = chosen.filter((f) => find_tab(f.name) && unsaved(find_tab(f.name))).map((f) => f.name);
  if (kept.length) {
    const them = kept.length === 1 ? `${kept[0]} holds text that was not saved. Replace it with the file opened?`
      : `${kept.join(', ')} hold text that was not saved. Replace them with the files opened?`;
    if (!window.confirm(them))
      chosen = chosen.filter((f) => !kept.includes(f.name));
  }
  for (const file of chosen)
    open_text(file);
  if (chosen.length)
    activate(tabs.indexOf(find_tab(chosen[0].name)));
}

// unzeb's messages on the sysex files of one action, each under its command.
function show_unzeb(results, extra = []) {
  $('unzeb-title').textContent = results.length === 1 ? `unzeb ${results[0].name}` : 'unzeb';
  const list = $('unzeb-messages');
  list.textContent = '';
  for (const result of results) {
    if (results.length > 1)
      list.appendChild(Object.assign(document.createElement('li'), { className: 'msg-command', textContent: `unzeb ${result.name}` }));
    message_items(list, result.messages, result.log.messages);
    if (!result.kits.length)
      list.appendChild(Object.assign(document.createElement('li'), {
        className: 'msg-plain', textContent: `No kit opened: unzeb ended with status ${result.status}.`,
      }));
  }
  for (const line of extra)
    list.appendChild(Object.assign(document.createElement('li'), { className: 'msg-plain', textContent: line }));
}

// Each kit dump unzeb finds opens as a kit tab, named as unzeb names its kit file.
async function read_kits(name, bytes) {
  const result = await read_sysex(name, bytes);
  result.name = name;
  return result;
}

function kits_of(result) {
  return result.kits.map((kit) => ({ name: kit.name, text: kit.text, bytes: kit.bytes, saved: '' }));
}

async function open_sysex(name, bytes, extra = []) {
  const result = await read_kits(name, bytes);
  show_unzeb([result], extra);
  open_all(kits_of(result));
  schedule();
  return result;
}

async function open_files(list) {
  const files = [];
  const results = [];
  for (const file of list) {
    const name = base_name(file.name);
    const bytes = new Uint8Array(await file.arrayBuffer());
    if (is_sysex(name)) {
      const result = await read_kits(name, bytes);
      results.push(result);
      files.push(...kits_of(result));
    } else if (/\.zip$/i.test(name)) {
      files.push(...files_of_zip(bytes));
    } else {
      const text = decoder.decode(bytes);
      files.push({ name, text, bytes, saved: text });
    }
  }
  if (results.length)
    show_unzeb(results);
  open_all(files);
  schedule();
}

$('open').addEventListener('click', () => $('file-input').click());
$('file-input').addEventListener('change', async (e) => {
  await open_files([...e.target.files]);
  e.target.value = '';
});
document.addEventListener('dragover', (e) => { e.preventDefault(); document.body.classList.add('dropping'); });
document.addEventListener('dragleave', () => document.body.classList.remove('dropping'));
document.addEventListener('drop', (e) => {
  e.preventDefault();
  document.body.classList.remove('dropping');
  open_files([...e.dataTransfer.files]);
});
$('channel').addEventListener('input', schedule);

let received = 0;
let others = 0;
let dropped = 0;

function show_midi_count() {
  const parts = [];
  if (others)
    parts.push(`${others} other MIDI message${others === 1 ? '' : 's'} skipped.`);
  if (dropped)
    parts.push(`${dropped} System Exclusive message${dropped === 1 ? '' : 's'} longer than a kit dump (${dump_size} bytes) dropped.`);
  $('midi-count').textContent = parts.join(' ');
}
const midi = make_midi({
  status: $('midi-status'),
  outputs: $('midi-out'),
  inputs: $('midi-in'),
  on_sysex: (bytes) => {
    if (receiving) {
      receive_dump(bytes);
      return;
    }
    received++;
    open_sysex(`received-${String(received).padStart(2, '0')}.syx`, bytes,
      others ? [`${others} other MIDI message${others === 1 ? '' : 's'} skipped.`] : []);
  },
  on_other: () => {
    others++;
    show_midi_count();
  },
  on_dropped: () => {
    dropped++;
    show_midi_count();
  },
  on_change: update_send,
});

function update_send() {
  const ready = last && last.dump && last.kit_json && midi.output();
  $('send').disabled = !ready;
  $('send').title = !midi.output() ? 'Connect MIDI and choose an output first.'
    : !(last && last.dump) ? 'No dump to send: the kit has errors.' : 'Send the dump to ' + (midi.output().name || 'the output');
}

$('midi-connect').addEventListener('click', async () => {
  if (await midi.connect())
    $('midi-connect').disabled = true;
});
$('midi-out').addEventListener('change', () => { silence(); update_send(); });
if (!midi.supported()) {
  $('midi-status').textContent = 'This browser has no Web MIDI: open and save files, and send them with another tool.';
  $('midi-connect').disabled = true;
}

$('send').addEventListener('click', () => {
  const port = midi.output();
  if (!port || !last || !last.dump || !last.kit_json)
    return;
  const kit = last.kit_json;
  const question = `Send "${kit.name}" to ${port.name || 'the output'}? It replaces ${kit.memory} kit patch ${kit.patchnum} in the module.`;
  if (!window.confirm(question))
    return;
  port.send(last.dump);
  $('midi-status').textContent = `Sent ${last.dump_name} (${last.dump.length} bytes) for ${kit.memory} kit patch ${kit.patchnum}.`;
});

// The tabs are in storage already; this keeps the last keystroke too. No key sounds on
// once the page is gone.
window.addEventListener('pagehide', () => { keep(); silence(); });
document.addEventListener('visibilitychange', () => { if (document.hidden) silence(); });

function start() {
  const saved = load_tabs();
  let shown = -1;
  if (saved && saved.tabs.length) {
    for (const t of saved.tabs)
      add_tab(t.name, t.text, t.saved, t.bytes);
    active = Math.min(Math.max(0, saved.active | 0), tabs.length - 1);
    shown = saved.shown | 0;
  } else {
    add_tab('disco.kit', example_kit);
    add_tab('output01.dat', example_output);
    add_tab('drums.dat', example_singles);
    active = 0;
  }
  kit_tab = is_kit(tabs[active].name) ? tabs[active]
    : tabs[shown] && is_kit(tabs[shown].name) ? tabs[shown] : tabs.find((t) => is_kit(t.name)) || null;
  view = make_view($('editor'), state_of(tabs[active]));
  draw_tabs();
  schedule();
}

// The module's memory. Each kit tab is converted again only when its text or a side
// file changed; the shown kit's conversion is the last one.
let sides_version = 0;

function conversion_of(tab) {
  if (last && last.kit_name === tab.name && last.text === tab.text && last.sides === sides_version)
    return last;
  if (!tab.conv || tab.conv.text !== tab.text || tab.conv.sides !== sides_version) {
    const sides = side_files();
    const r = convert_kit_now(file_of(tab), sides, { channel: $('channel').value.trim() });
    tab.conv = { text: tab.text, sides: sides_version, kit_json: r.kit_json, dump: r.dump, status: r.status };
  }
  return tab.conv;
}

function kits_placed() {
  const kits = tabs.filter((t) => is_kit(t.name)).map((tab) => ({ tab, ...pick(conversion_of(tab)) }));
  return placed(slots, kits);
}

function pick(r) {
  return { kit_json: r.kit_json, dump: r.dump, status: r.status };
}

let memory_timer = null;
function memory_soon() {
  if (memory_timer === null)
    memory_timer = setTimeout(show_memory, 0);
}

function show_memory() {
  memory_timer = null;
  if (!memory_view)
    return;
  const at = kits_placed();
  memory_view.show(at, (k) => ({ unsaved: unsaved(k.tab), received: !!k.tab.received, sent: !!k.tab.sent }));
  for (const cell of document.querySelectorAll('#memory .slot'))
    cell.classList.toggle('slot-shown', at.by_slot.get(cell.dataset.slot).some((k) => k.tab === kit_tab));
  $('unplaced').textContent = at.unplaced.length
    ? 'In no slot, as they do not convert: ' + at.unplaced.map((k) => k.tab.name).join(', ') + '.' : '';
  const others = tabs.filter((t) => is_kit(t.name) && t !== kit_tab).map((t) => t.name);
  const select = $('compare-with');
  const chosen = select.value;
  if ([...select.options].slice(1).map((o) => o.value).join('\n') !== others.join('\n')) {
    select.length = 1;
    for (const name of others)
      select.add(new Option(name, name));
    select.value = others.includes(chosen) ? chosen : '';
  }
  show_compare();
  document.dispatchEvent(new Event('zeb-memory'));
}

// A slot chosen shows its kit.
function choose_slot(slot) {
  const kits = kits_placed().by_slot.get(slot.key);
  if (kits.length)
    activate(tabs.indexOf(kits[0].tab));
  else
    $('memory-status').textContent = `No open kit targets ${slot_name(slot)}.`;
}

// The dumps of the slots chosen, in slot order; null, with the reason shown, when a
// slot has two kits.
function slot_dumps(chosen) {
  const at = kits_placed();
  const out = [];
  const conflicts = [];
  for (const slot of chosen) {
    const kits = at.by_slot.get(slot.key);
    if (kits.length > 1)
      conflicts.push(`${slot_name(slot)} (${kits.map((k) => k.tab.name).join(', ')})`);
    else if (kits.length === 1)
      out.push({ slot, kit: kits[0] });
  }
  if (conflicts.length) {
    $('memory-status').textContent = 'Two kits target one patch: ' + conflicts.join('; ') + '. Close or move one of each first.';
    return null;
  }
  return out;
}

// One bank of the slots' dumps chosen, in their order.
function bank_of(chosen) {
  const all = new Uint8Array(chosen.reduce((n, c) => n + c.kit.dump.length, 0));
  let at = 0;
  for (const c of chosen) {
    all.set(c.kit.dump, at);
    at += c.kit.dump.length;
  }
  return all;
}

$('save-bank').addEventListener('click', () => {
  const chosen = slot_dumps(slots);
  if (!chosen)
    return;
  if (!chosen.length) {
    $('memory-status').textContent = 'No kit converts to a dump: there is no bank to save.';
    return;
  }
  download('bank.syx', bank_of(chosen), 'application/octet-stream');
  $('memory-status').textContent = `Saved bank.syx: ${chosen.length} kit dump${chosen.length === 1 ? '' : 's'} in slot order.`;
});

// Receiving the module's memory: each kit dump that arrives lands in its slot, in the
// tab that holds that slot's kit, or a new tab named as unzeb names it.
let receiving = null;

function receive_progress() {
  const missing = slots.filter((s) => !receiving.got.has(s.key)).map(slot_name);
  $('memory-status').textContent = missing.length
    ? `Receiving: ${receiving.got.size} of ${slots.length} kit patches; still missing: ${missing.join(', ')}.`
    : `All ${slots.length} kit patches received.`;
  if (!missing.length)
    end_receiving();
}

function end_receiving() {
  receiving = null;
  $('receive-memory').textContent = "Receive the module's memory";
}

$('receive-memory').addEventListener('click', () => {
  if (receiving) {
    end_receiving();
    $('memory-status').textContent += ' Receiving stopped.';
    return;
  }
  if (!midi.input()) {
    $('memory-status').textContent = 'Connect MIDI and choose the input the module sends to first; then start its dump of all kit patches.';
    return;
  }
  receiving = { got: new Set(), replace: null };
  $('receive-memory').textContent = 'Stop receiving';
  receive_progress();
});

async function receive_dump(bytes) {
  received++;
  const name = `received-${String(received).padStart(2, '0')}.syx`;
  const result = await read_kits(name, bytes);
  show_unzeb([result]);
  for (const kit of result.kits) {
    const sides = side_files();
    const json = convert_kit_now({ name: kit.name, text: kit.text, bytes: kit.bytes }, sides).kit_json;
    const key = json ? `${json.memory} ${json.patchnum}` : null;
    const holder = key && kits_placed().by_slot.get(key)?.find((k) => k.tab.name !== kit.name);
    let tab = holder ? holder.tab : null;
    if (tab && unsaved(tab)) {
      if (receiving.replace === null)
        receiving.replace = window.confirm(`The received kit for ${key} would replace the unsaved text of ${tab.name}. ` +
          'Replace it, and the unsaved text of any other kit whose patch arrives?');
      if (!receiving.replace)
        tab = null;
    }
    if (tab)
      open_text({ name: tab.name, text: kit.text, bytes: kit.bytes, saved: tab.saved });
    else
      open_text({ name: kit.name, text: kit.text, bytes: kit.bytes, saved: '' });
    const target = find_tab(tab ? tab.name : kit.name);
    target.received = true;
    target.sent = false;
    if (key)
      receiving.got.add(key);
  }
  if (receiving)
    receive_progress();
  keep();
  schedule();
}

// Sending kits back: every slot's, or the selected ones, in slot order.
let sending = null;

function send_slots(chosen) {
  const port = midi.output();
  if (!port) {
    $('memory-status').textContent = 'Connect MIDI and choose an output first.';
    return;
  }
  const list = slot_dumps(chosen);
  if (!list)
    return;
  if (!list.length) {
    $('memory-status').textContent = 'None of those slots holds a kit that converts: nothing to send.';
    return;
  }
  const names = list.map((c) => `${slot_name(c.slot)} ("${c.kit.kit_json.name}")`);
  if (!window.confirm(`Send ${list.length} kit dump${list.length === 1 ? '' : 's'} to ${port.name || 'the output'}? ` +
    `They replace these kit patches in the module: ${names.join(', ')}.`))
    return;
  const gap = Math.max(0, Number($('send-gap').value) || 0);
  $('send-stop').disabled = false;
  sending = send_dumps(port, list.map((c) => c.kit.dump), gap, (n) => {
    $('memory-status').textContent = n < list.length ? `Sending: ${n} of ${list.length} sent; next ${names[n]}.` : `Sent ${n} of ${list.length}.`;
    if (n > 0)
      list[n - 1].kit.tab.sent = true;
  });
  sending.done.then((n) => {
    $('send-stop').disabled = true;
    sending = null;
    $('memory-status').textContent = n < list.length ? `Stopped: ${n} of ${list.length} sent.` : `Sent ${n} of ${list.length}.`;
    memory_soon();
  });
}

$('send-all').addEventListener('click', () => send_slots(slots));
$('send-selected').addEventListener('click', () => {
  const chosen = memory_view ? memory_view.selected() : [];
  if (!chosen.length)
    $('memory-status').textContent = 'Select the slots to send first: each has a box.';
  else
    send_slots(chosen);
});
$('send-stop').addEventListener('click', () => { if (sending) sending.stop(); });

// Copying or moving the shown kit to another slot: its patch and memory changed in its
// own text, where zeb's run object says the kit sets them.
function retargeted(move) {
  const target = slots.find((s) => s.key === $('slot-target').value);
  const tab = kit_tab;
  if (!target || !tab || !last || last.kit_name !== tab.name || last.text !== tab.text || !last.log.run || !last.log.run.header) {
    $('memory-status').textContent = 'Show the kit first: its last conversion tells where its patch stands.';
    return;
  }
  const header = last.log.run.header;
  if (move) {
    activate(tabs.indexOf(tab));
    view.dispatch({ changes: slot_changes(view.state.doc, header, target), userEvent: 'input.slot' });
    $('memory-status').textContent = `Moved ${tab.name} to ${slot_name(target)}.`;
    return;
  }
  const name = ask_name('Name of the copy:', tab.name.replace(/\.kit$/i, '') + `-${target.memory}-${target.patch}.kit`, true);
  if (!name)
    return;
  const state = state_of(tab);
  const text = state.update({ changes: slot_changes(state.doc, header, target) }).state.doc.toString();
  add_tab(name, text, '');
  activate(tabs.length - 1);
  $('memory-status').textContent = `Copied ${tab.name} to ${name}, for ${slot_name(target)}.`;
}

$('copy-kit').addEventListener('click', () => retargeted(false));
$('move-kit').addEventListener('click', () => retargeted(true));

// Comparing the shown kit with another: the keys whose fields differ, from unzeb -j.
const key_fields = (k) => k ? `single ${k.single.bank}${k.single.name !== undefined ? ` "${k.single.name}"` : ''}, pitch ${k.pitch.note}, tune ${k.tune}, level ${k.level}, channel ${k.channel}` : 'not assigned';

function show_compare() {
  const other_tab = find_tab($('compare-with').value);
  const mine = kit_shown();
  const table = $('compare-table');
  const other = other_tab ? conversion_of(other_tab).kit_json : null;
  if (!other_tab || !mine || !mine.kit_json || !other) {
    mark_keys(new Set());
    table.hidden = true;
    return;
  }
  const a = mine.kit_json;
  const rows = [];
  for (const field of ['name', 'patchnum', 'memory', 'MIDI-channel', 'volume', 'output'])
    if (a[field] !== other[field])
      rows.push([field, String(a[field]), String(other[field])]);
  const keys_a = new Map(a.keys.map((k) => [k.key.number, k]));
  const keys_b = new Map(other.keys.map((k) => [k.key.number, k]));
  const differ = new Set();
  for (const n of [...new Set([...keys_a.keys(), ...keys_b.keys()])].sort((x, y) => x - y))
    if (key_fields(keys_a.get(n)) !== key_fields(keys_b.get(n))) {
      differ.add(n);
      const note = (keys_a.get(n) || keys_b.get(n)).key.note;
      rows.push([`key ${note} (${n})`, key_fields(keys_a.get(n)), key_fields(keys_b.get(n))]);
    }
  mark_keys(differ);
  $('compare-caption').textContent = rows.length ? `${mine.kit_name} and ${other_tab.name}: ${rows.length} field${rows.length === 1 ? '' : 's'} differ, the keys outlined on the keyboard.`
    : `${mine.kit_name} and ${other_tab.name} hold the same kit.`;
  $('compare-mine').textContent = mine.kit_name;
  $('compare-other').textContent = other_tab.name;
  const body = table.tBodies[0];
  body.textContent = '';
  for (const row of rows) {
    const tr = body.insertRow();
    row.forEach((cell, n) => {
      const c = n === 0 ? document.createElement('th') : document.createElement('td');
      if (n === 0)
        c.scope = 'row';
      c.textContent = cell;
      tr.appendChild(c);
    });
  }
  table.hidden = false;
}
$('compare-with').addEventListener('change', show_compare);

// Hearing a key: note-on while it is pressed, on the shown kit's MIDI channel.
const sounding = new Map();

function play(number, down) {
  if (!down) {
    const s = sounding.get(number);
    if (s) {
      s.port.send([0x80 | s.channel, number, 0]);
      sounding.delete(number);
    }
    return;
  }
  const port = midi.output();
  const shown = kit_shown();
  if (!port || !shown || !shown.kit_json)
    return;
  const channel = shown.kit_json['MIDI-channel'] - 1;
  const velocity = Math.min(127, Math.max(1, Math.round(Number($('velocity').value) || 100)));
  port.send([0x90 | channel, number, velocity]);
  sounding.set(number, { port, channel });
}

function silence() {
  for (const number of [...sounding.keys()])
    play(number, false);
}

// Export all: every tab as its file, and the bank of the slots, in one .zip; opening
// it again brings the tabs back (the bank is for the module, not a tab).
const bank_in_zip = 'module-memory.syx';

$('export-all').addEventListener('click', () => {
  const files = {};
  for (const tab of tabs)
    files[tab.name] = tab.bytes || strToU8(tab.text);
  const chosen = slot_dumps(slots);
  if (chosen && chosen.length)
    files[bank_in_zip] = bank_of(chosen);
  download('zeb-export.zip', zipSync(files), 'application/zip');
});

function files_of_zip(bytes) {
  const out = [];
  let entries = {};
  try {
    entries = unzipSync(bytes);
  } catch (e) {
    $('memory-status').textContent = 'That .zip could not be read: ' + e.message;
  }
  for (const [name, data] of Object.entries(entries))
    if (name !== bank_in_zip && !name.includes('/')) {
      const text = decoder.decode(data);
      out.push({ name, text, bytes: data, saved: text });
    }
  return out;
}

// For the tests and the benchmark: the same functions the page's controls use.
window.zeb_page = { run, convert_kit, read_sysex, page_facts, timings, view: () => view, marks: () => marks_shown(view.state) };

start();
