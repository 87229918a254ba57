// The kit pane around the keyboard: the kit's header fields, the line that says which
// dump they are of, and the legend of the output channels' destinations, as zeb read
// the kit's output patch.
// elements: {pane, info, state, legend}; channels: the channel letters (zeb-facts).
export function make_kit_pane(elements, channels) {
  // The kit's fields, each row always there, so that nothing moves as the text changes.
  function show_info(kit) {
    const info = elements.info;
    const rows = [
      ['Name', kit && kit.name], ['Patch', kit && kit.patchnum], ['Memory', kit && kit.memory],
      ['MIDI channel', kit && kit['MIDI-channel']], ['Volume', kit && kit.volume], ['Output patch', kit && kit.output],
      ['Keys', kit && kit.keys.length],
    ];
    const drawn = JSON.stringify(kit ? rows : null);
    if (info.dataset.drawn === drawn)
      return;
    info.dataset.drawn = drawn;
    info.textContent = '';
    for (const [label, value] of rows) {
      const div = document.createElement('div');
      const dt = document.createElement('dt');
      const dd = document.createElement('dd');
      dt.textContent = label;
      dd.textContent = kit ? String(value) : '\u2013';
      dd.dataset.field = label;
      div.append(dt, dd);
      info.appendChild(div);
    }
  }

  // Each channel's destination, as zeb read the output patch for the kit.
  function show_legend(result) {
    const legend = elements.legend;
    const outputs = result && result.log.run ? result.log.run.outputs : undefined;
    const drawn = JSON.stringify([outputs, result && result.output_file]);
    if (legend.dataset.drawn === drawn)
      return;
    legend.dataset.drawn = drawn;
    legend.textContent = '';
    if (!outputs)
      return;
    legend.title = result.output_file ? 'From ' + result.output_file : 'No output patch read';
    for (const letter of channels) {
      const li = document.createElement('li');
      const swatch = document.createElement('span');
      swatch.className = 'swatch';
      swatch.style.background = `var(--ch-${letter})`;
      const text = document.createElement('span');
      text.textContent = `${letter}: ${outputs[letter] ?? '(none)'}`;
      li.append(swatch, text);
      legend.appendChild(li);
    }
  }

  // shown: the conversion whose keys and fields are shown; latest: the latest conversion.
  function show(shown, latest) {
    const stale = shown !== null && shown !== latest;
    elements.pane.classList.toggle('stale', stale);
    elements.state.textContent = stale
      ? `The last good conversion of ${shown.kit_name}: the text has an error now, so these are the keys and fields of the last dump zeb wrote.`
      : shown ? `The keys and fields of ${shown.dump_name}, as unzeb -j reads it.` : 'No dump to show yet.';
    show_info(shown && shown.kit_json);
    show_legend(shown || latest);
  }

  return { show };
}
