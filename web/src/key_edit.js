// The text edit that sets one setting of one key: the value written where zeb's run
// object says the key's record writes it, in that record's form, and the old value
// written into the later records that carried it over, so that no other key changes.
// The candidate is converted and kept only when unzeb -j reads exactly the intended
// change from its dump; where another key would differ too, its old value is written
// into its record and the candidate tried again.
import { plain_value, make_writes, write_until_exact } from './record_write.js';

export { plain_value };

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
  const writes = make_writes({ run, kit }, [field], pitches);
  writes.set(number, field, value, false);
  // The records that carry this key's value over keep it: the old value, written.
  for (const [n, other] of Object.entries(run.keys))
    if (Number(n) !== number && other.carried_from[field.identifier] === record.line && key_of(kit, Number(n)))
      writes.keep(Number(n), field.json_key);
  const note_of = (n) => (run.keys[n] ? run.keys[n].note : n);
  // Done when this key's setting alone differs, by the value chosen; else what still
  // differs is kept: this key's value in its other form, another key's old value.
  const judge = (differ, result) => {
    const mine = differ.keys[number] || [];
    const got = key_of(result.kit_json, number);
    if (!got || mine.some((f) => f !== field.json_key))
      return { why: `the key would change its ${mine.join(', ')}.` };
    const right = plain_value(got[field.json_key]) === value;
    const others = Object.entries(differ.keys).filter(([n]) => Number(n) !== number);
    if (!differ.header.length && right && !others.length)
      return { done: true };
    if (differ.header.length)
      return { why: `the kit's ${differ.header.join(', ')} would change too.` };
    const wrong = others.find(([, fields]) => fields.some((f) => f !== field.json_key));
    if (wrong)
      return { why: `key ${note_of(wrong[0])} would change its ${wrong[1].join(', ')} too.` };
    const mend = others.map(([n, fields]) => [Number(n), fields]);
    if (!right)
      mend.push([number, [field.json_key]]);
    return { mend: mend.sort((a, b) => a[0] - b[0]) };
  };
  const plan = write_until_exact(doc, { run, kit }, writes, [], convert, judge, 8);
  if (plan.changes)
    return { changes: plan.changes, touched: touched_of(run, writes.list().filter((w) => w.carried)) };
  if (plan.why)
    return plan;
  if (plan.fault === 'place')
    return { why: `a record could not take ${field.identifier} where zeb says it stands.` };
  if (plan.fault === 'convert')
    return { why: `zeb would not take it: ${first_error(plan.result)}` };
  if (plan.fault === 'stuck')
    return { why: plan.number === number
      ? `zeb reads ${field.identifier} ${plain_value(key_of(plan.result.kit_json, number)[field.json_key])} from it.`
      : `key ${note_of(plan.number)} would change its ${field.identifier} too.` };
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
