// Hearing a key: note-on while it is pressed, note-off as it is released, on the shown
// kit's MIDI channel, to the chosen output. The module plays the kit it holds.
// output() is the chosen MIDI output (null for none); kit() the shown kit as unzeb -j
// reads it (null for none); velocity the input that sets the velocity.
export function make_play(output, kit, velocity) {
  const sounding = new Map();  // key number -> {port, channel} it sounds on

  function play(number, down) {
    if (!down) {
      const s = sounding.get(number);
      if (s) {
        s.port.send([0x80 | s.channel, number, 0]);
        sounding.delete(number);
      }
      return;
    }
    const port = output();
    const shown = kit();
    if (!port || !shown)
      return;
    // MIDI numbers its channels from 0; a kit file, as people do, from 1.
    const channel = shown['MIDI-channel'] - 1;
    const v = Math.min(127, Math.max(1, Math.round(Number(velocity.value) || 100)));
    port.send([0x90 | channel, number, v]);
    sounding.set(number, { port, channel });
  }

  // Every key sounding stops.
  function silence() {
    for (const number of [...sounding.keys()])
      play(number, false);
  }

  return { play, silence };
}
