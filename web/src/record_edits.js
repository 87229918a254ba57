// The text edits of Assign and Unassign, planned from what zeb's run object says of the
// kit's records (where each stands, what it writes, what it carries over) and unzeb -j's
// reading of the dump: a new record in the form of the records around it, a record taken
// out, and why taking one out would change other keys. Values are written as unzeb
// writes them (record_write.js, which also keeps the other records' values).
import { position_of } from './editor.js';
import { plain_value, value_texts } from './record_write.js';

const utf8 = new TextEncoder();
const byte_length = (s) => utf8.encode(s).length;

// The rest of a line holds nothing but white space and perhaps a comment.
const only_comment = (rest) => /^\s*(\/\/.*)?$/.test(rest);
const indent_of = (text) => /^\s*/.exec(text)[0];

// "C1", "C1 and D1", "C1, D1 and E1".
export function listed(items) {
  return items.length < 2 ? items.join('') : items.slice(0, -1).join(', ') + ' and ' + items[items.length - 1];
}

// The plan of an edit, from the shown kit's facts and its last conversion: doc, the
// editor's text; run, zeb's run object; kit, unzeb -j's reading of its dump.
export function planner(facts, doc, run, kit) {
  const records = run.keys || {};  // a kit with no record has none
  const field_of = (json_key) => facts.fields.find((f) => f.json_key === json_key);
  const record_fields = facts.record_fields.map((identifier) => facts.fields.find((f) => f.identifier === identifier));
  const key_at = record_fields.findIndex((f) => !f.setting);
  const single_at = record_fields.findIndex((f) => f.kind === 'single');
  const note_of = (number) => facts.keys.find((k) => k.number === number).note;
  const key_json = (number) => kit.keys.find((k) => k.key.number === number);
  const place = (span, end) => (end ? position_of(doc, span.end_line, span.end_column) : position_of(doc, span.line, span.column));

  // A value of unzeb -j as a record writes it; a key's note or a pitch by its name.
  const notes = [...facts.keys, ...facts.pitches];
  const written = (field, value) => value_texts(field, plain_value(value), run.singles, notes)[0];

  // A record for the key in the form of the record model ({form, fields, ...} of the
  // run object, or null): values[i] is the text of record field i, null where the
  // record keeps the value before. A field record takes the columns of its model's.
  function record_text(model, values) {
    if (!model || model.form === 'braced')
      return '{ ' + record_fields.map((f, i) => (values[i] === null ? '' : `${f.identifier} = ${values[i]}; `)).join('') + '}';
    const one_line = record_fields.every((f) => model.fields[f.identifier] && model.fields[f.identifier].line === model.line &&
      model.fields[f.identifier].end_line === model.line) && model.end_line === model.line;
    let out = '';
    record_fields.forEach((f, i) => {
      const column = one_line ? model.fields[f.identifier].column - model.column : 0;
      if (i > 0)
        out += ' '.repeat(Math.max(1, column - byte_length(out)));
      out += values[i] === null ? '.' : values[i];
    });
    const last = model.fields[record_fields[record_fields.length - 1].identifier];
    return out + (one_line ? ' '.repeat(Math.max(0, model.end_column - 1 - last.end_column)) : '') + ';';
  }

  // Every value of an assigned key, written as its record would write it.
  const values_of = (number) => record_fields.map((f) => written(f, key_json(number)[f.json_key]));

  // Where a new record for the key goes: after the record of the nearest assigned key
  // below it, else before that of the nearest above, else after the word that begins
  // the body. {change, offset: where the record starts in the inserted text, text}.
  function assignment(number) {
    const numbers = Object.keys(records).map(Number);
    const below = Math.max(...numbers.filter((n) => n < number));
    const above = Math.min(...numbers.filter((n) => n > number));
    const key_text = note_of(number);
    let at;
    let before = '';
    let after = '';
    let model = null;
    let values = record_fields.map((f, i) => (i === key_at ? key_text : null));
    if (Number.isFinite(below) || !Number.isFinite(above)) {
      const span = Number.isFinite(below) ? records[below] : run.body;
      if (!span)
        return null;
      model = Number.isFinite(below) ? span : null;
      const end = place(span, true);
      const line = doc.lineAt(end);
      if (only_comment(doc.sliceString(end, line.to))) {
        at = line.to;
        before = '\n' + (model ? indent_of(doc.line(model.line).text) : '');
      } else {
        at = end;
        before = ' ';
      }
      // The first record of a kit with none gives a single; the rest start as zeb starts them.
      if (!model)
        values[single_at] = written(record_fields[single_at], { number: record_fields[single_at].bounds.lo });
    } else {
      model = records[above];
      const start = place(model, false);
      const line = doc.lineAt(start);
      if (/^\s*$/.test(doc.sliceString(line.from, start))) {
        at = line.from;
        before = indent_of(line.text);
        after = '\n';
      } else {
        at = start;
        after = ' ';
      }
      // Before the first record, nothing carries over: it gives every value, those of
      // the key it comes before, which then keeps them.
      const first = !Object.values(records).some((r) => r.line < model.line || (r.line === model.line && r.column < model.column));
      if (first) {
        values = values_of(above);
        values[key_at] = key_text;
      }
    }
    const text = record_text(model, values);
    return { change: { from: at, to: at, insert: before + text + after }, offset: before.length, text };
  }

  // Taking the key's record out: its whole line where nothing else stands on it but a
  // comment after it, which goes with it; else the record and the space before it.
  function unassignment(number) {
    const record = records[number];
    const start = place(record, false);
    const end = place(record, true);
    const first = doc.lineAt(start);
    const last = doc.lineAt(end);
    const before = doc.sliceString(first.from, start);
    const rest = doc.sliceString(end, last.to);
    if (/^\s*$/.test(before) && only_comment(rest)) {
      if (last.number < doc.lines)
        return { from: first.from, to: last.to + 1, insert: '' };
      return { from: first.number > 1 ? first.from - 1 : first.from, to: last.to, insert: '' };
    }
    if (only_comment(rest))
      return { from: start - (before.length - before.trimEnd().length), to: end, insert: '' };
    return { from: start, to: end + (rest.length - rest.trimStart().length), insert: '' };
  }

  // Why taking the key's record out would change other keys: those that carry a
  // setting over from it, and any other that would change.
  function dependents(differences, number) {
    const line = records[number].line;
    const groups = new Map();
    const add = (reason, plural, note, at) => {
      if (!groups.has(reason))
        groups.set(reason, { plural, notes: [], lines: [] });
      const g = groups.get(reason);
      g.notes.push(note);
      if (at)
        g.lines.push(at);
    };
    for (const [n, fields] of Object.entries(differences.keys)) {
      if (Number(n) === number)
        continue;
      const record = records[n];
      if (!record) {
        add('would be assigned', 'would be assigned', note_of(Number(n)), null);
        continue;
      }
      const carried = fields.filter((f) => f !== 'key' && record.carried_from[field_of(f).identifier] === line)
        .map((f) => field_of(f).identifier);
      if (carried.length)
        add(`carries its ${listed(carried)} over`, `carry its ${listed(carried)} over`, record.note, record.line);
      else if (fields.includes('key'))
        add('would go to another key', 'would go to another key', record.note, record.line);
      else
        add(`would change its ${listed(fields.map((f) => field_of(f).identifier))}`,
          `would change their ${listed(fields.map((f) => field_of(f).identifier))}`, record.note, record.line);
    }
    const told = [...groups.entries()].map(([singular, g]) => {
      const lines = g.lines.length ? ` (line${g.lines.length > 1 ? 's' : ''} ${g.lines.join(', ')})` : '';
      return `${listed(g.notes)} ${g.notes.length > 1 ? g.plural : singular}${lines}`;
    });
    const many = [...groups.values()].reduce((sum, g) => sum + g.notes.length, 0) > 1;
    const them = many ? 'them' : 'it';
    return `${note_of(number)} stays assigned: ${told.join('; ')}: set ${them} first, or unassign ${them}.`;
  }

  return { assignment, unassignment, dependents, note_of, assigned: (number) => !!records[number] };
}

// Whether kit_differences found exactly the one key added or gone, and nothing else.
export function only_key(differences, number) {
  const keys = Object.entries(differences.keys);
  return differences.header.length === 0 && keys.length === 1 && Number(keys[0][0]) === number &&
    keys[0][1].length === 1 && keys[0][1][0] === 'key';
}
