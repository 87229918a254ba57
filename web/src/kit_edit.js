// What the page's panels and fixes need to edit a kit safely: the text an edit would
// give, that text converted exactly as the shown kit is, and which of the dump's values
// differ between two conversions, as unzeb -j reads them. An edit is made only once its
// text converts to the dump it is meant to give; the page learns that from the
// programs, never from rules of its own.
import { convert_kit_now } from './convert.js';

// The text after the editor changes [{from, to, insert}] (positions in `text`, as the
// editor counts them), made together as one transaction makes them.
export function text_after(text, changes) {
  const sorted = [...changes].sort((a, b) => a.from - b.from || a.to - b.to);
  let out = '';
  let at = 0;
  for (const c of sorted) {
    out += text.slice(at, c.from) + c.insert;
    at = c.to;
  }
  return out + text.slice(at);
}

// The shown kit's tab converted as if it held `text`, with the same side files and
// settings: zeb's result as convert_kit_now gives it (kit_json null after an error).
// tabs: the tabs (tabs.js); settings(): the run's settings.
export function convert_text(tabs, settings, text) {
  const kit = tabs.kit();
  return convert_kit_now({ name: kit.name, text }, tabs.side_files(), settings());
}

// A key's value of one field as a number or letter, so that two readings compare.
function key_value(key, field) {
  const value = key[field];
  return value !== null && typeof value === 'object' ? value.number : value;
}

// The header fields and key fields of unzeb -j's document that a dump holds.
const header_fields = ['memory', 'patchnum', 'MIDI-channel', 'name', 'volume', 'output'];
const key_fields = ['single', 'pitch', 'tune', 'level', 'channel'];

// What differs between two of unzeb -j's documents of a kit: {header: [field, ...],
// keys: {number: [field, ...]}}, a key there in one only listing 'key'.
export function kit_differences(before, after) {
  const header = header_fields.filter((f) => before[f] !== after[f]);
  const by_number = (kit) => new Map(kit.keys.map((k) => [k.key.number, k]));
  const a = by_number(before);
  const b = by_number(after);
  const keys = {};
  for (const number of new Set([...a.keys(), ...b.keys()])) {
    const x = a.get(number);
    const y = b.get(number);
    const differ = !x || !y ? ['key'] : key_fields.filter((f) => key_value(x, f) !== key_value(y, f));
    if (differ.length)
      keys[number] = differ;
  }
  return { header, keys };
}
