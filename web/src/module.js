// The module's memory: every kit patch of every memory the programs name, each shown
// with the open kits that target it (as unzeb -j reads their dumps), and the jobs on
// the whole memory: receiving it, saving it as one bank, sending it back with a gap
// between dumps, and the text edits that put a kit in another slot.
import { slot_settings } from './convert.js';
import { position_of, range_of } from './editor.js';

// slots: [{memory, patch, kit_suffix, key}] in the module's order, from the programs'
// facts; kit_suffix is what unzeb puts before ".kit" in a kit file read from that slot.
export function slots_of(facts) {
  return facts.slots.map((s) => ({ ...s, key: `${s.memory} ${s.patch}` }));
}

export const slot_name = (slot) => `${slot.memory} ${slot.patch}`;

// Which kits stand in which slot: each kit tab's conversion ({tab, kit_json, dump}),
// those that wrote no dump apart.
export function placed(slots, kits) {
  const by_slot = new Map(slots.map((s) => [s.key, []]));
  const unplaced = [];
  for (const k of kits) {
    const json = k.kit_json;
    const list = json ? by_slot.get(`${json.memory} ${json.patchnum}`) : null;
    if (list)
      list.push(k);
    else
      unplaced.push(k);
  }
  return { by_slot, unplaced };
}

// Draws the slots as buttons, a row for each memory, each with a box that selects it.
// on_choose(slot) hears of a click.
export function make_memory_view(box, slots, on_choose) {
  box.textContent = '';
  const cells = new Map();
  let row = null;
  for (const slot of slots) {
    if (!row || row.dataset.memory !== slot.memory) {
      row = document.createElement('div');
      row.className = 'slot-row';
      row.dataset.memory = slot.memory;
      row.setAttribute('role', 'group');
      row.setAttribute('aria-label', slot.memory);
      const label = document.createElement('span');
      label.className = 'slot-memory';
      label.textContent = slot.memory;
      row.appendChild(label);
      box.appendChild(row);
    }
    const cell = document.createElement('div');
    cell.className = 'slot';
    cell.dataset.slot = slot.key;
    const check = document.createElement('input');
    check.type = 'checkbox';
    check.setAttribute('aria-label', 'Select ' + slot_name(slot));
    const button = document.createElement('button');
    button.type = 'button';
    button.addEventListener('click', () => on_choose(slot));
    cell.append(check, button);
    row.appendChild(cell);
    cells.set(slot.key, { cell, check, button });
  }
  // kits_in: the placing of placed(); flags(kit) gives a kit's marks: {unsaved, received, sent}.
  function show(kits_in, flags) {
    for (const slot of slots) {
      const { cell, button } = cells.get(slot.key);
      const kits = kits_in.by_slot.get(slot.key);
      cell.classList.toggle('slot-empty', kits.length === 0);
      cell.classList.toggle('slot-conflict', kits.length > 1);
      button.textContent = '';
      const number = document.createElement('span');
      number.className = 'slot-number';
      number.textContent = String(slot.patch);
      button.appendChild(number);
      for (const k of kits) {
        const f = flags(k);
        const line = document.createElement('span');
        line.className = 'slot-kit';
        line.textContent = `${k.kit_json.name} \u00b7 ${k.kit_json.keys.length} keys` +
          (f.unsaved ? ' \u2022' : '') + (f.received ? ' \u2193' : '') + (f.sent ? ' \u2191' : '');
        button.appendChild(line);
      }
      const what = kits.length === 0 ? 'no kit open'
        : kits.map((k) => {
          const f = flags(k);
          return `${k.tab.name} ("${k.kit_json.name}", ${k.kit_json.keys.length} keys${f.unsaved ? ', not saved' : ''}${f.received ? ', received' : ''}${f.sent ? ', sent' : ''})`;
        }).join(' and ') + (kits.length > 1 ? ': two kits for one patch' : '');
      button.title = `${slot_name(slot)}: ${what}`;
    }
  }
  const selected = () => slots.filter((s) => cells.get(s.key).check.checked);
  return { show, selected };
}

// The editor changes that put a kit in the slot: each setting's value where the run
// object says the kit sets it, the statement of a needed one it does not set where the
// programs say it goes. header: the run object's header spans; doc: the editor's text.
export function slot_changes(doc, header, slot) {
  const { settings, insert_at } = slot_settings(slot.patch, slot.memory);
  const changes = [];
  for (const s of settings) {
    const span = header[s.identifier];
    if (span)
      changes.push({ ...range_of(doc, span), insert: s.value });
    else if (s.needed) {
      const at = position_of(doc, insert_at.line, insert_at.column);
      changes.push({ from: at, to: at, insert: s.statement + '\n' });
    }
  }
  return changes;
}

// Sends dumps one after the other, `gap` milliseconds apart, telling progress(n) before
// each; stop() ends it before the next. Resolves to the number sent.
export function send_dumps(port, dumps, gap, progress) {
  let stopped = false;
  const done = (async () => {
    let sent = 0;
    for (const dump of dumps) {
      if (stopped)
        break;
      progress(sent);
      port.send(dump);
      sent++;
      if (sent < dumps.length)
        await new Promise((r) => setTimeout(r, gap));
    }
    progress(sent);
    return sent;
  })();
  return { done, stop: () => { stopped = true; } };
}
