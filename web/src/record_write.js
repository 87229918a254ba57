// Writing a key's values into the kit's records, as unzeb writes them, where zeb's run
// object says each record writes its field, or added to a braced record that writes none;
// and the loop that keeps every other key as it was: convert the candidate, write the old
// value into each other key that differs, try again. The key's panel and Assign both
// write through here.
import { position_of, range_of } from './editor.js';
import { text_after, kit_differences } from './kit_edit.js';

// A key's value of one setting as a number or letter, as unzeb -j holds it.
export const plain_value = (value) => (value !== null && typeof value === 'object' ? value.number : value);

// The texts that write a value (a number or letter) of a field, the one unzeb's readers
// prefer first: a single by its name where the singles file gives that name to it alone
// and a string can hold it, then by number; a note by its name; a channel by its letter.
// singles: the run object's; notes: zeb-facts' names of the notes ({number, note}), of
// keys and of pitches.
export function value_texts(field, value, singles, notes) {
  if (field.kind === 'single') {
    const named = (singles || []).find((s) => s.number === value);
    const name = named ? named.name : '';
    const alone = (singles || []).filter((s) => s.name === name).length === 1;
    return name !== '' && alone && !name.includes('"') ? [`"${name}"`, String(value)] : [String(value)];
  }
  if (field.kind === 'note') {
    const p = notes.find((n) => n.number === value);
    return p ? [p.note, String(value)] : [String(value)];
  }
  return [String(value)];
}

// A field record's value replaced, its columns kept: the spaces after it give or take
// the difference, at least one staying, unless it ends its line or stands before ";".
function replace_aligned(doc, span, text) {
  const { from } = range_of(doc, span);
  let { to } = range_of(doc, span);
  // A note without octave is read on to where its octave could stand: its span takes
  // the spaces after it, which are room here, not part of the value.
  while (to > from + 1 && doc.sliceString(to - 1, to) === ' ')
    to--;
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
// `records` (the run object's keys); null when a record cannot take one.
export function record_changes(doc, records, writes) {
  const changes = [];
  const by_record = new Map();
  for (const w of writes) {
    const record = records[w.number];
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
    const change = add_to_braced(doc, records[number], statements);
    if (!change)
      return null;
    changes.push(change);
  }
  return changes;
}

const key_of = (kit, number) => kit.keys.find((k) => k.key.number === number);

// The values a plan writes, one a key and field, each with the texts that may write it
// and the one it tries now. shown: {run, kit} of the text as it stands; fields: the rows
// of zeb-facts' table it may write; notes: its names of the notes, as value_texts takes.
export function make_writes(shown, fields, notes) {
  const by_id = new Map();
  const texts = (field, value) => value_texts(field, value, shown.run.singles, notes);
  const field_of = (json_key) => fields.find((f) => f.json_key === json_key);
  return {
    // The value written into key number's record; carried: an old value kept there.
    set(number, field, value, carried) {
      by_id.set(`${number} ${field.json_key}`, { number, field, texts: texts(field, value), at: 0, carried });
    },
    get: (number, json_key) => by_id.get(`${number} ${json_key}`),
    // Key number's value of the field (its unzeb -j key) as the kit stands, written back.
    keep(number, json_key) {
      this.set(number, field_of(json_key), plain_value(key_of(shown.kit, number)[json_key]), true);
    },
    // Each write as it stands: {number, field, text, carried}.
    list: () => [...by_id.values()].map((w) => ({ number: w.number, field: w.field, text: w.texts[w.at], carried: w.carried })),
    // Every write that has another text moves on to it; false when none has.
    next_all() {
      const next = [...by_id.values()].filter((w) => w.at + 1 < w.texts.length);
      for (const w of next)
        w.at++;
      return next.length > 0;
    },
    // The write moves on to its next text; false when it has none.
    next(w) {
      if (w.at + 1 >= w.texts.length)
        return false;
      w.at++;
      return true;
    },
  };
}

// Converts the text with the changes `fixed` and the writes made, until judge accepts it.
// judge(differences, result) returns {done: true}, {why} or {mend: [[number, [json_key,
// ...]], ...]}: the keys whose values are to be kept, their old values then written into
// their records (or, once written, in their next form). convert(text): zeb's result.
// Returns {changes, result}, or a fault with the differences of the last conversion that
// wrote a dump: judge's {why}, {fault: 'place'} where a record cannot take a write,
// {fault: 'convert', result}, {fault: 'stuck', number, json_key, result} where a value
// kept has no other form to try, or {fault: 'rounds'}.
export function write_until_exact(doc, shown, writes, fixed, convert, judge, rounds) {
  const text = doc.toString();
  let differences = null;
  for (let round = 0; round < rounds; round++) {
    const written = record_changes(doc, shown.run.keys, writes.list());
    if (!written)
      return { fault: 'place', differences };
    const changes = [...fixed, ...written];
    const result = convert(text_after(text, changes));
    if (!result.kit_json) {
      // A name the kit cannot hold as a string may still be written by its number.
      if (writes.next_all())
        continue;
      return { fault: 'convert', result, differences };
    }
    differences = kit_differences(shown.kit, result.kit_json);
    const verdict = judge(differences, result);
    if (verdict.done)
      return { changes, result };
    if (verdict.why)
      return { ...verdict, differences };
    for (const [number, json_keys] of verdict.mend)
      for (const json_key of json_keys) {
        const w = writes.get(number, json_key);
        if (!w)
          writes.keep(number, json_key);
        else if (!writes.next(w))
          return { fault: 'stuck', number, json_key, result, differences };
      }
  }
  return { fault: 'rounds', differences };
}
