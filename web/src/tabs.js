// The open files as tabs: kit files and side files, one editor whose state each tab
// keeps while another is shown, the kit shown (the active tab, or the kit tab chosen
// last), and all of it kept in the browser's storage, so that a reload loses nothing.
// Every window of the page holds the same tabs: one opened, changed or closed in another
// window is so here too, and the page says so.
import { undo } from '@codemirror/commands';
import { make_state, make_view, coloured, colour_view } from './editor.js';
import { load_tabs, content_of, write_tab, remove_tab, write_layout, watch_tabs } from './store.js';
import { file_name_ok } from './names.js';

// The page's own rule: a name ending in .kit is a kit file, which zeb converts; any other
// tab is a side file, which zeb may read beside it.
export const is_kit = (name) => /\.kit$/i.test(name);
export const unsaved = (tab) => tab.text !== tab.saved;
// A tab's file as the programs get it.
export const file_of = (tab) => ({ name: tab.name, text: tab.text, bytes: tab.bytes });

// elements: {bar, editor, save_text, close_tab, store_status, status (where another
// window's changes are told)}. hooks: edited(tab, elsewhere) after
// each edit of a tab's text (elsewhere: made in another window), kit_changed() when
// another kit is shown, shown() when the editor shows another tab or text.
export function make_tabs(elements, hooks) {
  // tab: {name, text, saved (the text as last saved or opened), state (the editor's,
  // made when first shown), bytes (the file's bytes as opened, while its text is
  // unchanged; else null), received, sent (by MIDI, for the memory's marks)}
  const tabs = [];
  let active = 0;
  let kit_tab = null;
  let view = null;
  // Counts the changes to the side files: a kit's conversion is current while the
  // side files are those it was converted with.
  let side_changes = 0;
  let store_timer = null;
  let settling_since = null;  // when the first tab of a batch still settling came
  // Each tab's record as this window last wrote or read it, by name: a tab whose own
  // differs holds changes that are not stored yet.
  const known = new Map();
  const pending = (tab) => known.get(tab.name) !== content_of(tab);
  // Set while another window's text goes into the editor, which is no edit to store.
  let taking = false;

  function add(name, text, saved = text, bytes = null) {
    const tab = { name, text, saved, state: null, bytes };
    tabs.push(tab);
    return tab;
  }

  // A tab's editor state is made when it is first shown.
  function state_of(tab) {
    if (!tab.state)
      tab.state = make_state(tab.text, is_kit(tab.name), (t) => edit(tab, t));
    return tab.state;
  }

  const find = (name) => tabs.find((t) => t.name === name);
  const empty_state = () => make_state('', false, () => {});

  // The tab bar keeps its buttons from one drawing to the next, so that a click or the
  // keyboard's focus is not lost to a redrawing while the user types.
  function draw() {
    const bar = elements.bar;
    while (bar.children.length > tabs.length)
      bar.lastChild.remove();
    while (bar.children.length < tabs.length) {
      const b = document.createElement('button');
      const n = bar.children.length;
      b.type = 'button';
      b.id = 'tab-' + n;
      b.setAttribute('role', 'tab');
      b.setAttribute('aria-controls', 'editor');
      b.addEventListener('click', () => activate(n));
      b.addEventListener('keydown', (e) => {
        const step = e.key === 'ArrowRight' ? 1 : e.key === 'ArrowLeft' ? -1 : 0;
        if (!step)
          return;
        e.preventDefault();
        activate((active + step + tabs.length) % tabs.length);
        document.getElementById('tab-' + active).focus();
      });
      bar.appendChild(b);
    }
    tabs.forEach((tab, n) => {
      const b = bar.children[n];
      b.setAttribute('aria-selected', String(n === active));
      b.tabIndex = n === active ? 0 : -1;
      b.className = 'tab' + (is_kit(tab.name) ? ' tab-kit' : ' tab-side') + (tab === kit_tab ? ' tab-shown' : '');
      b.textContent = tab.name + (unsaved(tab) ? ' \u2022' : '');
      b.title = (is_kit(tab.name) ? 'kit file' : 'side file') + (unsaved(tab) ? ', not saved' : '') +
        (file_name_ok(tab.name) ? '' : ': this name cannot be a file\'s, so zeb and unzeb never see this tab');
    });
    const tab = tabs[active];
    elements.save_text.textContent = tab && is_kit(tab.name) ? 'Save kit' : 'Save file';
    elements.save_text.disabled = !tab;
    elements.close_tab.disabled = !tab;
  }

  function activate(n) {
    if (tabs[active])
      tabs[active].state = view.state;
    active = n;
    const tab = tabs[active];
    if (!tab) {
      view.setState(empty_state());
      draw();
      return;
    }
    view.setState(state_of(tab));
    if (is_kit(tab.name) && kit_tab !== tab) {
      kit_tab = tab;
      hooks.kit_changed();
    }
    draw();
    hooks.shown();
    // A store already due writes which tab is shown as well.
    if (store_timer === null)
      store();
  }

  function edit(tab, text) {
    if (taking)
      return;
    tab.text = text;
    tab.bytes = null;
    if (!is_kit(tab.name))
      side_changes++;
    if (tab === tabs[active])
      tab.state = view.state;
    draw();
    store_soon();
    hooks.edited(tab);
  }

  // Writes the tabs this window changed, and the order of all.
  function store() {
    clearTimeout(store_timer);
    store_timer = null;
    settling_since = null;
    let ok = true;
    for (const tab of tabs)
      if (pending(tab)) {
        if (write_tab(tab))
          known.set(tab.name, content_of(tab));
        else
          ok = false;
      }
    ok = write_layout(tabs.map((t) => t.name), tabs[active]?.name, kit_tab?.name) && ok;
    elements.store_status.textContent = ok ? ''
      : 'The browser\'s storage is full or closed to this page, so the open files live only in this page now: ' +
        'use Export all to keep them in a file before you leave. Everything else goes on working.';
  }

  // While the user types, the tabs go to storage after a pause, not within the keystroke.
  function store_soon() {
    if (store_timer === null)
      store_timer = setTimeout(store, 300);
  }

  // Tabs that come in a batch (the dumps of a bank, received one message at a time) go to
  // storage together once none has come for a moment, or a few seconds after the first
  // if they keep coming.
  const settle_ms = 500;
  const settle_most_ms = 5000;
  function store_settled() {
    const now = Date.now();
    settling_since = settling_since === null ? now : settling_since;
    clearTimeout(store_timer);
    store_timer = setTimeout(store, Math.max(0, Math.min(settle_ms, settling_since + settle_most_ms - now)));
  }

  // Closes the active tab, after a question when it holds unsaved text; false when it stays.
  function close_active() {
    const tab = tabs[active];
    if (!tab)
      return false;
    if (unsaved(tab) && !window.confirm(`${tab.name} holds text that was not saved. Close it all the same?`))
      return false;
    drop(tab);
    remove_tab(tab.name);
    known.delete(tab.name);
    store();
    draw();
    return true;
  }

  function drop(tab) {
    const n = tabs.indexOf(tab);
    if (tabs[active] && tabs[active] !== tab)
      tabs[active].state = view.state;
    const was_active = tabs[active];
    tabs.splice(n, 1);
    tab.state = null;
    if (!is_kit(tab.name))
      side_changes++;
    if (kit_tab === tab)
      kit_tab = tabs.find((t) => is_kit(t.name)) || null;
    if (was_active === tab) {
      active = Math.min(n, tabs.length - 1);
      view.setState(tabs[active] ? state_of(tabs[active]) : empty_state());
    } else {
      active = tabs.indexOf(was_active);
    }
  }

  // Another window's text of a tab, as one change of this window's editor, which Ctrl+Z
  // undoes; only the part between what both texts begin and end with changes, so that
  // the cursor stays where it was.
  // Another window's text arrives as one undoable change. Where the tab is untouched here
  // since the last such arrival (the other window typed on), that arrival is undone first
  // and the two go in as one, so that one Ctrl+Z still brings back the text this window had.
  function take_text(tab, text) {
    const state = tab === tabs[active] ? view.state : tab.state;
    let base = state;
    if (state && tab.arrival && tab.arrival.after === tab.text) {
      let undone = null;
      undo({ state, dispatch: (tr) => { undone = tr; } });
      if (undone && undone.state.doc.toString() === tab.arrival.before)
        base = undone;
    }
    const old = base === state ? tab.text : tab.arrival.before;
    let from = 0;
    while (from < old.length && from < text.length && old[from] === text[from])
      from++;
    let end = 0;
    while (end < old.length - from && end < text.length - from && old[old.length - 1 - end] === text[text.length - 1 - end])
      end++;
    const change = { changes: { from, to: old.length - end, insert: text.slice(from, text.length - end) } };
    if (tab === tabs[active]) {
      taking = true;
      try {
        if (base !== state)
          view.dispatch(base);
        view.dispatch(change);
      } finally {
        taking = false;
      }
      tab.state = view.state;
    } else if (tab.state) {
      tab.state = (base === state ? state : base.state).update(change).state;
    }
    tab.arrival = { before: old, after: text };
    tab.text = text;
  }

  // Another window wrote a tab (record) or closed it (null).
  function from_other_window(name, record) {
    const kit_before = kit_tab;
    const tab = find(name);
    if (!record) {
      if (!tab)
        return;
      const changed_here = pending(tab);
      known.delete(name);
      if (changed_here) {
        // Changed here since: this window's work is kept, and stored again.
        store();
        tell(`${name} was closed in another window, but holds changes made here, so it stays open.`);
      } else {
        drop(tab);
        tell(`${name} was closed in another window.`);
      }
    } else if (!tab) {
      add(name, record.text, record.saved, record.bytes);
      known.set(name, content_of(record));
      if (!is_kit(name))
        side_changes++;
      if (is_kit(name) && !kit_tab)
        kit_tab = tabs[tabs.length - 1];
      tell(`${name} was opened in another window.`);
    } else if (content_of(tab) === content_of(record)) {
      known.set(name, content_of(tab));
      return;
    } else if (pending(tab)) {
      // Both changed it: this window's change is the later one, and goes to the other.
      store();
      tell(`${name} was changed in another window too; this window's text is kept, and given to the others.`);
    } else {
      const other_text = record.text !== tab.text;
      if (other_text)
        take_text(tab, record.text);
      tab.saved = record.saved;
      tab.bytes = record.bytes;
      known.set(name, content_of(tab));
      if (!other_text) {
        draw();
        return;
      }
      if (!is_kit(name))
        side_changes++;
      tell(`${name} was changed in another window: this window shows that text now, and Ctrl+Z in it brings back the text it had here.`);
    }
    draw();
    if (kit_tab !== kit_before)
      hooks.kit_changed();
    else
      hooks.edited(tab, true);
    hooks.shown();
  }

  function tell(text) {
    elements.status.textContent = text;
  }

  // Puts a file into the tab of that name, or a new one. file: {name, text, bytes, saved}.
  function open_text(file) {
    const { name, text, bytes, saved } = file;
    if (!is_kit(name))
      side_changes++;
    const tab = find(name);
    if (tab) {
      tab.text = text;
      tab.saved = saved;
      tab.bytes = bytes;
      tab.state = null;
      if (tabs[active] === tab)
        view.setState(state_of(tab));
      if (is_kit(name))
        kit_tab = tab;
    } else {
      add(name, text, saved, bytes);
      if (is_kit(name) && !kit_tab)
        kit_tab = tabs[tabs.length - 1];
    }
  }

  // Opens the files of one action (a later one of the same name wins), asking once
  // whether they may replace tabs that hold unsaved text; the first is shown.
  function open_all(files) {
    const by_name = new Map(files.map((f) => [f.name, f]));
    let chosen = [...by_name.values()];
    const kept = chosen.filter((f) => find(f.name) && unsaved(find(f.name))).map((f) => f.name);
    if (kept.length) {
      const them = kept.length === 1 ? `${kept[0]} holds text that was not saved. Replace it with the file opened?`
        : `${kept.join(', ')} hold text that was not saved. Replace them with the files opened?`;
      if (!window.confirm(them))
        chosen = chosen.filter((f) => !kept.includes(f.name));
    }
    for (const file of chosen)
      open_text(file);
    if (chosen.length)
      activate(tabs.indexOf(find(chosen[0].name)));
  }

  // The tabs kept in storage, or else the given ones ([{name, text}]) with the first shown.
  function start(first_files) {
    const saved = load_tabs();
    let shown = -1;
    if (saved && saved.tabs.length) {
      for (const t of saved.tabs) {
        add(t.name, t.text, t.saved, t.bytes);
        known.set(t.name, content_of(t));
      }
      active = Math.max(0, tabs.findIndex((t) => t.name === saved.active));
      shown = tabs.findIndex((t) => t.name === saved.shown);
    } else {
      for (const f of first_files)
        add(f.name, f.text);
      active = 0;
    }
    kit_tab = is_kit(tabs[active].name) ? tabs[active]
      : tabs[shown] && is_kit(tabs[shown].name) ? tabs[shown] : tabs.find((t) => is_kit(t.name)) || null;
    view = make_view(elements.editor, state_of(tabs[active]));
    draw();
    watch_tabs(from_other_window);
  }

  // Gives every kit tab made so far the kit colours, once the programs told the fields.
  function colour_kits() {
    for (const tab of tabs)
      if (tab.state && tab !== tabs[active])
        tab.state = coloured(tab.state);
    colour_view(view);
  }

  return {
    all: () => tabs,
    active: () => tabs[active] || null,
    // The kit shown, while its tab is open.
    kit: () => (kit_tab && tabs.includes(kit_tab) ? kit_tab : null),
    view: () => view,
    side_changes: () => side_changes,
    // Whether changes wait for a store that is due.
    store_due: () => store_timer !== null,
    // The side-file tabs as the programs get them, beside every kit they convert.
    side_files: () => tabs.filter((t) => !is_kit(t.name)).map(file_of),
    find, add, state_of, draw, activate, open_text, open_all, close_active, store, store_settled, start, colour_kits,
    show: (tab) => activate(tabs.indexOf(tab)),
    // A new tab, shown, with the cursor in it for the user's typing.
    add_shown: (name, text, saved) => { add(name, text, saved); activate(tabs.length - 1); view.focus(); },
  };
}
