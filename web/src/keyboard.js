// The keys a kit may assign, drawn as a keyboard at a fixed size that a finger or a
// pointer can hit (it scrolls sideways in a narrow window), each assigned key filled
// with its output channel's colour and every C named. The keys, their names and which
// are black come from the programs (page_facts), a kit's values from unzeb -j.
import { key_field_of, settings_text, value_text } from './fields.js';

const svg_ns = 'http://www.w3.org/2000/svg';
const white_w = 30;
const white_h = 110;
const black_w = 20;
const black_h = 68;
const name_h = 16;  // the strip under the keys that names every C

// The Cs carry their names: the white keys that the programs name C.
function is_c(key) {
  return !key.black && key.note.startsWith('C');
}

function element(name, attributes) {
  const e = document.createElementNS(svg_ns, name);
  for (const [a, v] of Object.entries(attributes))
    e.setAttribute(a, String(v));
  return e;
}

function draw(svg, facts) {
  const keys = new Map();
  const blacks = [];
  let whites = 0;
  for (const { number, black } of facts) {
    const x = black ? whites * white_w - black_w / 2 : whites * white_w;
    const rect = element('rect', {
      x, y: 0, width: black ? black_w : white_w, height: black ? black_h : white_h, class: 'key ' + (black ? 'black' : 'white'),
    });
    rect.dataset.number = String(number);
    rect.id = 'key-' + number;
    keys.set(number, rect);
    if (black) {
      blacks.push(rect);
      continue;
    }
    svg.appendChild(rect);
    whites++;
  }
  for (const rect of blacks)
    svg.appendChild(rect);
  for (const key of facts)
    if (is_c(key)) {
      const label = element('text', { x: Number(keys.get(key.number).getAttribute('x')) + white_w / 2, y: white_h + name_h - 4, class: 'key-name' });
      label.textContent = key.note;
      svg.appendChild(label);
    }
  svg.setAttribute('viewBox', `0 0 ${whites * white_w} ${white_h + name_h}`);
  svg.setAttribute('width', String(whites * white_w));
  svg.setAttribute('height', String(white_h + name_h));
  return keys;
}

// Draws the keys once into the SVG element (facts: [{number, note, black}] from the programs,
// fields: their table of the kit's fields, by which a key's settings are described);
// returns {show, mark, hit, let_go, chosen}: show(kit) shows a kit's keys, mark(numbers)
// outlines the keys that differ from another kit's, hit(number) marks the key of a pad
// played, let_go() chooses and marks no key (another kit is shown), chosen() is the key
// chosen (null for none). on_choose(number) hears of each key clicked or
// stepped to; on_play(number, down) of each key pressed and released (pointer, touch,
// or Enter or Space on the chosen key).
export function make_keyboard(svg, details, facts, fields, on_choose = () => {}, on_play = () => {}) {
  const keys = draw(svg, facts);
  const names = new Map(facts.map((k) => [k.number, k.note]));
  const lowest = facts[0].number;
  const highest = facts[facts.length - 1].number;
  let assigned = new Map();
  let selected = null;
  let placed = false;
  const drawn = new Map();

  function describe(number) {
    const k = assigned.get(number);
    if (!k)
      return `Key ${names.get(number)} (${number}): not assigned.`;
    const key = key_field_of(fields);
    return `Key ${value_text(key, k[key.json_key], true)}: ${settings_text(fields, k, true)}.`;
  }

  function show(number) {
    details.textContent = number === null ? '' : describe(number);
  }

  // Scrolls the keyboard's window sideways, only as far as needed to show the key.
  function reveal(number) {
    const box = svg.parentElement;
    const rect = keys.get(number);
    const x = Number(rect.getAttribute('x'));
    const w = Number(rect.getAttribute('width'));
    if (x < box.scrollLeft)
      box.scrollLeft = x - white_w;
    else if (x + w > box.scrollLeft + box.clientWidth)
      box.scrollLeft = x + w + white_w - box.clientWidth;
  }

  function select(number) {
    if (selected !== null)
      keys.get(selected).classList.remove('selected');
    selected = number;
    if (number !== null) {
      keys.get(number).classList.add('selected');
      svg.setAttribute('aria-activedescendant', keys.get(number).id);
      reveal(number);
    } else {
      svg.removeAttribute('aria-activedescendant');
    }
    show(number);
    if (number !== null)
      on_choose(number);
  }

  let pressed = null;
  function release() {
    if (pressed === null)
      return;
    keys.get(pressed).classList.remove('sounding');
    on_play(pressed, false);
    pressed = null;
  }
  function press(n) {
    release();
    pressed = n;
    keys.get(n).classList.add('sounding');
    on_play(n, true);
  }
  for (const [n, rect] of keys) {
    rect.addEventListener('mouseenter', () => show(n));
    rect.addEventListener('mouseleave', () => show(selected));
    rect.addEventListener('click', () => { svg.focus({ preventScroll: true }); select(n); });
    rect.addEventListener('pointerdown', (e) => { if (e.button === 0) press(n); });
  }
  svg.addEventListener('pointerup', release);
  svg.addEventListener('pointercancel', release);
  svg.addEventListener('pointerleave', release);
  svg.addEventListener('keyup', (e) => { if (e.key === 'Enter' || e.key === ' ') release(); });
  // The arrow keys step through the keys, Home and End go to the first and last
  // assigned key, PageUp and PageDown from assigned key to assigned key.
  svg.addEventListener('keydown', (e) => {
    const numbers = [...assigned.keys()].sort((a, b) => a - b);
    const at = selected ?? (numbers[0] ?? lowest);
    let next = null;
    if (e.key === 'ArrowRight') next = Math.min(highest, selected === null ? at : at + 1);
    else if (e.key === 'ArrowLeft') next = Math.max(lowest, selected === null ? at : at - 1);
    else if (e.key === 'Home') next = numbers[0] ?? lowest;
    else if (e.key === 'End') next = numbers[numbers.length - 1] ?? highest;
    else if (e.key === 'PageDown') next = numbers.find((n) => n > at) ?? at;
    else if (e.key === 'PageUp') next = [...numbers].reverse().find((n) => n < at) ?? at;
    else if ((e.key === 'Enter' || e.key === ' ') && selected !== null) {
      e.preventDefault();
      if (!e.repeat)
        press(selected);
      return;
    }
    if (next === null)
      return;
    e.preventDefault();
    select(next);
  });

  // Marks the key of the pad last played on the module (aria-current), and no other, and
  // scrolls it into view; null marks none.
  let hit = null;
  function mark_hit(number) {
    if (hit !== null)
      keys.get(hit).removeAttribute('aria-current');
    hit = keys.has(number) ? number : null;
    if (hit !== null) {
      keys.get(hit).setAttribute('aria-current', 'true');
      reveal(hit);
    }
  }

  // Outlines the keys of numbers (a Set), those that differ from another kit's, and no other.
  function mark(numbers) {
    for (const [n, rect] of keys)
      rect.classList.toggle('differs', numbers.has(n));
  }

  // kit: one object of unzeb -j, or null for no dump. The first kit shown scrolls its
  // lowest key into a narrow window; later ones leave the window where the user put it.
  function show_kit(kit) {
    assigned = new Map();
    for (const k of kit?.keys ?? [])
      assigned.set(k.key.number, k);
    for (const [n, rect] of keys) {
      const k = assigned.get(n);
      // A key is redrawn only when what it shows changed, as few do from one edit to the next.
      const shown = k ? JSON.stringify(k) : '';
      if (drawn.get(n) === shown)
        continue;
      drawn.set(n, shown);
      rect.classList.toggle('assigned', !!k);
      if (k) {
        rect.dataset.channel = k.channel;
        rect.style.fill = `var(--ch-${k.channel})`;
      } else {
        delete rect.dataset.channel;
        rect.style.fill = '';
      }
      const title = rect.querySelector('title') || rect.appendChild(document.createElementNS(svg_ns, 'title'));
      title.textContent = describe(n);
    }
    if (!placed && assigned.size) {
      placed = true;
      svg.parentElement.scrollLeft = Number(keys.get(Math.min(...assigned.keys())).getAttribute('x')) - white_w;
    }
    show(selected);
  }
  return { show: show_kit, mark, hit: mark_hit, let_go: () => { select(null); mark_hit(null); }, chosen: () => selected };
}
