// Quick fixes for zeb's messages: for a message the page knows a remedy of, the edits
// that remedy it, offered beside the message in the list and on its mark in the editor.
// Each is one checked edit of the kit's text (checked_edit.js): made only when zeb,
// converting the text it gives, no longer gives that message and nothing got worse.
import { range_of } from './editor.js';
import { make_checked_edit, written_span } from './checked_edit.js';
import { set_header_value, value_text } from './header_panel.js';

// zeb's texts of the messages with fixes, exactly as it prints them.
const unknown_single = 'error: unknown single name: "';
const not_in_patch = 'error: destination not in output patch: "';
const no_output_file = 'warning: can\'t open output-patch file.';
const kit_needs = {
  'error: kit needs a name.': 'name',
  'error: kit needs an output patch.': 'output',
  'error: kit needs a MIDI channel.': 'MIDI-channel',
  'error: kit needs a patch number.': 'patchnum',
};

// How far apart two names are: the fewest letters put in, taken out or changed.
export function edit_distance(a, b) {
  let row = Array.from({ length: b.length + 1 }, (_, n) => n);
  for (let i = 1; i <= a.length; i++) {
    const next = [i];
    for (let j = 1; j <= b.length; j++)
      next[j] = Math.min(row[j] + 1, next[j - 1] + 1, row[j - 1] + (a[i - 1] === b[j - 1] ? 0 : 1));
    row = next;
  }
  return row[b.length];
}

// The singles' names closest to `name`, up to `count`: those equal but for case first,
// then by edit distance without regard to case, then in the file's order.
export function closest_names(name, singles, count = 3) {
  const lower = name.toLowerCase();
  return singles.filter((s) => s.name !== '' && s.name !== name)
    .map((s) => ({ name: s.name, number: s.number, same: s.name.toLowerCase() === lower ? 0 : 1, far: edit_distance(lower, s.name.toLowerCase()) }))
    .sort((a, b) => a.same - b.same || a.far - b.far || a.number - b.number)
    .slice(0, count).map((s) => s.name);
}

// page: {tabs, settings, conversion}; facts: zeb-facts'; say(text) tells what a fix did.
export function make_quick_fixes(page, facts, say) {
  const { tabs, conversion } = page;

  // The latest conversion when it is of the kit as it stands, and the message is about it.
  function current_for(message) {
    const latest = conversion.latest();
    const tab = tabs.kit();
    if (!latest || !tab || !conversion.current_for(tab) || !latest.log.run || !latest.log.messages.includes(message))
      return null;
    return latest;
  }

  const one_line = (m) => m.file === tabs.kit().name && m.line !== undefined && m.column !== undefined &&
    { line: m.line, column: m.column, end_line: m.line, end_column: m.end_column };

  // A fix that writes `insert` in place of the span the message names.
  function replace_fix(message, span, name, insert) {
    return {
      name,
      apply: () => tell(name, make_checked_edit(page, [[{ ...range_of(tabs.state_of(tabs.kit()).doc, span), insert }]],
        { gone: message.text, span: () => written_span(span, insert) }, 'input.fix')),
    };
  }

  function tell(name, made) {
    say(made.done ? `${name}: done (Ctrl+Z in the editor undoes it).` : `${name}: not done, ${made.why}`);
    return made.done;
  }

  // The output patches whose files are open beside the kit, as zeb names those files.
  const open_outputs = () => {
    const names = new Set(tabs.side_files().map((t) => t.name));
    return facts.output_files.filter((f) => names.has(f.file));
  };

  function header_fix(message, identifier, value, verb) {
    const field = facts.fields.find((f) => f.identifier === identifier);
    const name = `${verb} ${identifier} = ${value_text(field, value)};`;
    return { name, apply: () => tell(name, set_header_value(page, facts, identifier, value, 'input.fix', { gone: message.text })) };
  }

  // A sensible value for a header field the kit lacks: the kit tab's own name for its
  // name, an output patch whose file is open, else the field's default or its lowest.
  function missing_value(identifier) {
    if (identifier === 'name')
      return tabs.kit().name.replace(/\.kit$/i, '');
    const field = facts.fields.find((f) => f.identifier === identifier);
    if (identifier === 'output' && open_outputs().length)
      return open_outputs()[0].number;
    return field.default !== null ? field.default : field.bounds.lo;
  }

  // The fixes of a message of the latest conversion: [{name, apply()}], apply() telling
  // whether the edit was made.
  function fixes_of(message) {
    const latest = current_for(message);
    if (!latest)
      return [];
    const run = latest.log.run;
    const span = one_line(message);
    if (span && message.text.startsWith(unknown_single) && run.singles) {
      const doc = tabs.state_of(tabs.kit()).doc;
      const { from, to } = range_of(doc, span);
      const written = doc.sliceString(from, to).replace(/^"/, '').replace(/"$/, '');
      return closest_names(written, run.singles).map((n) => replace_fix(message, span, `Use "${n}"`, `"${n}"`));
    }
    if (span && message.text.startsWith(not_in_patch) && run.outputs)
      return facts.channels.filter((c) => run.outputs[c] !== undefined)
        .map((c) => replace_fix(message, span, `Use channel ${c} (${run.outputs[c]})`, c));
    if (message.text === no_output_file && message.role === 'output patch' && run.header && run.header.output)
      return open_outputs().filter((f) => f.file !== message.file)
        .map((f) => header_fix(message, 'output', f.number, 'Use'));
    const identifier = kit_needs[message.text];
    if (identifier && message.file === latest.kit_name)
      return [header_fix(message, identifier, missing_value(identifier), run.header && run.header[identifier] ? 'Set' : 'Add')];
    return [];
  }

  // Where a message with no place of its own in the kit is marked there: a missing
  // output-patch file on the kit's output statement. {file, line, column, end_column} or null.
  function mark_of(message) {
    const latest = current_for(message);
    if (!latest || message.text !== no_output_file || message.role !== 'output patch')
      return null;
    const at = latest.log.run.header && latest.log.run.header.output;
    return at && at.line === at.end_line ? { file: latest.kit_name, line: at.line, column: at.column, end_column: at.end_column } : null;
  }

  return { fixes_of, mark_of };
}
