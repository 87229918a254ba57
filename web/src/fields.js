// The kit's fields as zeb-facts gives their table, and a value of unzeb -j written by
// its field's kind: the keyboard's description of a key and the comparison's cells both
// name every setting the table has, in its order.

// A value as unzeb -j holds it: a note or a single with its number in brackets when
// numbered, any other value as it is.
export function value_text(field, value, numbered) {
  if (field.kind === 'note')
    return numbered ? `${value.note} (${value.number})` : value.note;
  if (field.kind === 'single') {
    const single = value.name !== undefined ? `${value.bank} "${value.name}"` : value.bank;
    return numbered ? `${single} (${value.number})` : single;
  }
  return String(value);
}

// The settings of a key record, and its key field.
export const settings_of = (fields) => fields.filter((f) => f.setting);
export const key_field_of = (fields) => fields.find((f) => f.record && !f.setting);

// A key's settings as "single A1 (1), pitch C3 (60), tune 0, ...".
export function settings_text(fields, key, numbered) {
  return settings_of(fields).map((f) => `${f.identifier} ${value_text(f, key[f.json_key], numbered)}`).join(', ');
}

// The header fields the dump holds, by their keys in unzeb -j's JSON.
export const dump_header_keys = (fields) => fields.filter((f) => f.in_dump && !f.record).map((f) => f.json_key);
