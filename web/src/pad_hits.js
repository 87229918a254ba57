// Pads played on the module: a note-on from the MIDI input, on the shown kit's MIDI
// channel, for a key that a record of its text assigns, marks that key on the keyboard
// and puts the editor's cursor on the record, while the box asks for it (kept for the
// next visit). Any other message is left to the caller, which counts it as before.
import { load_setting, store_setting } from './store.js';

const setting = 'pad-hits';

// check: the box; shown() the shown kit's conversion (conversion.js); mark(number) marks
// the key on the keyboard; go_to(number) puts the editor's cursor on its record.
export function make_pad_hits(check, { shown, mark, go_to }) {
  check.checked = load_setting(setting) !== 'off';
  check.addEventListener('change', () => store_setting(setting, check.checked ? 'on' : 'off'));

  // Takes a MIDI message other than System Exclusive: true when it was a pad hit shown.
  function take(data) {
    // A note-on of velocity 0 is a note-off.
    if (!check.checked || data.length < 3 || (data[0] & 0xF0) !== 0x90 || data[2] === 0)
      return false;
    const conv = shown();
    const kit = conv && conv.kit_json;
    const records = conv && conv.log.run && conv.log.run.keys;
    // MIDI numbers its channels from 0; a kit file, as people do, from 1.
    if (!kit || !records || (data[0] & 0x0F) !== kit['MIDI-channel'] - 1 || !records[data[1]])
      return false;
    mark(data[1]);
    go_to(data[1]);
    return true;
  }

  return { take };
}
