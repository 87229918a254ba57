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
  // What each slot's button shows, as last drawn: a key press that leaves a slot as it was
  // (most do) changes nothing in it, so the frame after it has nothing of the memory to redo.
  const drawn = new Map();
  // kits_in: the placing of placed(); flags(kit) gives a kit's marks: {unsaved, received, sent}.
  function show(kits_in, flags) {
    for (const slot of slots) {
      const { cell, button } = cells.get(slot.key);
      const kits = kits_in.by_slot.get(slot.key);
      const marks = kits.map((k) => ({ k, f: flags(k) }));
      const lines = marks.map(({ k, f }) => `${k.kit_json.name} \u00b7 ${k.kit_json.keys.length} keys` +
        (f.unsaved ? ' \u2022' : '') + (f.received ? ' \u2193' : '') + (f.sent ? ' \u2191' : ''));
      const what = kits.length === 0 ? 'no kit open'
        : marks.map(({ k, f }) =>
          `${k.tab.name} ("${k.kit_json.name}", ${k.kit_json.keys.length} keys${f.unsaved ? ', not saved' : ''}${f.received ? ', received' : ''}${f.sent ? ', sent' : ''})`,
        ).join(' and ') + (kits.length > 1 ? ': two kits for one patch' : '');
      const title = `${slot_name(slot)}: ${what}`;
      const shown = JSON.stringify([title, lines]);
      if (drawn.get(slot.key) === shown)
        continue;
      drawn.set(slot.key, shown);
      cell.classList.toggle('slot-empty', kits.length === 0);
      cell.classList.toggle('slot-conflict', kits.length > 1);
      button.textContent = '';
      const number = document.createElement('span');
      number.className = 'slot-number';
      number.textContent = String(slot.patch);
      button.appendChild(number);
      if (kits.length > 1) {
        const warn = document.createElement('span');
        warn.className = 'slot-kit slot-warn';
        warn.textContent = `${kits.length === 2 ? 'two' : kits.length} kits for this patch`;
        button.appendChild(warn);
      }
      for (const text of lines) {
        const line = document.createElement('span');
        line.className = 'slot-kit';
        line.textContent = text;
        button.appendChild(line);
      }
      button.title = title;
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

// MIDI carries 31,250 bits a second, ten to a byte (a start bit, eight, a stop bit): how
// long a message of `bytes` takes on the wire, in ms.
const on_wire = (bytes) => bytes * 10 * 1000 / 31250;

// A background tab's timers may run as seldom as once a second, so there the dumps due
// within this many ms are handed to the output ahead, each with the time it is to go out.
const background_lead = 1500;

// The page's one send queue: every dump the page sends goes through it, one run at a time,
// each handed to the output with its Web MIDI timestamp so that the gap is silence: `gap`
// ms after the last byte of the dump before it (of this run or the one before) has left.
// A visible page hands each at its time, so that Stop holds back all the rest.
// on_change() hears when a run starts or ends.
export function make_send_queue(on_change) {
  let run = null;  // {port, dumps, gap, progress, handed, out: each handed one's time, next, timer, end}
  let free_at = -Infinity; // when the last dump handed has left the wire

  function tick() {
    run.timer = null;
    const now = performance.now();
    const lead = document.hidden ? background_lead : 0;
    while (run.handed < run.dumps.length && run.next <= now + lead) {
      const dump = run.dumps[run.handed];
      const at = Math.max(run.next, now);
      run.port.send(dump, at);
      run.out.push(at);
      run.handed++;
      free_at = at + on_wire(dump.length);
      run.next = free_at + run.gap;
    }
    const gone = run.out.filter((t) => t <= now).length;
    if (gone === run.dumps.length) {
      finish(false);
      return;
    }
    run.progress(gone);
    const wake = run.handed < run.dumps.length ? run.next - lead : run.out[run.out.length - 1];
    run.timer = setTimeout(tick, Math.max(0, wake - now));
  }

  // Resolves the run to {sent, total, stopped, ahead}: sent counts the dumps handed to the output,
  // ahead those of them still waiting for their time there (only a stopped run has any).
  function finish(stopped) {
    const done = run;
    run = null;
    clearTimeout(done.timer);
    const now = performance.now();
    done.end({ sent: done.handed, total: done.dumps.length, stopped, ahead: done.out.filter((t) => t > now).length });
    on_change();
  }

  // Starts a run of `dumps` (Uint8Array each) to `port`, telling progress(n) how many have
  // gone; null while another runs.
  function start(port, dumps, gap, progress) {
    if (run)
      return null;
    const ended = new Promise((end) => {
      run = { port, dumps, gap, progress, handed: 0, out: [], next: free_at + gap, timer: null, end };
    });
    on_change();
    tick();
    return ended;
  }

  // A page that goes to the background hands the next dumps ahead at once.
  document.addEventListener('visibilitychange', () => {
    if (run) {
      clearTimeout(run.timer);
      tick();
    }
  });

  return { start, stop: () => { if (run) finish(true); }, busy: () => run !== null };
}
