// The header's panel: the kit's name, MIDI channel, patch, memory, volume and output
// patch as form controls. A change is one edit of the kit's text: the value replaced
// where zeb says the last statement that sets it stands, or the statement added after
// the other header statements when the kit has none; made only once zeb, converting
// that text, reads the value meant and nothing else changed (checked_edit.js).
import { position_of, range_of } from './editor.js';
import { make_checked_edit, output_file_missing } from './checked_edit.js';

// The header fields the panel edits, in its order, with their labels.
export const panel_fields = [
  ['name', 'Name'], ['MIDI-channel', 'MIDI channel'], ['patchnum', 'Patch'],
  ['use-card', 'Memory'], ['volume', 'Volume'], ['output', 'Output patch'],
];

// A value as the kit's text writes it: the name as a quoted string, a number as digits.
export const value_text = (field, value) => (field.kind === 'text' ? `"${value}"` : String(value));

// The editor changes that set a header value: in place of the value where the run says
// it stands, else a statement of its own after the last header statement, either at the
// end of that statement's line or before it (the first that zeb reads as meant wins),
// else at the start of the kit. doc: the kit editor's text; header: the run's spans.
export function header_candidates(doc, header, identifier, text) {
  const span = header[identifier];
  if (span)
    return [[{ ...range_of(doc, span), insert: text }]];
  const statement = `${identifier} = ${text};`;
  const spans = Object.values(header);
  if (!spans.length)
    return [[{ from: 0, to: 0, insert: statement + '\n' }]];
  const last = spans.reduce((a, b) => (b.end_line > a.end_line || (b.end_line === a.end_line && b.end_column > a.end_column) ? b : a));
  const end = doc.line(last.end_line).to;
  const start = position_of(doc, last.line, 1);
  return [[{ from: end, to: end, insert: '\n' + statement }], [{ from: start, to: start, insert: statement + '\n' }]];
}

// What unzeb -j reads for a value of the field as the kit writes it (use-card's number
// as the memory it names).
const json_value = (field, value, memories) => (field.kind === 'memory' ? memories[value] : value);

// Sets a header field to `value` (a name's text, or a number) in the shown kit, checked
// as checked_edit does; returns {done, why, note}. page: {tabs, settings, conversion};
// facts: zeb-facts'; extra: more of the intent (a message the edit is to remove).
export function set_header_value(page, facts, identifier, value, user_event, extra = {}) {
  const field = facts.fields.find((f) => f.identifier === identifier);
  const current = page.conversion.latest();
  const tab = page.tabs.kit();
  if (!tab || !current || !current.log.run || !page.conversion.current_for(tab))
    return { done: false, why: 'wait for the kit to be converted.' };
  const header = current.log.run.header || {};
  const text = value_text(field, value);
  const expected = json_value(field, value, facts.memories);
  if (current.kit_json && current.kit_json[field.json_key] === expected && header[identifier])
    return { done: false, why: null };
  const doc = page.tabs.state_of(tab).doc;
  const intent = {
    field: field.json_key, value: expected,
    keys_may: identifier === 'output' ? ['channel'] : [],
    no_file_ok: identifier === 'output',
    // The value written is the one zeb now reads for the field, and stands as written.
    span: (candidate) => {
      const at = candidate.log.run.header && candidate.log.run.header[identifier];
      return at && at.line === at.end_line && candidate_text(candidate, at) === text ? at : null;
    },
    ...extra,
  };
  const made = make_checked_edit(page, header_candidates(doc, header, identifier, text), intent, user_event);
  if (made.done && identifier === 'output' && output_file_missing(made.candidate)) {
    const file = facts.output_files.find((f) => f.number === value);
    made.note = `zeb can't open ${file ? file.file : 'that output patch\'s file'}: open it beside the kit for the destinations of the channels; channel letters need nothing from it.`;
  }
  return made;
}

// The text of a candidate's kit at a one-line span.
function candidate_text(candidate, span) {
  const line = candidate.text.split('\n')[span.line - 1] || '';
  const bytes = new TextEncoder().encode(line);
  return new TextDecoder().decode(bytes.slice(span.column - 1, span.end_column - 1));
}

// elements: {box (the panel's group), status}; page: {tabs, settings, conversion}; facts:
// zeb-facts'. Its controls carry data-field, the header identifier they set.
export function make_header_panel(elements, page, facts) {
  const controls = new Map();
  for (const [identifier, label] of panel_fields) {
    const field = facts.fields.find((f) => f.identifier === identifier);
    const wrap = document.createElement('label');
    wrap.className = 'header-field';
    const id = 'header-' + identifier;
    const text = document.createElement('span');
    text.textContent = label;
    let control;
    if (field.kind === 'memory') {
      control = document.createElement('select');
      for (let n = field.bounds.lo; n <= field.bounds.hi; n++)
        control.add(new Option(facts.memories[n], String(n)));
    } else {
      control = document.createElement('input');
      if (field.bounds) {
        Object.assign(control, { type: 'number', min: field.bounds.lo, max: field.bounds.hi, step: 1 });
        control.inputMode = 'numeric';
      } else {
        control.type = 'text';
        control.spellcheck = false;
      }
      control.autocomplete = 'off';
    }
    control.id = id;
    control.dataset.field = identifier;
    control.addEventListener('change', () => change(field, control));
    control.addEventListener('keydown', (e) => { if (e.key === 'Enter') { e.preventDefault(); change(field, control); } });
    wrap.append(text, control);
    elements.box.appendChild(wrap);
    controls.set(identifier, { field, control, wrap });
  }

  const say = (text) => { elements.status.textContent = text; };

  function change(field, control) {
    const raw = control.value;
    let value = raw;
    if (field.kind !== 'text') {
      value = Number(raw.trim());
      if (raw.trim() === '' || !Number.isInteger(value)) {
        say(`${field.identifier}: give a whole number from ${field.bounds.lo} to ${field.bounds.hi}.`);
        return;
      }
    }
    const made = set_header_value(page, facts, field.identifier, value, 'input.header');
    if (made.done)
      say(made.note || `Set ${field.identifier} to ${value_text(field, value)} in ${page.tabs.kit().name} (Ctrl+Z in the editor undoes it).`);
    else if (made.why)
      say(`${field.identifier} not changed: ${made.why}`);
    show();
  }

  // Each control shows the value as the kit's text has it where zeb says its statement
  // stands (also while the text has an error, so that a value zeb refuses can be put
  // right here); a field the text does not set shows the last dump's value, or its
  // default, and is marked as not set. A control being typed in is left alone.
  function show() {
    const latest = page.conversion.latest();
    const tab = page.tabs.kit();
    const current = latest && tab && page.conversion.current_for(tab) && latest.log.run ? latest : null;
    const shown = page.conversion.shown();
    const kit = shown && shown.kit_json;
    const header = current && current.log.run.header ? current.log.run.header : {};
    const messages = current ? current.log.messages : [];
    for (const { field, control, wrap } of controls.values()) {
      const span = header[field.identifier];
      let value = '';
      if (span && span.line === span.end_line) {
        value = candidate_text(current, span);
        if (field.kind === 'text')
          value = value.replace(/^"/, '').replace(/"$/, '');
      } else if (kit) {
        value = field.kind === 'memory' ? String(facts.memories.indexOf(kit[field.json_key])) : String(kit[field.json_key]);
      } else if (field.default !== null) {
        value = String(field.default);
      }
      const unset = !span;
      wrap.classList.toggle('unset', unset);
      control.title = unset ? 'The kit does not set this: a change adds its statement after the header\'s last.' : '';
      const refused = span && messages.some((m) => m.line === span.line && m.column !== undefined &&
        m.column < span.end_column && m.end_column > span.column && m.severity !== 'warning');
      control.setAttribute('aria-invalid', String(Boolean(refused)));
      control.disabled = !current;
      if (document.activeElement !== control || control.tagName === 'SELECT')
        control.value = value;
    }
  }

  return { show };
}
