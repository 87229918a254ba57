// The module through the standard Web MIDI API: dumps out to the chosen output, and
// whatever the chosen input delivers gathered into sysex bytes for unzeb.
// on_other(data) hears of each message outside System Exclusive, as it came.
export function make_midi({ status, outputs, inputs, on_sysex, on_other, on_dropped, on_change }) {
  let access = null;
  let input = null;
  let pending = [];

  function fill(select, ports, empty_text) {
    const chosen = select.value;
    select.textContent = '';
    const none = new Option(empty_text, '');
    select.add(none);
    for (const port of ports.values())
      select.add(new Option(port.name || port.id, port.id));
    if ([...select.options].some((o) => o.value === chosen))
      select.value = chosen;
  }

  function refresh() {
    fill(outputs, access.outputs, 'no output chosen');
    fill(inputs, access.inputs, 'no input chosen');
    outputs.disabled = false;
    inputs.disabled = false;
    listen();
    on_change();
  }

  // A dump may come in several messages, with real-time bytes between them; what
  // stands outside a System Exclusive message is counted and left alone. A message
  // longer than a dump (the programs tell its size: set_limit) is dropped and counted,
  // so that a device that never ends one cannot fill the memory: its own bytes may not
  // pass the limit, nor all it holds, real-time bytes included, twice the limit.
  let limit = Infinity;
  let own = 0;
  let dropping = false;

  function is_real_time(data) {
    return data.every((b) => b >= 0xF8);
  }

  function receive(event) {
    const data = event.data;
    if (dropping) {
      const start = data.indexOf(0xF0);
      if (start < 0 && !data.includes(0xF7))
        return;
      dropping = false;
      if (start < 0)
        return;
      return receive({ data: data.subarray(start) });
    }
    if (pending.length === 0 && data[0] !== 0xF0) {
      on_other(data);
      return;
    }
    if (!is_real_time(data))
      own += data.length;
    for (const b of data)
      pending.push(b);
    if (own > limit || pending.length > 2 * limit) {
      dropping = !data.includes(0xF7);
      pending = [];
      own = 0;
      on_dropped();
      return;
    }
    if (data.includes(0xF7)) {
      const bytes = new Uint8Array(pending);
      pending = [];
      own = 0;
      on_sysex(bytes);
    }
  }

  function listen() {
    const id = inputs.value;
    if (input && input.id === id)
      return;
    if (input)
      input.onmidimessage = null;
    input = id ? access.inputs.get(id) : null;
    pending = [];
    own = 0;
    dropping = false;
    if (input)
      input.onmidimessage = receive;
  }
  inputs.addEventListener('change', listen);

  // The page offers this only where supported() holds.
  async function connect() {
    try {
      access = await navigator.requestMIDIAccess({ sysex: true });
    } catch (e) {
      status.textContent = `MIDI access was refused (${e && e.name ? e.name : e}): the kit cannot be sent from this page; everything else works. ` +
        'The browser keeps that answer in its settings for this page: open the site settings (the icon at the left of the address bar), allow MIDI devices, and reload.';
      return false;
    }
    access.onstatechange = refresh;
    refresh();
    status.textContent = 'MIDI ready: choose an output to send to and an input to receive from.';
    return true;
  }

  function output() {
    return access && outputs.value ? access.outputs.get(outputs.value) : null;
  }

  return { connect, output, input: () => input, supported: () => !!navigator.requestMIDIAccess, set_limit: (n) => { limit = n; } };
}
