// The key's panel: the chosen key's settings in form controls, drawn from the table of
// the kit's fields (zeb-facts), each showing the value unzeb -j reads from the dump and,
// where the record gives none of its own, the line it carries over from. A change is one
// edit of the kit's text (key_edit.js plans it), made only once zeb converts the edited
// text to exactly that change, and one undo step.
import { settings_of } from './fields.js';
import { plan_key_edit, plain_value } from './key_edit.js';
import { convert_text } from './kit_edit.js';

// elements: {panel, state, fields, told}; facts: zeb-facts; deps: {tabs, conversion,
// settings}. Returns {choose(number or null), show()}.
export function make_key_panel(elements, facts, deps) {
  const names = new Map(facts.keys.map((k) => [k.number, k.note]));
  const controls = new Map();  // json_key -> {field, box, control, carried}
  let chosen = null;
  let singles_drawn = null;

  function option(select, value, text) {
    const o = document.createElement('option');
    o.value = String(value);
    o.textContent = text;
    select.appendChild(o);
  }

  // A setting's control by its kind: a select of the pitches or the channel letters, a
  // number input within the field's bounds; the single's is made as each run tells
  // whether a singles file names them.
  // A whole number within the field's bounds, as the table gives them.
  function number_input(field) {
    const c = document.createElement('input');
    c.type = 'number';
    c.step = '1';
    c.min = String(field.bounds.lo);
    c.max = String(field.bounds.hi);
    return c;
  }

  function control_of(field) {
    const id = 'key-' + field.json_key;
    let c;
    if (field.kind === 'note' || field.kind === 'channel') {
      c = document.createElement('select');
      if (field.kind === 'note')
        for (const p of facts.pitches)
          option(c, p.number, `${p.note} (${p.number})`);
    } else
      c = number_input(field);
    c.id = id;
    c.dataset.field = field.json_key;
    c.setAttribute('aria-describedby', id + '-carried');
    c.addEventListener('change', () => changed(field, c));
    return c;
  }

  for (const field of settings_of(facts.fields)) {
    const box = document.createElement('div');
    box.className = 'key-setting';
    // The label holds its control, so that each is named however it is reached.
    const label = document.createElement('label');
    label.htmlFor = 'key-' + field.json_key;
    const name = document.createElement('span');
    name.textContent = field.identifier;
    const control = control_of(field);
    label.append(name, control);
    const carried = document.createElement('span');
    carried.className = 'key-carried';
    carried.id = control.id + '-carried';
    box.append(label, carried);
    elements.fields.appendChild(box);
    controls.set(field.json_key, { field, box, control, carried });
  }

  // The single's control: a select of the names the singles file gives, each with its
  // number, or a number input where the kit reads none.
  function draw_single(run) {
    const singles = run && run.singles ? run.singles : null;
    const drawn = JSON.stringify(singles);
    if (drawn === singles_drawn)
      return;
    singles_drawn = drawn;
    const c = controls.get('single');
    const { field } = c;
    let next;
    if (singles) {
      next = document.createElement('select');
      const named = new Map(singles.map((s) => [s.number, s.name]));
      for (let n = field.bounds.lo; n <= field.bounds.hi; n++)
        option(next, n, named.get(n) ? `${named.get(n)} (${n})` : `(${n})`);
    } else
      next = number_input(field);
    next.id = c.control.id;
    next.dataset.field = field.json_key;
    next.setAttribute('aria-describedby', next.id + '-carried');
    next.addEventListener('change', () => changed(field, next));
    c.control.replaceWith(next);
    c.control = next;
  }

  function draw_channels(run) {
    const c = controls.get('channel').control;
    const outputs = run && run.outputs ? run.outputs : {};
    const texts = facts.channels.map((l) => `${l}: ${outputs[l] ?? '(none)'}`);
    if (c.dataset.drawn === JSON.stringify(texts))
      return;
    c.dataset.drawn = JSON.stringify(texts);
    const value = c.value;
    c.textContent = '';
    facts.channels.forEach((l, n) => option(c, l, texts[n]));
    c.value = value;
  }

  const say = (text) => { elements.told.textContent = text; };

  // Draws the chosen key from the shown conversion; while the latest has an error, the
  // last good values stand, disabled.
  function show() {
    const shown = deps.conversion.shown();
    const latest = deps.conversion.latest();
    const run = shown && shown.log.run;
    const stale = shown !== null && shown !== latest;
    elements.panel.classList.toggle('stale', stale);
    if (chosen === null || !shown || !run || !run.keys) {
      elements.fields.hidden = true;
      elements.state.textContent = chosen === null ? 'Choose a key on the keyboard to see its record and change it here.'
        : `Key ${names.get(chosen)} (${chosen}): no dump to read it from yet.`;
      return;
    }
    const record = run.keys[chosen];
    const key = shown.kit_json.keys.find((k) => k.key.number === chosen);
    if (!record || !key) {
      elements.fields.hidden = true;
      elements.state.textContent = `Key ${names.get(chosen)} (${chosen}) has no record: the kit does not assign it.`;
      return;
    }
    draw_single(run);
    draw_channels(run);
    elements.fields.hidden = false;
    elements.state.textContent = stale
      ? `Key ${record.note} (${chosen}), from the record on line ${record.line} of the last dump zeb wrote: the text has an error now, so these cannot be changed until it converts again.`
      : `Key ${record.note} (${chosen}): the record on line ${record.line}.`;
    for (const { field, control, carried } of controls.values()) {
      control.value = String(plain_value(key[field.json_key]));
      control.disabled = stale;
      const from = record.carried_from[field.identifier];
      carried.textContent = from ? `carried over from line ${from}` : '';
    }
  }

  // A control's value as the setting's: a number, or a channel's letter; null for a
  // number input that holds no whole number.
  function value_of(field, control) {
    if (field.kind === 'channel')
      return control.value;
    const text = control.value.trim();
    return /^[-+]?\d+$/.test(text) ? Number(text) : null;
  }

  function changed(field, control) {
    const latest = deps.conversion.latest();
    const tab = deps.tabs.kit();
    const value = value_of(field, control);
    const refuse = (why) => { say(`No edit: ${why}`); show(); };
    if (chosen === null || !tab || !latest || !latest.kit_json || !deps.conversion.current_for(tab) || !latest.log.run)
      return refuse('the kit has not converted as it stands; wait for zeb or correct the text.');
    if (value === null)
      return refuse(`${field.identifier} takes a whole number from ${field.bounds.lo} to ${field.bounds.hi}.`);
    if (deps.tabs.active() !== tab)
      deps.tabs.show(tab);
    const view = deps.tabs.view();
    if (view.state.doc.toString() !== latest.text)
      return refuse('the text changed since zeb read it.');
    const plan = plan_key_edit(view.state.doc, latest, facts.pitches, chosen, field, value,
      (text) => convert_text(deps.tabs, deps.settings, text));
    if (plan.why)
      return refuse(plan.why);
    const line = latest.log.run.keys[chosen].line;
    view.dispatch({ changes: plan.changes, userEvent: 'input.key' });
    const also = plan.touched.map((t) => t.lines.length === 1
      ? ` Also wrote ${t.field} = ${t.text} into the record on line ${t.lines[0]} so that its key keeps it.`
      : ` Also wrote ${t.field} = ${t.text} into the records on lines ${t.lines.join(', ')} so that their keys keep it.`);
    say(`Set ${field.identifier} of key ${names.get(chosen)} in the record on line ${line}.${also.join('')}`);
  }

  function choose(number) {
    if (number !== chosen)
      say('');
    chosen = number;
    show();
  }

  show();
  return { choose, show, chosen: () => chosen };
}
