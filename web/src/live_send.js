// Send as I edit: once the typing settles, the dump of the latest conversion that
// followed an edit goes to the chosen output, through the page's one send queue, so
// that the module plays what the text says. Each such dump stores the kit in its patch
// on the module, so the box names that patch and asks before the first send to it.
// Only an edit leads to a send: opening the page or a file, or showing another tab,
// sends nothing, nor does a conversion with errors.

// How long the conversions must rest before the latest is sent, in ms.
const settle_ms = 300;

// elements: {check: the box, text: the part of its label that names the patch, status:
// where the page says what it sent}. deps: conversion (conversion.js), queue (the
// page's send queue, module.js), output() the chosen MIDI output (null for none),
// gap(say_why) the gap between dumps (null, told to say_why, while its field is invalid).
export function make_live_send(elements, { conversion, queue, output, gap }) {
  const { check, text, status } = elements;
  let port = null;      // the output it sends to while ticked
  let agreed = null;    // the patch the user agreed it may overwrite, as "memory patch"
  let edited = false;   // an edit since the last conversion shown
  let armed = null;     // the conversion to send once the typing settles
  let timer = null;
  let waiting = false;  // settled while another send runs: goes when that ends
  const say = (line) => { status.textContent = line; };
  const patch_of = (kit) => `${kit.memory} ${kit.patchnum}`;
  const chosen_id = () => (output() ? output().id : null);

  // No dump waits to go.
  function drop() {
    clearTimeout(timer);
    timer = null;
    armed = null;
    waiting = false;
  }

  function stop(why) {
    check.checked = false;
    port = null;
    agreed = null;
    drop();
    if (why)
      say(why);
    label();
  }

  // The patch the next send would overwrite, from the latest dump unzeb read.
  function label() {
    const latest = conversion.latest();
    const kit = latest && latest.kit_json;
    text.textContent = kit ? `Send as I edit (overwrites ${patch_of(kit)})` : 'Send as I edit';
    check.disabled = !output();
    check.title = !output() ? 'Connect MIDI and choose an output first.'
      : kit ? `Each edit that converts sends its dump once you stop typing, storing the kit in ${patch_of(kit)} on the module.`
      : 'The kit has errors: nothing is sent until it converts.';
  }

  // Asks once a patch whether edits may overwrite it; a no ends sending as you edit.
  function agree(kit) {
    if (agreed === patch_of(kit))
      return true;
    const yes = window.confirm(`Send "${kit.name}" to ${port.name || 'the output'} each time you stop typing? ` +
      `Each dump replaces ${kit.memory} kit patch ${kit.patchnum} in the module.`);
    agreed = yes ? patch_of(kit) : null;
    return yes;
  }

  check.addEventListener('change', () => {
    if (!check.checked) {
      stop(null);
      return;
    }
    port = output();
    if (!port) {
      stop(null);
      return;
    }
    const latest = conversion.latest();
    if (latest && latest.kit_json && !agree(latest.kit_json))
      stop(null);
    label();
  });

  // Each edit of a tab's text made in this window.
  function on_edit() {
    if (check.checked)
      edited = true;
  }

  // Each conversion shown: one that followed an edit and wrote a dump waits for the
  // typing to settle; any other drops what waits, as the latest is not to be sent.
  function on_conversion() {
    label();
    const after_edit = edited;
    edited = false;
    const latest = conversion.latest();
    if (!check.checked || !after_edit || !latest || !latest.dump || !latest.kit_json) {
      drop();
      return;
    }
    drop();
    armed = latest;
    timer = setTimeout(settled, settle_ms);
  }

  function settled() {
    timer = null;
    if (queue.busy())
      waiting = true;
    else
      send();
  }

  function send() {
    const latest = armed;
    drop();
    if (!latest || !check.checked || latest !== conversion.latest())
      return;
    if (!agree(latest.kit_json)) {
      stop(`Send as I edit is off: ${patch_of(latest.kit_json)} is to stay as it is.`);
      return;
    }
    const ms = gap(say);
    if (ms === null)
      return;
    const { dump, dump_name, kit_json: kit } = latest;
    const run = queue.start(port, [dump], ms, () => {});
    if (run)
      run.then(({ sent }) => {
        if (sent)
          say(`Sent ${dump_name} as you edit: ${patch_of(kit)}, ${dump.length} bytes.`);
      });
  }

  // After any change of the outputs or of the queue: an output that went away or was
  // changed stops it, and a dump that waited for another send goes once that ended.
  function update() {
    if (check.checked && chosen_id() !== port.id)
      stop(`Send as I edit stopped: ${port.name || 'the output'} is no longer the output chosen.`);
    label();
    if (waiting && !queue.busy())
      send();
  }

  return { on_edit, on_conversion, update, drop };
}
