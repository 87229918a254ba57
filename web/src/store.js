// The open tabs kept in the browser's storage, so that a reload or a crash loses none.
// Every window of the page shares that storage, so each tab is a record of its own (its
// name, text, text as last saved, the bytes it was opened with while its text is
// unchanged, and when it was written): a window writes only the tabs it changed or
// closed, never the others' over them, and hears of theirs through the browser's
// storage events. Beside them, the order of the tabs, the active tab and the kit shown,
// as the window that wrote last had them.
const prefix = 'zeb-page-tab:';
const layout_key = 'zeb-page-layout';
// Where earlier pages kept all the tabs in one record; read once into the records.
const old_key = 'zeb-page-tabs';

function to_base64(bytes) {
  let s = '';
  for (const b of bytes)
    s += String.fromCharCode(b);
  return btoa(s);
}

function from_base64(text) {
  return Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
}

// A tab's record as stored, but for its time: two windows hold the same tab when theirs
// are equal.
export function content_of(tab) {
  return JSON.stringify({ name: tab.name, text: tab.text, saved: tab.saved, bytes: tab.bytes ? to_base64(tab.bytes) : undefined });
}

// A stored record as a tab ({name, text, saved, bytes, time}), or null when it is none.
function parse(json) {
  try {
    const t = JSON.parse(json);
    if (!t || typeof t.name !== 'string' || typeof t.text !== 'string')
      return null;
    return {
      name: t.name, text: t.text, saved: typeof t.saved === 'string' ? t.saved : '',
      bytes: typeof t.bytes === 'string' ? from_base64(t.bytes) : null, time: Number(t.time) || 0,
    };
  } catch (e) {
    return null;
  }
}

function read_json(key) {
  try {
    return JSON.parse(localStorage.getItem(key));
  } catch (e) {
    return null;
  }
}

// Tabs kept by an earlier page become records, unless a record of that name is newer.
function take_old(records) {
  const old = read_json(old_key);
  if (!old || !Array.isArray(old.tabs))
    return;
  let all_kept = true;
  for (const t of old.tabs) {
    const tab = parse(JSON.stringify(t));
    if (!tab || records.has(tab.name))
      continue;
    records.set(tab.name, tab);
    all_kept = write_tab(tab) && all_kept;
  }
  if (all_kept) {
    if (!read_json(layout_key))
      write_layout(old.tabs.map((t) => t && t.name), old.tabs[old.active | 0]?.name, old.tabs[old.shown | 0]?.name);
    try {
      localStorage.removeItem(old_key);
    } catch (e) {
      // Kept where it is, to be read again next time.
    }
  }
}

// Every stored tab in the order last written, those it does not name after them by
// time; which is active and which kit shown, by name. Null when none is stored.
export function load_tabs() {
  const records = new Map();
  try {
    for (let n = 0; n < localStorage.length; n++) {
      const key = localStorage.key(n);
      const tab = key && key.startsWith(prefix) ? parse(localStorage.getItem(key)) : null;
      if (tab && tab.name === key.slice(prefix.length))
        records.set(tab.name, tab);
    }
    take_old(records);
  } catch (e) {
    // Storage that cannot be read counts as empty: the example opens instead.
  }
  if (!records.size)
    return null;
  const layout = read_json(layout_key) || {};
  const order = Array.isArray(layout.order) ? layout.order : [];
  const tabs = [...records.values()].sort((x, y) => {
    const [i, j] = [order.indexOf(x.name), order.indexOf(y.name)];
    return i !== j ? (i < 0 ? 1 : j < 0 ? -1 : i - j) : x.time - y.time;
  });
  return { tabs, active: layout.active, shown: layout.shown };
}

// Writes one tab's record; false when the storage refuses it.
export function write_tab(tab) {
  try {
    localStorage.setItem(prefix + tab.name, JSON.stringify({ ...JSON.parse(content_of(tab)), time: Date.now() }));
    return true;
  } catch (e) {
    return false;
  }
}

export function remove_tab(name) {
  try {
    localStorage.removeItem(prefix + name);
  } catch (e) {
    // Storage closed to the page keeps nothing to remove.
  }
}

export function write_layout(order, active, shown) {
  try {
    localStorage.setItem(layout_key, JSON.stringify({ order, active, shown }));
    return true;
  } catch (e) {
    return false;
  }
}

// A setting of the page's own (a string), kept for the next visit.
export function load_setting(name) {
  try {
    return localStorage.getItem('zeb-page-setting:' + name) || '';
  } catch (e) {
    return '';
  }
}

export function store_setting(name, value) {
  try {
    localStorage.setItem('zeb-page-setting:' + name, value);
  } catch (e) {
    // The field still holds it for this visit.
  }
}

// Calls changed(name, tab) when another window writes a tab's record, and changed(name,
// null) when it removes one.
export function watch_tabs(changed) {
  window.addEventListener('storage', (e) => {
    if (e.storageArea !== localStorage || !e.key || !e.key.startsWith(prefix))
      return;
    const name = e.key.slice(prefix.length);
    const tab = e.newValue === null ? null : parse(e.newValue);
    if (e.newValue === null || (tab && tab.name === name))
      changed(name, tab);
  });
}
