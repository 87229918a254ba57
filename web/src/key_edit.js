// The text edit that sets one setting of one key: the value written where zeb's run
// object says the key's record writes it, in that record's form, and the old value
// written into the later records that carried it over, so that no other key changes.
// The candidate is converted and kept only when unzeb -j reads exactly the intended
// change from its dump; where another key would differ too, its old value is written
// into its record and the candidate tried again.
import { position_of, range_of } from './editor.js';
import { text_after, kit_differences } from './kit_edit.js';

// A key's value of one setting as a number or letter, as unzeb -j holds it.
export const plain_value = (value) => (value !== null && typeof value === 'object' ? value.number : value);

// The texts that write a value of a setting, the one unzeb's readers prefer first: a
// single by its name where the singles file names it, else by number; a pitch by its
// note name; a channel by its letter; a number as it is.
// field: the row of zeb-facts' table; run: zeb's run object; pitches: zeb-facts' names.
export function value_forms(field, value, run, pitches) {
  if (field.kind === 'single') {
    const named = (run.singles || []).find((s) => s.number === value && s.name !== '');
    return named ? [`"${named.name}"`, String(value)] : [String(value)];
  }
  if (field.kind === 'note') {
    const p = pitches.find((n) => n.number === value);
    return p ? [p.note, String(value)] : [String(value)];
  }
  return [String(value)];
}

// A field record's value replaced, its columns kept: the spaces after it give or take
// the difference, at least one staying, unless it ends its line or stands before ";".
function replace_aligned(doc, span, text) {
  const { from, to } = range_of(doc, span);
  const line = doc.lineAt(from);
  let end = to;
  while (end < line.to && doc.sliceString(end, end + 1) === ' ')
    end++;
  if (end === to || end === line.to)
    return { from, to, insert: text };
  const room = end - from;
  return { from, to: end, insert: text + ' '.repeat(Math.max(1, room - text.length)) };
}

// The statements a braced record gains, after its last statement before "}": null when
// the record does not end in "}" where its span says.
function add_to_braced(doc, record, statements) {
  const close = position_of(doc, record.end_line, record.end_column) - 1;
  if (close < 0 || doc.sliceString(close, close + 1) !== '}')
    return null;
  let at = close;
  while (at > 0 && /\s/.test(doc.sliceString(at - 1, at)))
    at--;
  return { from: at, to: at, insert: statements.map((s) => ' ' + s).join('') };
}

// The editor changes that make the writes ([{number, field, text}]) in the records of
// run.keys; null when a record cannot take one.
function changes_of(doc, run, writes) {
  const changes = [];
  const by_record = new Map();
  for (const w of writes) {
    const record = run.keys[w.number];
    if (!record)
      return null;
    const span = record.fields[w.field.identifier];
    if (span) {
      changes.push(replace_aligned(doc, span, w.text));
      continue;
    }
    if (record.form !== 'braced')
      return null;
    if (!by_record.has(w.number))
      by_record.set(w.number, []);
    by_record.get(w.number).push(`${w.field.identifier} = ${w.text};`);
  }
  for (const [number, statements] of by_record) {
    const change = add_to_braced(doc, run.keys[number], statements);
    if (!change)
      return null;
    changes.push(change);
  }
  return changes;
}

const key_of = (kit, number) => kit.keys.find((k) => k.key.number === number);

// The first error zeb gave on a candidate, for saying why it was not made.
function first_error(result) {
  const m = result.log.messages.find((x) => x.severity !== 'warning');
  return m ? m.text : `zeb ended with status ${result.status}`;
}

// Plans the edit that gives key `number` the value `value` of setting `field` (a row
// of zeb-facts' table). shown: the conversion of the text as it stands ({log: {run},
// kit_json}); doc: the editor's text of it; convert(text): that text converted as the
// shown kit is. Returns {changes, touched: [{field, text, lines}]} for the edit, or
// {why} when no edit gives exactly that change.
export function plan_key_edit(doc, shown, pitches, number, field, value, convert) {
  const run = shown.log.run;
  const kit = shown.kit_json;
  const record = run.keys[number];
  const before = key_of(kit, number);
  if (!record || !before)
    return { why: 'the key has no record.' };
  if (plain_value(before[field.json_key]) === value)
    return { why: `${field.identifier} is ${value} already.` };
  const writes = new Map();
  const write = (n, forms, carried) => writes.set(n, { number: n, field, forms, at: 0, carried });
  write(number, value_forms(field, value, run, pitches), false);
  // The records that carry this key's value over keep it: the old value, written.
  const old_of = (n) => value_forms(field, plain_value(key_of(kit, n)[field.json_key]), run, pitches);
  for (const [n, other] of Object.entries(run.keys))
    if (Number(n) !== number && other.carried_from[field.identifier] === record.line && key_of(kit, Number(n)))
      write(Number(n), old_of(Number(n)), true);
  const text = doc.toString();
  for (let round = 0; round < 8; round++) {
    const list = [...writes.values()].map((w) => ({ ...w, text: w.forms[w.at] }));
    const changes = changes_of(doc, run, list);
    if (!changes)
      return { why: `a record could not take ${field.identifier} where zeb says it stands.` };
    const result = convert(text_after(text, changes));
    if (!result.kit_json) {
      // A name the kit cannot hold as a string may still be written by its number.
      const next = [...writes.values()].filter((w) => w.at + 1 < w.forms.length);
      if (!next.length)
        return { why: `zeb would not take it: ${first_error(result)}` };
      for (const w of next)
        w.at++;
      continue;
    }
    const differ = kit_differences(kit, result.kit_json);
    const mine = differ.keys[number] || [];
    const got = key_of(result.kit_json, number);
    if (!got || mine.some((f) => f !== field.json_key))
      return { why: `the key would change its ${mine.join(', ')}.` };
    const exact = !differ.header.length && mine.length === 1 && mine[0] === field.json_key &&
      plain_value(got[field.json_key]) === value && Object.keys(differ.keys).length === 1;
    if (exact)
      return { changes, touched: touched_of(run, list.filter((w) => w.carried)) };
    if (differ.header.length)
      return { why: `the kit's ${differ.header.join(', ')} would change too.` };
    // What still differs: this key's value written in its other form, another key's
    // old value written into its record, or in its other form.
    if (plain_value(got[field.json_key]) !== value)
      differ.keys[number] = [field.json_key];
    else
      delete differ.keys[number];
    for (const [n, fields] of Object.entries(differ.keys)) {
      const k = Number(n);
      const note = run.keys[n] ? run.keys[n].note : n;
      if (fields.some((f) => f !== field.json_key))
        return { why: `key ${note} would change its ${fields.join(', ')} too.` };
      const w = writes.get(k);
      if (!w)
        write(k, old_of(k), true);
      else if (w.at + 1 < w.forms.length)
        w.at++;
      else
        return { why: k === number ? `zeb reads ${field.identifier} ${plain_value(got[field.json_key])} from it.`
          : `key ${note} would change its ${field.identifier} too.` };
    }
  }
  return { why: 'no edit kept the other keys as they are.' };
}

// The later records written, by the value written: [{field, text, lines}].
function touched_of(run, carried) {
  const by_text = new Map();
  for (const w of carried) {
    const key = `${w.field.identifier} = ${w.text}`;
    if (!by_text.has(key))
      by_text.set(key, { field: w.field.identifier, text: w.text, lines: new Set() });
    by_text.get(key).lines.add(run.keys[w.number].line);
  }
  return [...by_text.values()].map((t) => ({ ...t, lines: [...t.lines].sort((a, b) => a - b) }));
}
