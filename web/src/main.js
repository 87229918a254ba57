// zeb.html: the tabs, the editor, the messages, the keyboard, files and MIDI, wired
// together. zeb and unzeb decide everything; this script shows what they print.
import { convert_kit, read_sysex, tab_of } from './convert.js';
import { run } from './run.js';
import { make_state, make_view, show_marks as mark_lines, marks_shown, goto_line, set_singles } from './editor.js';
import { make_keyboard } from './keyboard.js';
import { make_midi } from './midi.js';
import { load_tabs, store_tabs } from './store.js';
import example_kit from '../../examples/disco.kit';
import example_output from '../../examples/output01.dat';
import example_singles from '../../examples/drums.dat';

const $ = (id) => document.getElementById(id);

// tab: {name, text, saved (the text as last saved or opened), state (the editor's)}
let tabs = [];
let active = 0;
let kit_tab = null;    // the kit shown: the active tab, or the last kit tab that was
let last = null;       // the last conversion
let running = false;
let again = false;
const timings = [];

const view = make_view($('editor'));
const show_kit = make_keyboard($('keyboard'), $('key-details'), goto_key);

function is_kit(name) { return /\.kit$/i.test(name); }
function is_sysex(name) { return /\.(syx|bin|hex|txt)$/i.test(name); }

function add_tab(name, text, saved = text) {
  const tab = { name, text, saved, state: null };
  tab.state = make_state(text, is_kit(name), (t) => edited(tab, t));
  tabs.push(tab);
  return tab;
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
    b.title = (is_kit(tab.name) ? 'kit file' : 'side file') + (unsaved(tab) ? ', not saved' : '');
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
  view.setState(tab.state);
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
  if (tab === tabs[active])
    tab.state = view.state;
  draw_tabs();
  keep();
  schedule();
}

function keep() {
  $('store-status').textContent = store_tabs(tabs, active) ? ''
    : 'The browser would not keep the open files: save them before you leave.';
}

// One conversion at a time; edits made meanwhile are converted together once it ends.
function schedule() {
  if (running) {
    again = true;
    return;
  }
  running = true;
  setTimeout(convert_now, 0);
}

async function convert_now() {
  again = false;
  const kit = kit_tab && tabs.includes(kit_tab) ? kit_tab : null;
  const started = performance.now();
  if (kit) {
    const text = kit.text;
    const sides = tabs.filter((t) => !is_kit(t.name)).map((t) => ({ name: t.name, text: t.text }));
    try {
      last = await convert_kit({ name: kit.name, text }, sides, { channel: $('channel').value.trim() });
      last.kit_name = kit.name;
      const drawn = performance.now();
      show_result();
      const done = performance.now();
      timings.push({ ...last.times, draw: done - drawn, total: done - started });
      if (timings.length > 1000)
        timings.splice(0, timings.length - 1000);
    } catch (e) {
      last = null;
      show_result();
      $('why').textContent = 'The program could not run here: ' + e;
    }
  } else {
    last = null;
    show_result();
  }
  running = false;
  if (again)
    schedule();
  else {
    document.body.dataset.converted = String(Number(document.body.dataset.converted || 0) + 1);
    if (!document.body.dataset.firstShown)
      document.body.dataset.firstShown = String(performance.now());
    document.dispatchEvent(new Event('zeb-shown'));
  }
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
    if (m.file !== undefined && m.line !== undefined && tab_of(m.file) === tab.name)
      marks.push({ line: m.line, severity: severity_of(m), text: m.text });
  mark_lines(view, marks);
}

// The record that assigned the key, in the kit tab, without taking the keyboard's focus.
function goto_key(number) {
  const place = last && last.log.run && last.log.run.keys ? last.log.run.keys[number] : null;
  const tab = place && find_tab(last.kit_name);
  if (!tab)
    return;
  if (tabs[active] !== tab)
    activate(tabs.indexOf(tab));
  goto_line(view, place.line, place.column, false);
}

function show_result() {
  const list = $('messages');
  list.textContent = '';
  $('messages-title').textContent = last ? `zeb kit ${last.kit_name}` : 'zeb';
  if (last) {
    for (const { line, message } of printed(last.messages, last.log.messages)) {
      const li = document.createElement('li');
      li.className = message ? 'msg-' + message.severity : 'msg-plain';
      const target = message && message.file !== undefined && message.line !== undefined ? tab_of(message.file) : null;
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
    for (const message of last.unzeb_log && last.singles_file ? last.unzeb_log.messages : []) {
      const li = document.createElement('li');
      li.className = 'msg-' + message.severity + ' msg-unzeb';
      li.textContent = message.text;
      list.appendChild(li);
    }
  }
  const why = !last ? 'Open or create a kit file (.kit) to convert it.'
    : last.dump ? `zeb wrote ${last.dump_name}, ${last.dump.length} bytes.`
    : `No dump: zeb ended with status ${last.status}. Saving and sending need a kit that converts.`;
  $('why').textContent = why;
  $('save-syx').disabled = !last || !last.dump;
  $('save-syx').title = last && last.dump ? 'Download ' + last.dump_name : why;
  update_send();
  show_marks();
  show_info(last && last.kit_json);
  show_kit(last && last.kit_json);
  show_legend(last);
  set_singles(last && last.log.run && last.log.run.singles ? last.log.run.singles : []);
  draw_tabs();
}

function show_info(kit) {
  const info = $('kit-info');
  info.textContent = '';
  const rows = kit ? [
    ['Name', kit.name], ['Patch', kit.patchnum], ['Memory', kit.memory],
    ['MIDI channel', kit['MIDI-channel']], ['Volume', kit.volume], ['Output patch', kit.output],
    ['Keys', kit.keys.length],
  ] : [];
  for (const [label, value] of rows) {
    const div = document.createElement('div');
    const dt = document.createElement('dt');
    const dd = document.createElement('dd');
    dt.textContent = label;
    dd.textContent = String(value);
    dd.dataset.field = label;
    div.append(dt, dd);
    info.appendChild(div);
  }
}

// Each channel's destination, as zeb read the output patch for the kit.
function show_legend(result) {
  const legend = $('legend');
  legend.textContent = '';
  const outputs = result && result.log.run ? result.log.run.outputs : undefined;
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
  download(base_name(tab.name), tab.text, 'text/plain');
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
  if (find_tab(name)) {
    window.alert(`A tab named ${name} is open already.`);
    return null;
  }
  return name;
}

$('new-kit').addEventListener('click', () => {
  const name = ask_name('Name of the new kit file:', 'new.kit', true);
  if (name) {
    add_tab(name, '', '');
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
  if (kit_tab === tab)
    kit_tab = tabs.find((t) => is_kit(t.name)) || null;
  active = Math.min(active, tabs.length - 1);
  view.setState(tabs[active] ? tabs[active].state : make_state('', false, () => {}));
  keep();
  draw_tabs();
  schedule();
});

// Puts text into the tab of that name, or a new one; an unsaved tab is replaced only
// when the user agrees.
function open_text(name, text, saved = text) {
  const tab = find_tab(name);
  if (tab) {
    if (unsaved(tab) && !window.confirm(`${name} holds text that was not saved. Replace it with the file opened?`))
      return;
    tab.text = text;
    tab.saved = saved;
    tab.state = make_state(text, is_kit(name), (t) => edited(tab, t));
    if (tabs[active] === tab)
      view.setState(tab.state);
    if (is_kit(name))
      kit_tab = tab;
  } else {
    add_tab(name, text, saved);
    if (is_kit(name) && !kit_tab)
      kit_tab = tabs[tabs.length - 1];
  }
}

function show_unzeb(title, result, extra = []) {
  $('unzeb-title').textContent = title;
  const list = $('unzeb-messages');
  list.textContent = '';
  for (const { line, message } of printed(result.messages, result.log.messages)) {
    const li = document.createElement('li');
    li.className = message ? 'msg-' + message.severity : 'msg-plain';
    li.textContent = line;
    list.appendChild(li);
  }
  for (const line of extra)
    list.appendChild(Object.assign(document.createElement('li'), { className: 'msg-plain', textContent: line }));
  if (!result.kits.length)
    list.appendChild(Object.assign(document.createElement('li'), {
      className: 'msg-plain', textContent: `No kit opened: unzeb ended with status ${result.status}.`,
    }));
}

// Each kit dump unzeb finds opens as a kit tab, named as unzeb names its kit file.
async function open_sysex(name, bytes, extra = []) {
  const result = await read_sysex(name, bytes);
  show_unzeb(`unzeb ${name}`, result, extra);
  for (const kit of result.kits)
    open_text(kit.name, kit.text, '');
  if (result.kits.length)
    activate(tabs.indexOf(find_tab(result.kits[0].name)));
  return result;
}

async function open_files(files) {
  for (const file of files) {
    const name = base_name(file.name);
    if (is_sysex(name)) {
      await open_sysex(name, new Uint8Array(await file.arrayBuffer()));
    } else {
      open_text(name, await file.text());
      activate(tabs.indexOf(find_tab(name)));
    }
  }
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
const midi = make_midi({
  status: $('midi-status'),
  outputs: $('midi-out'),
  inputs: $('midi-in'),
  on_sysex: (bytes) => {
    received++;
    open_sysex(`received-${String(received).padStart(2, '0')}.syx`, bytes,
      others ? [`${others} other MIDI message${others === 1 ? '' : 's'} skipped.`] : []);
  },
  on_other: () => {
    others++;
    $('midi-count').textContent = `${others} other MIDI message${others === 1 ? '' : 's'} skipped.`;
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
$('midi-out').addEventListener('change', update_send);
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

// The tabs are in storage already; this keeps the last keystroke too.
window.addEventListener('pagehide', keep);

function start() {
  const saved = load_tabs();
  if (saved && saved.tabs.length) {
    for (const t of saved.tabs)
      add_tab(t.name, t.text, t.saved);
    active = Math.min(Math.max(0, saved.active | 0), tabs.length - 1);
  } else {
    add_tab('disco.kit', example_kit);
    add_tab('output01.dat', example_output);
    add_tab('drums.dat', example_singles);
    active = 0;
  }
  kit_tab = is_kit(tabs[active].name) ? tabs[active] : tabs.find((t) => is_kit(t.name)) || null;
  view.setState(tabs[active].state);
  draw_tabs();
  schedule();
}

// For the tests and the benchmark: the same functions the page's controls use.
window.zeb_page = { run, convert_kit, read_sysex, timings, view: () => view, marks: () => marks_shown(view.state) };

start();
