// The 88 keys of a kit dump (MIDI keys 21 to 108) drawn as a keyboard, each assigned
// key filled with its output channel's colour. Every value shown comes from unzeb -j.
const svg_ns = 'http://www.w3.org/2000/svg';
const lowest = 21;
const highest = 108;
const white_w = 14;
const white_h = 80;
const black_w = 9;
const black_h = 50;

function is_black(number) {
  return [1, 3, 6, 8, 10].includes(number % 12);
}

// Draws the keys once into the SVG element; returns a function that shows a kit's keys.
// on_choose(number) hears of each key clicked or stepped to.
export function make_keyboard(svg, details, on_choose = () => {}) {
  const keys = new Map();
  let whites = 0;
  const black_layer = [];
  for (let n = lowest; n <= highest; n++) {
    const rect = document.createElementNS(svg_ns, 'rect');
    rect.dataset.number = String(n);
    if (is_black(n)) {
      rect.setAttribute('x', String(whites * white_w - black_w / 2));
      rect.setAttribute('width', String(black_w));
      rect.setAttribute('height', String(black_h));
      rect.setAttribute('class', 'key black');
      black_layer.push(rect);
    } else {
      rect.setAttribute('x', String(whites * white_w));
      rect.setAttribute('width', String(white_w));
      rect.setAttribute('height', String(white_h));
      rect.setAttribute('class', 'key white');
      svg.appendChild(rect);
      whites++;
    }
    rect.setAttribute('y', '0');
    keys.set(n, rect);
  }
  for (const rect of black_layer)
    svg.appendChild(rect);
  svg.setAttribute('viewBox', `0 0 ${whites * white_w} ${white_h}`);

  let assigned = new Map();
  let selected = null;

  function describe(number) {
    const k = assigned.get(number);
    if (!k)
      return `MIDI key ${number}: not assigned.`;
    const single = k.single.name !== undefined ? `${k.single.bank} "${k.single.name}"` : k.single.bank;
    return `Key ${k.key.note} (${k.key.number}): single ${single} (${k.single.number}), ` +
      `pitch ${k.pitch.note} (${k.pitch.number}), tune ${k.tune}, level ${k.level}, channel ${k.channel}.`;
  }

  function show(number) {
    details.textContent = number === null ? '' : describe(number);
  }

  function select(number) {
    if (selected !== null)
      keys.get(selected).classList.remove('selected');
    selected = number;
    if (number !== null) {
      keys.get(number).classList.add('selected');
      svg.setAttribute('aria-activedescendant', keys.get(number).id);
    }
    show(number);
    if (number !== null)
      on_choose(number);
  }

  for (const [n, rect] of keys) {
    rect.id = 'key-' + n;
    rect.addEventListener('mouseenter', () => show(n));
    rect.addEventListener('mouseleave', () => show(selected));
    rect.addEventListener('click', () => { svg.focus(); select(n); });
  }
  // The arrow keys step through the keys, Home and End go to the first and last
  // assigned key, PageUp and PageDown from assigned key to assigned key.
  svg.addEventListener('keydown', (e) => {
    const numbers = [...assigned.keys()];
    const at = selected ?? (numbers[0] ?? lowest);
    let next = null;
    if (e.key === 'ArrowRight') next = Math.min(highest, selected === null ? at : at + 1);
    else if (e.key === 'ArrowLeft') next = Math.max(lowest, selected === null ? at : at - 1);
    else if (e.key === 'Home') next = numbers[0] ?? lowest;
    else if (e.key === 'End') next = numbers[numbers.length - 1] ?? highest;
    else if (e.key === 'PageDown') next = numbers.find((n) => n > at) ?? at;
    else if (e.key === 'PageUp') next = [...numbers].reverse().find((n) => n < at) ?? at;
    if (next === null)
      return;
    e.preventDefault();
    select(next);
  });

  // kit: one object of unzeb -j, or null for no dump.
  return function show_kit(kit) {
    assigned = new Map();
    for (const k of kit?.keys ?? [])
      assigned.set(k.key.number, k);
    for (const [n, rect] of keys) {
      const k = assigned.get(n);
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
    show(selected);
  };
}
