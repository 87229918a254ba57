// The open tabs kept in the browser's storage, so that a reload or a crash loses none.
const key = 'zeb-page-tabs';

export function load_tabs() {
  try {
    const saved = JSON.parse(localStorage.getItem(key));
    if (saved && Array.isArray(saved.tabs))
      return saved;
  } catch (e) {
    // Storage that cannot be read counts as empty: the example opens instead.
  }
  return null;
}

export function store_tabs(tabs, active) {
  try {
    localStorage.setItem(key, JSON.stringify({
      tabs: tabs.map((t) => ({ name: t.name, text: t.text, saved: t.saved })),
      active,
    }));
    return true;
  } catch (e) {
    return false;
  }
}
