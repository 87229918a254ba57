// Files in and out: opening kit files, side files, sysex files (through unzeb) and the
// .zip of Export all, from the file input or dropped on the page; new tabs by the name
// the user gives; saving a tab's file, the dump zeb wrote, and every tab in one .zip.
import { read_sysex, file_name_ok } from './convert.js';
import { is_kit } from './tabs.js';
import { Zip, ZipDeflate, Unzip, UnzipInflate, strToU8 } from 'fflate';

// The text of a file's bytes, for the editor only: the programs get the bytes.
const decoder = new TextDecoder('utf-8', { ignoreBOM: true });
// Export all's bank of the module's memory, which opens no tab: in a folder, so that no
// tab's name is ever the bank's.
const bank_in_zip = 'module/module-memory.syx';

function joined(parts) {
  const all = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    all.set(p, at);
    at += p.length;
  }
  return all;
}

// A .zip of the entries ([name, bytes]) in their order. The entries go by name one at a
// time, never as the keys of an object, where one named "__proto__" would be lost.
function zip_of(entries) {
  const parts = [];
  const zip = new Zip((error, data) => {
    if (error)
      throw error;
    parts.push(data);
  });
  for (const [name, data] of entries) {
    const file = new ZipDeflate(name, { level: 6 });
    zip.add(file);
    file.push(data, true);
  }
  zip.end();
  return joined(parts);
}

// The entries of a .zip ([{name, data}]) in their order, the same way.
function entries_of(bytes) {
  const out = [];
  const unzip = new Unzip((file) => {
    const parts = [];
    file.ondata = (error, data, final) => {
      if (error)
        throw error;
      parts.push(data);
      if (final)
        out.push({ name: file.name, data: joined(parts) });
    };
    file.start();
  });
  unzip.register(UnzipInflate);
  unzip.push(bytes, true);
  if (!out.length && bytes.length)
    throw new Error('it holds no file');
  return out;
}

export function download(name, data, type) {
  const url = URL.createObjectURL(new Blob([data], { type }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

const base_name = (name) => name.split('/').pop();

// Sysex bytes through unzeb: resolves to its result ({status, messages, log, kits}),
// named as the file was.
export async function read_kits(name, bytes) {
  const result = await read_sysex(name, bytes);
  result.name = name;
  return result;
}

// tabs (tabs.js), messages (messages.js); facts: resolves to the programs' facts;
// conversion() the latest conversion; bank() every slot's dump as one bank ({bytes}, or
// {why} there is none); status: where a .zip that cannot be read is told; new_kit: a new
// kit's text; schedule() converts anew; place_sysex(result) puts the kits unzeb read where
// received ones go (memory.js) and gives their tabs.
export function make_files(elements, { tabs, messages, facts, conversion, bank, status, new_kit, schedule, place_sysex }) {
  // The name the user gives a new tab; a kit's gets .kit, which tells kits from side files.
  function ask_name(question, suggestion, kit) {
    let name = (window.prompt(question, suggestion) || '').trim();
    if (!name)
      return null;
    if (kit && !is_kit(name))
      name += '.kit';
    if (!file_name_ok(name)) {
      window.alert(`${name} cannot be a file's name: a tab's name holds no "/", "\\", ":" or control character, and is neither "." nor "..".`);
      return null;
    }
    if (tabs.find(name)) {
      window.alert(`A tab named ${name} is open already.`);
      return null;
    }
    return name;
  }

  // Each entry of a .zip whose name can be a tab's, as a file; the others are told.
  function files_of_zip(zip_name, bytes) {
    const out = [];
    const refused = [];
    let entries = [];
    try {
      entries = entries_of(bytes);
    } catch (e) {
      status.textContent = `${zip_name} could not be read as a .zip: ${e.message}`;
      return out;
    }
    for (const { name, data } of entries)
      if (file_name_ok(name)) {
        const text = decoder.decode(data);
        out.push({ name, text, bytes: data, saved: text });
      } else if (name !== bank_in_zip && !name.endsWith('/')) {
        refused.push(name);
      }
    if (refused.length)
      status.textContent = `Not opened from ${zip_name}, as no tab can have these names: ${refused.map((n) => JSON.stringify(n)).join(', ')}.`;
    return out;
  }

  // A name unzeb is to read: one that ends in an extension sysex files go by.
  async function is_sysex(name) {
    const ext = name.includes('.') ? name.slice(name.lastIndexOf('.') + 1).toLowerCase() : null;
    return ext !== null && (await facts).sysex_extensions.includes(ext);
  }

  async function open_files(list) {
    const files = [];
    const results = [];
    for (const file of list) {
      const name = base_name(file.name);
      const bytes = new Uint8Array(await file.arrayBuffer());
      if (await is_sysex(name)) {
        results.push(await read_kits(name, bytes));
      } else if (/\.zip$/i.test(name)) {
        files.push(...files_of_zip(name, bytes));
      } else {
        const text = decoder.decode(bytes);
        files.push({ name, text, bytes, saved: text });
      }
    }
    if (results.length)
      messages.show_unzeb(results);
    tabs.open_all(files);
    const placed = results.flatMap((result) => place_sysex(result));
    if (!files.length && placed.length)
      tabs.show(placed[0]);
    schedule();
  }

  elements.open.addEventListener('click', () => elements.file_input.click());
  elements.file_input.addEventListener('change', async (e) => {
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

  elements.save_text.addEventListener('click', () => {
    const tab = tabs.active();
    if (!tab)
      return;
    download(base_name(tab.name), tab.bytes || tab.text, 'text/plain');
    tab.saved = tab.text;
    tabs.draw();
    tabs.store();
  });

  elements.save_syx.addEventListener('click', () => {
    const latest = conversion();
    if (latest && latest.dump)
      download(base_name(latest.dump_name), latest.dump, 'application/octet-stream');
  });

  elements.new_kit.addEventListener('click', () => {
    const name = ask_name('Name of the new kit file:', 'new.kit', true);
    if (name)
      tabs.add_shown(name, new_kit, '');
  });

  elements.new_side.addEventListener('click', () => {
    const name = ask_name('Name of the new side file (an output-patch file or a singles file):', 'output02.dat');
    if (name) {
      tabs.add_shown(name, '', '');
      schedule();
    }
  });

  // Every tab as its file, and the bank of the slots, in one .zip; opening it again
  // brings the tabs back.
  elements.export_all.addEventListener('click', () => {
    const files = tabs.all().map((tab) => [tab.name, tab.bytes || strToU8(tab.text)]);
    const all = bank();
    if (all.bytes)
      files.push([bank_in_zip, all.bytes]);
    download('zeb-export.zip', zip_of(files), 'application/zip');
    status.textContent = all.bytes ? `Exported every tab and ${bank_in_zip}, the bank of the slots, in zeb-export.zip.`
      : `Exported every tab in zeb-export.zip, but not ${bank_in_zip}: ${all.why}`;
  });

  return { ask_name };
}
