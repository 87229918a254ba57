// The open tabs kept in the browser's storage, so that a reload or a crash loses none:
// each tab's text, its text as last saved, and the bytes it was opened with while its
// text is unchanged; which tab is active and which kit is shown.
const key = 'zeb-page-tabs';

function to_base64(bytes) {
  let s = '';
  for (const b of bytes)
    s += String.fromCharCode(b);
  return btoa(s);
}

function from_base64(text) {
  return Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
}

export function load_tabs() {
  try {
    const saved = JSON.parse(localStorage.getItem(key));
    if (saved && Array.isArray(saved.tabs)) {
      for (const t of saved.tabs)
        t.bytes = typeof t.bytes === 'string' ? from_base64(t.bytes) : null;
      return saved;
    }
  } catch (e) {
    // Storage that cannot be read counts as empty: the example opens instead.
  }
  return null;
}

export function store_tabs(tabs, active, shown) {
  try {
    localStorage.setItem(key, JSON.stringify({
      tabs: tabs.map((t) => ({ name: t.name, text: t.text, saved: t.saved, bytes: t.bytes ? to_base64(t.bytes) : undefined })),
      active,
      shown,
    }));
    return true;
  } catch (e) {
    return false;
  }
}
