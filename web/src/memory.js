// The module's memory panel: every slot with the open kits that target it, receiving
// the module's memory into them, saving it as one bank, sending it back, and copying or
// moving the shown kit to another slot. The slots and how each kit stands in them come
// from the programs (module.js); this keeps the panel's state.
import { convert_kit_now } from './convert.js';
import { slots_of, slot_name, placed, make_memory_view, slot_changes } from './module.js';
import { is_kit, unsaved, file_of } from './tabs.js';
import { download, read_kits } from './files.js';

// deps: tabs, conversion (conversion.js), messages, files (ask_name), midi, queue (the
// page's send queue, module.js), settings() the runs' settings, schedule() converts anew,
// shown() after each drawing.
export function make_memory(elements, { tabs, conversion, messages, files, midi, queue, settings, schedule, shown }) {
  let slots = [];
  let view = null;
  let draw_timer = null;
  let receiving = null;  // {got: the slots' keys received, replace: the answer on unsaved tabs}
  let conflict = null;   // why the slots' dumps cannot go together, as last drawn
  const say = (text) => { elements.status.textContent = text; };

  // A kit tab's conversion: the latest where it is of this text, else the tab's own,
  // converted again only when its text or a side file changed.
  const converted_already = (tab) => conversion.current_for(tab) ||
    (tab.conv && tab.conv.text === tab.text && tab.conv.sides === tabs.side_changes());

  function conversion_of(tab) {
    if (conversion.current_for(tab))
      return conversion.latest();
    if (!converted_already(tab)) {
      const r = convert_kit_now(file_of(tab), tabs.side_files(), settings());
      tab.conv = { text: tab.text, sides: tabs.side_changes(), kit_json: r.kit_json, dump: r.dump, status: r.status };
    }
    return tab.conv;
  }

  function kits_placed() {
    const kits = tabs.all().filter((t) => is_kit(t.name)).map((tab) => {
      const r = conversion_of(tab);
      return { tab, kit_json: r.kit_json, dump: r.dump, status: r.status };
    });
    return placed(slots, kits);
  }

  function draw() {
    draw_timer = null;
    if (!view)
      return;
    const at = kits_placed();
    view.show(at, (k) => ({ unsaved: unsaved(k.tab), received: !!k.tab.received, sent: !!k.tab.sent }));
    for (const cell of elements.memory.querySelectorAll('.slot'))
      cell.classList.toggle('slot-shown', at.by_slot.get(cell.dataset.slot).some((k) => k.tab === tabs.kit()));
    elements.unplaced.textContent = at.unplaced.length
      ? 'In no slot, as they do not convert: ' + at.unplaced.map((k) => k.tab.name).join(', ') + '.' : '';
    conflict = slot_dumps(slots, at).conflict;
    show_buttons();
    shown();
  }

  // After the task that changed a kit, not within it.
  function draw_soon() {
    if (draw_timer === null)
      draw_timer = setTimeout(draw, 0);
  }

  // After a conversion: in the same task, so that the slots change in the frame that
  // shows it, where at most one other kit needs converting (a dump received into a new
  // tab); else after the task, so that an edit of a side file, which every kit reads
  // again, shows first.
  function draw_conversion() {
    const behind = tabs.all().filter((t) => is_kit(t.name) && !converted_already(t)).length;
    if (behind > 1) {
      draw_soon();
      return;
    }
    clearTimeout(draw_timer);
    draw();
  }

  // A slot chosen shows its kit.
  function choose_slot(slot) {
    const kits = kits_placed().by_slot.get(slot.key);
    if (kits.length)
      tabs.show(kits[0].tab);
    else
      say(`No open kit targets ${slot_name(slot)}.`);
  }

  // The dumps of the slots chosen, in slot order: {list, conflict}, conflict the reason
  // none may go when a slot has two kits (else null).
  function slot_dumps(chosen, at = kits_placed()) {
    const list = [];
    const conflicts = [];
    for (const slot of chosen) {
      const kits = at.by_slot.get(slot.key);
      if (kits.length > 1)
        conflicts.push(`${slot_name(slot)} (${kits.map((k) => k.tab.name).join(', ')})`);
      else if (kits.length === 1)
        list.push({ slot, kit: kits[0] });
    }
    const conflict = conflicts.length ? 'Two kits target one patch: ' + conflicts.join('; ') + '. Close or move one of each first.' : null;
    return { list, conflict };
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

  const no_dump = 'No kit converts to a dump: there is no bank to save.';

  // Every slot's dump as one bank: {bytes}, or {why} there is none.
  function bank() {
    const { list, conflict } = slot_dumps(slots);
    return conflict ? { why: conflict } : list.length ? { bytes: bank_of(list) } : { why: no_dump };
  }

  elements.save_bank.addEventListener('click', () => {
    const { list, conflict } = slot_dumps(slots);
    if (conflict || !list.length) {
      say(conflict || no_dump);
      return;
    }
    download('bank.syx', bank_of(list), 'application/octet-stream');
    say(`Saved bank.syx: ${list.length} kit dump${list.length === 1 ? '' : 's'} in slot order.`);
  });

  // A name no tab has: the one given, else with -2, -3, ... before .kit.
  function free_name(name) {
    const stem = name.replace(/\.kit$/i, '');
    let free = name;
    for (let n = 2; tabs.find(free); n++)
      free = `${stem}-${n}.kit`;
    return free;
  }

  // Puts the kits unzeb read from one sysex message or file where receiving puts them:
  // each into the tab that holds the only kit of its slot, unless that tab holds unsaved
  // text and ask([{tab, slot}]) (asked once, for all such tabs) says no; else into a new
  // tab named name_of(kit, slot). Returns the tabs placed into, with their slots.
  function place(kits, name_of, ask, received) {
    const at = kits_placed();
    const plan = kits.map((kit) => {
      const json = convert_kit_now({ name: kit.name, text: kit.text, bytes: kit.bytes }, tabs.side_files()).kit_json;
      const slot = json ? slots.find((s) => s.key === `${json.memory} ${json.patchnum}`) || null : null;
      const holders = slot ? at.by_slot.get(slot.key) : [];
      return { kit, slot, holder: holders.length === 1 ? holders[0].tab : null };
    });
    const held = plan.filter((p) => p.holder && unsaved(p.holder)).map((p) => ({ tab: p.holder, slot: p.slot }));
    const replace = held.length ? ask(held) : true;
    const out = [];
    for (const { kit, slot, holder } of plan) {
      const into = holder && (replace || !unsaved(holder)) ? holder : null;
      const name = into ? into.name : free_name(name_of(kit, slot));
      tabs.open_text({ name, text: kit.text, bytes: kit.bytes, saved: into ? into.saved : '' });
      const tab = tabs.find(name);
      tab.received = received;
      tab.sent = false;
      out.push({ tab, slot });
    }
    // Received dumps come one message at a time: the tabs of a bank go to storage together.
    if (received)
      tabs.store_settled();
    else
      tabs.store();
    schedule();
    return out;
  }

  // A sysex file opened: its kits placed as received ones are, named as unzeb names them.
  function place_file(result) {
    return place(result.kits, (kit) => kit.name, (held) => {
      const names = held.map((h) => h.tab.name);
      return window.confirm(`${names.join(', ')} hold${names.length === 1 ? 's' : ''} text that was not saved. ` +
        `Replace ${names.length === 1 ? 'it' : 'them'} with the kit${names.length === 1 ? '' : 's'} of ${result.name} for ` +
        `${held.map((h) => slot_name(h.slot)).join(', ')}?`);
    }, false).map((p) => p.tab);
  }

  // Receiving the module's memory: each kit dump that arrives lands in its slot (place).
  function receive_progress() {
    const missing = slots.filter((s) => !receiving.got.has(s.key)).map(slot_name);
    say(missing.length
      ? `Receiving: ${receiving.got.size} of ${slots.length} kit patches; still missing: ${missing.join(', ')}.`
      : `All ${slots.length} kit patches received.`);
    if (!missing.length)
      end_receiving();
  }

  function end_receiving() {
    receiving = null;
    tabs.store();
    elements.receive.textContent = "Receive the module's memory";
  }

  // What the dumps arriving through MIDI have counted and been answered since the last
  // receive of the memory started, or the page opened: more, whether to go on once more
  // have come than the module has kit patches; left, how many were left out then.
  const fresh_arrivals = () => ({ dumps: 0, more: null, left: 0 });
  let arrivals = fresh_arrivals();

  elements.receive.addEventListener('click', () => {
    if (receiving) {
      end_receiving();
      elements.status.textContent += ' Receiving stopped.';
      return;
    }
    if (!midi.input()) {
      say('Connect MIDI and choose the input the module sends to first; then start its dump of all kit patches.');
      return;
    }
    receiving = { got: new Set(), replace: null };
    arrivals = fresh_arrivals();
    elements.receive.textContent = 'Stop receiving';
    receive_progress();
  });

  // A sysex message from the MIDI input: its kits placed, each tab named as unzeb names
  // the kit file of its slot in a bank (`kit_suffix`); while the memory is received, the
  // question on unsaved tabs is asked once for all. extra: the page's lines under unzeb's.
  async function receive(name, bytes, extra = []) {
    const result = await read_kits(name, bytes);
    messages.show_unzeb([result], extra);
    if (!result.kits.length)
      return;
    arrivals.dumps += result.kits.length;
    if (arrivals.dumps > slots.length) {
      if (arrivals.more === null)
        arrivals.more = window.confirm(`More kit dumps are arriving than the module has kit patches (${slots.length}). ` +
          'Go on placing them, each in its patch\'s tab or a new one?');
      if (!arrivals.more) {
        arrivals.left += result.kits.length;
        say(`${arrivals.left} further kit dump${arrivals.left === 1 ? '' : 's'} left out: more arrived than the module has kit patches (${slots.length}).`);
        return;
      }
    }
    const answers = receiving || { replace: null };
    const placed = place(result.kits, (kit, slot) => (slot ? `received${slot.kit_suffix}.kit` : kit.name), (held) => {
      if (answers.replace === null)
        answers.replace = window.confirm(`The received kit for ${slot_name(held[0].slot)} would replace the unsaved text of ${held[0].tab.name}. ` +
          'Replace it, and the unsaved text of any other kit whose patch arrives?');
      return answers.replace;
    }, true);
    if (receiving) {
      for (const p of placed)
        if (p.slot)
          receiving.got.add(p.slot.key);
      receive_progress();
    } else if (placed.length) {
      tabs.show(placed[0].tab);
    }
  }

  // The gap between dumps, in ms, only as its field shows it valid (a whole number within
  // its bounds); else null, with the reason told by say_why.
  function gap(say_why) {
    const field = elements.gap;
    const valid = field.validity.valid && field.value !== '';
    field.setAttribute('aria-invalid', String(!valid));
    if (!valid)
      say_why(`The gap between dumps takes a whole number of milliseconds from ${field.min} to ${field.max}. Nothing was sent.`);
    return valid ? Number(field.value) : null;
  }
  elements.gap.addEventListener('input', () => elements.gap.setAttribute('aria-invalid', String(!elements.gap.validity.valid)));

  // Sending kits back: every slot's, or the selected ones, in slot order.
  function send_slots(chosen) {
    const port = midi.output();
    if (!port) {
      say('Connect MIDI and choose an output first.');
      return;
    }
    if (queue.busy())
      return;
    const { list, conflict } = slot_dumps(chosen);
    if (conflict) {
      say(conflict);
      return;
    }
    if (!list.length) {
      say('None of those slots holds a kit that converts: nothing to send.');
      return;
    }
    const ms = gap(say);
    if (ms === null)
      return;
    const names = list.map((c) => `${slot_name(c.slot)} ("${c.kit.kit_json.name}")`);
    if (!window.confirm(`Send ${list.length} kit dump${list.length === 1 ? '' : 's'} to ${port.name || 'the output'}? ` +
      `They replace these kit patches in the module: ${names.join(', ')}.`))
      return;
    const progress = (n) => {
      say(`Sending: ${n} of ${list.length} sent; next ${names[n]}. No other send starts until it ends or you stop it.`);
      for (const c of list.slice(0, n))
        c.kit.tab.sent = true;
      draw_soon();
    };
    queue.start(port, list.map((c) => c.kit.dump), ms, progress).then(({ sent, stopped, ahead }) => {
      for (const c of list.slice(0, sent))
        c.kit.tab.sent = true;
      say(stopped ? `Stopped: ${sent} of ${list.length} sent.` +
        (ahead ? ` The last ${ahead} of them were with the output already, to go out at their times.` : '')
        : `Sent ${sent} of ${list.length}.`);
      draw_soon();
    });
  }

  // While a send runs, no other starts: the buttons say so, and Stop sending ends it.
  // Those that need one kit a patch name the slots that have two.
  function show_buttons() {
    const busy = queue.busy();
    for (const button of [elements.send_all, elements.send_selected]) {
      button.disabled = busy;
      button.title = busy ? 'Sending: wait for it to end, or press Stop sending.' : conflict || '';
    }
    for (const button of [elements.save_bank, elements.export_all])
      button.title = conflict ? (button === elements.export_all ? 'Without the bank: ' : '') + conflict : '';
    for (const button of [elements.send_all, elements.send_selected, elements.save_bank, elements.export_all])
      button.classList.toggle('conflicted', !!conflict);
    elements.stop.disabled = !busy;
  }

  elements.send_all.addEventListener('click', () => send_slots(slots));
  elements.send_selected.addEventListener('click', () => {
    const chosen = view ? view.selected() : [];
    if (!chosen.length)
      say('Select the slots to send first: each has a box.');
    else
      send_slots(chosen);
  });
  elements.stop.addEventListener('click', () => queue.stop());

  // Copying or moving the shown kit to another slot: its patch and memory changed in its
  // own text, where zeb's run object says the kit sets them; a copy named as unzeb names
  // the kit file it reads from that slot's dump.
  function retarget(move) {
    const target = slots.find((s) => s.key === elements.target.value);
    const tab = tabs.kit();
    const latest = conversion.latest();
    if (!target || !tab || !latest || latest.kit_name !== tab.name || latest.text !== tab.text || !latest.log.run || !latest.log.run.header) {
      say('Show the kit first: its last conversion tells where its patch stands.');
      return;
    }
    const header = latest.log.run.header;
    if (move) {
      tabs.show(tab);
      const editor = tabs.view();
      editor.dispatch({ changes: slot_changes(editor.state.doc, header, target), userEvent: 'input.slot' });
      say(`Moved ${tab.name} to ${slot_name(target)}.`);
      return;
    }
    const name = files.ask_name('Name of the copy:', tab.name.replace(/\.kit$/i, '') + target.kit_suffix + '.kit', true);
    if (!name)
      return;
    const state = tabs.state_of(tab);
    const text = state.update({ changes: slot_changes(state.doc, header, target) }).state.doc.toString();
    tabs.add_shown(name, text, '');
    say(`Copied ${tab.name} to ${name}, for ${slot_name(target)}.`);
  }

  elements.copy.addEventListener('click', () => retarget(false));
  elements.move.addEventListener('click', () => retarget(true));

  // The slots as the programs tell them (zeb-facts), drawn once.
  function set_slots(facts) {
    slots = slots_of(facts);
    view = make_memory_view(elements.memory, slots, choose_slot);
    for (const slot of slots)
      elements.target.add(new Option(slot_name(slot), slot.key));
  }

  return {
    set_slots, draw_soon, draw_conversion, bank, receive, place_file, conversion_of, gap, show_queue: show_buttons,
    receiving: () => receiving !== null,
  };
}
