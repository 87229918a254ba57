// The key panel's benchmark: the time from a change of a key's channel in the panel (a
// select changed through puppeteer) to the updated page (its zeb-shown event after the
// edit), which holds the candidate's conversion, the edit and the conversion shown, for
// the example kit and a kit of 88 keys. Prints figures; fails nothing on speed.
// Usage: node bench/web_panel.mjs [changes] [chromium|firefox ...]   (after bash scripts/web.sh;
// both browsers unless named, 100 changes unless given)
import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { kit_of_88_keys } from './kits.mjs';

const changes = Number(process.argv[2] || 100);
const browsers = process.argv.slice(3);

// Each browser runs in a process of its own, as the browser is chosen when
// web/test/browser.mjs is loaded (ZEB_BROWSER).
if (!process.env.ZEB_BROWSER) {
  for (const name of browsers.length ? browsers : ['chromium', 'firefox']) {
    console.log(`== ${name}`);
    const r = spawnSync(process.execPath, [fileURLToPath(import.meta.url), String(changes)],
      { stdio: 'inherit', env: { ...process.env, ZEB_BROWSER: name } });
    if (r.status !== 0)
      console.log(`(${name}: the benchmark ended with status ${r.status})`);
  }
  process.exit(0);
}

const { open_browser, open_page, page_file } = await import('../web/test/browser.mjs');
if (!existsSync(page_file)) {
  console.error(`${page_file} is missing: bash scripts/web.sh builds it`);
  process.exit(1);
}


// Changes key `number`'s channel `count` times, between two letters by turns, each timed
// in the page from the select's change event to the page's zeb-shown event after it.
async function time_changes(page, number, count) {
  await page.click(`#keyboard rect[data-number="${number}"]`);
  await page.waitForFunction((n) => document.querySelector('#key-panel-state').textContent.includes(`(${n})`), {}, number);
  await page.evaluate(() => {
    const t = { changed: 0, shown: [] };
    window.zeb_panel_bench = t;
    document.addEventListener('change', () => { t.changed = performance.now(); }, { capture: true });
    document.addEventListener('zeb-shown', () => { if (t.changed) t.shown.push(performance.now() - t.changed); t.changed = 0; });
  });
  const letters = await page.$$eval('#key-channel option', (os) => os.map((o) => o.value));
  const first = await page.$eval('#key-channel', (c) => c.value);
  const other = letters.find((l) => l !== first);
  for (let n = 0; n < count; n++) {
    const before = await page.evaluate(() => window.zeb_panel_bench.shown.length);
    await page.select('#key-channel', n % 2 === 0 ? other : first);
    await page.waitForFunction((k) => window.zeb_panel_bench.shown.length > k, {}, before);
  }
  const told = await page.$eval('#key-panel-told', (e) => e.textContent);
  if (!told.startsWith('Set channel'))
    throw new Error(`the panel made no edit: ${told}`);
  return page.evaluate(() => window.zeb_panel_bench.shown);
}

function stats(values) {
  const v = [...values].sort((a, b) => a - b);
  const at = (q) => v[Math.min(v.length - 1, Math.floor(q * v.length))];
  return { median: at(0.5), p90: at(0.9) };
}

const f = (ms) => ms.toFixed(2).padStart(7) + ' ms';

const b = await open_browser();
try {
  const cases = [
    { name: 'example kit (disco.kit, 24 keys), key C#2', key: 49 },
    { name: 'kit of 88 keys, key C3', key: 60, text: kit_of_88_keys() },
  ];
  for (const c of cases) {
    const { page } = await open_page(b.browser);
    if (c.text) {
      await page.evaluate((text) => {
        const view = window.zeb_page.view();
        view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text } });
      }, c.text);
      await page.waitForFunction(() => document.querySelectorAll('#keyboard rect.assigned').length === 88);
    }
    await time_changes(page, c.key, 10);  // warm up
    const s = stats(await time_changes(page, c.key, changes));
    console.log(`${c.name}: ${changes} channel changes in the key's panel`);
    console.log(`  change to the updated page: median ${f(s.median)}, 90th percentile ${f(s.p90)}`);
    await page.close();
  }
} finally {
  await b.close();
}
