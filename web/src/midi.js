// The module through the standard Web MIDI API: dumps out to the chosen output, and
// whatever the chosen input delivers gathered into sysex bytes for unzeb.
export function make_midi({ status, outputs, inputs, on_sysex, on_other, on_change }) {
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
  // stands outside a System Exclusive message is counted and left alone.
  function receive(event) {
    const data = event.data;
    if (pending.length === 0 && data[0] !== 0xF0) {
      on_other();
      return;
    }
    for (const b of data)
      pending.push(b);
    if (data.includes(0xF7)) {
      const bytes = new Uint8Array(pending);
      pending = [];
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
    if (input)
      input.onmidimessage = receive;
  }
  inputs.addEventListener('change', listen);

  // The page offers this only where supported() holds.
  async function connect() {
    try {
      access = await navigator.requestMIDIAccess({ sysex: true });
    } catch (e) {
      status.textContent = `MIDI access was refused (${e && e.name ? e.name : e}): the kit cannot be sent from this page; everything else works.`;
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

  return { connect, output, supported: () => !!navigator.requestMIDIAccess };
}
