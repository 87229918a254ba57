// The shown kit's conversion: one at a time, run as soon as the task that asked for it
// ends, before the browser draws again, edits made meanwhile converted together; the
// latest conversion, and the latest of that kit that wrote a dump.
import { convert_kit_now } from './convert.js';

// tabs: the tabs (tabs.js); settings() the run's settings ({channel}); ready: resolves
// once the programs are compiled and the page drawn from their facts; show(result)
// shows a conversion (null for none), shown(error) follows each (error: why the
// program could not run, or null).
export function make_conversion(tabs, settings, ready, show, shown) {
  let latest = null;
  let latest_dump = null;
  let running = false;
  let again = false;
  // For the benchmark: each conversion's times, the last 1000.
  const timings = [];

  function schedule() {
    if (running) {
      again = true;
      return;
    }
    running = true;
    ready.then(convert_now);
  }

  function convert_now() {
    let error = null;
    try {
      again = false;
      error = convert_shown();
    } finally {
      running = false;
    }
    if (again) {
      schedule();
      return;
    }
    shown(error);
  }

  function convert_shown() {
    const kit = tabs.kit();
    const started = performance.now();
    if (!kit) {
      latest = null;
      show(null);
      return null;
    }
    const sides = tabs.side_files();
    try {
      latest = convert_kit_now({ name: kit.name, text: kit.text, bytes: kit.bytes }, sides, settings());
    } catch (e) {
      latest = null;
      show(null);
      return 'The program could not run here: ' + e;
    }
    latest.kit_name = kit.name;
    latest.text = kit.text;
    latest.sides = tabs.side_changes();
    if (latest.kit_json)
      latest_dump = latest;
    const drawn = performance.now();
    show(latest);
    const done = performance.now();
    timings.push({ ...latest.times, draw: done - drawn, total: done - started });
    if (timings.length > 1000)
      timings.splice(0, timings.length - 1000);
    return null;
  }

  // Whether the latest conversion is of this tab as it stands, with the side files as they are.
  const current_for = (tab) => latest !== null && latest.kit_name === tab.name && latest.text === tab.text &&
    latest.sides === tabs.side_changes();

  return {
    schedule,
    timings,
    latest: () => latest,
    current_for,
    // The conversion whose keys and fields are shown: the latest, or while the kit's
    // text has an error, the latest of that kit that wrote a dump.
    shown: () => (!latest || latest.kit_json ? latest : latest_dump && latest_dump.kit_name === latest.kit_name ? latest_dump : null),
  };
}
