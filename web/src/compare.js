// Comparing the shown kit with another open kit, as unzeb -j reads both dumps: a table
// of the fields that differ, and the keys that differ outlined on the keyboard.
import { dump_header_keys, settings_text } from './fields.js';

// elements: {select, table, caption, mine, other}. fields() is the table of the kit's
// fields from zeb-facts, null until the programs have told it. mark_keys(numbers)
// outlines keys on the keyboard; shown() is the conversion shown (with kit_name and kit_json);
// others() the other kit tabs, [{name, kit_json()}], kit_json() their reading of their
// dump (null without one), asked only of the one chosen.
export function make_compare(elements, { mark_keys, shown, others, fields }) {
  const key_fields = (k) => (k ? settings_text(fields(), k, false) : 'not assigned');

  // The other kits a user may choose, keeping the choice while it stays open.
  function offer(names) {
    const select = elements.select;
    const chosen = select.value;
    if ([...select.options].slice(1).map((o) => o.value).join('\n') === names.join('\n'))
      return;
    select.length = 1;
    for (const name of names)
      select.add(new Option(name, name));
    select.value = names.includes(chosen) ? chosen : '';
  }

  function rows_of(a, b) {
    const rows = [];
    for (const field of dump_header_keys(fields()))
      if (a[field] !== b[field])
        rows.push([field, String(a[field]), String(b[field])]);
    const keys_a = new Map(a.keys.map((k) => [k.key.number, k]));
    const keys_b = new Map(b.keys.map((k) => [k.key.number, k]));
    const differ = new Set();
    for (const n of [...new Set([...keys_a.keys(), ...keys_b.keys()])].sort((x, y) => x - y))
      if (key_fields(keys_a.get(n)) !== key_fields(keys_b.get(n))) {
        differ.add(n);
        const note = (keys_a.get(n) || keys_b.get(n)).key.note;
        rows.push([`key ${note} (${n})`, key_fields(keys_a.get(n)), key_fields(keys_b.get(n))]);
      }
    return { rows, differ };
  }

  function draw() {
    const name = elements.select.value;
    const other = others().find((o) => o.name === name);
    const mine = shown();
    const table = elements.table;
    const theirs = other && mine && mine.kit_json && fields() ? other.kit_json() : null;
    if (!theirs) {
      mark_keys(new Set());
      table.hidden = true;
      return;
    }
    const { rows, differ } = rows_of(mine.kit_json, theirs);
    mark_keys(differ);
    elements.caption.textContent = rows.length
      ? `${mine.kit_name} and ${name}: ${rows.length} field${rows.length === 1 ? '' : 's'} differ, the keys outlined on the keyboard.`
      : `${mine.kit_name} and ${name} hold the same kit.`;
    elements.mine.textContent = mine.kit_name;
    elements.other.textContent = name;
    const body = table.tBodies[0];
    body.textContent = '';
    for (const row of rows) {
      const tr = body.insertRow();
      row.forEach((cell, n) => {
        const c = document.createElement(n === 0 ? 'th' : 'td');
        if (n === 0)
          c.scope = 'row';
        c.textContent = cell;
        tr.appendChild(c);
      });
    }
    table.hidden = false;
  }
  elements.select.addEventListener('change', draw);

  // Offers the other kits open now, and compares with the one chosen.
  function show() {
    offer(others().map((o) => o.name));
    draw();
  }

  return { show };
}
