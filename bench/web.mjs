// The page's benchmark, in headless Chromium: the time from an edit to updated messages
// and keyboard, for the example kit and a kit of 88 keys, and the time from opening the
// page until the example is shown. Prints figures; fails nothing on speed.
// Usage: node bench/web.mjs [edits] [loads]   (after bash scripts/web.sh)
import { open_browser, open_page, page_file } from '../web/test/browser.mjs';
import { existsSync } from 'node:fs';

const edits = Number(process.argv[2] || 300);
const loads = Number(process.argv[3] || 30);
if (!existsSync(page_file)) {
  console.error(`${page_file} is missing: bash scripts/web.sh builds it`);
  process.exit(1);
}

// Every key, numbered 21 to 108, with one record each.
function kit_of_88_keys() {
  const lines = ['name = "All keys"; MIDI-channel = 10; patchnum = 1; output = 1; singles = "drums";', 'keys:'];
  for (let key = 21; key <= 108; key++)
    lines.push(`${key} ${1 + (key % 64)} ${key} 0 ${50 + (key % 50)} ${'ABCDEFGH'[key % 8]};`);
  return lines.join('\n') + '\n';
}

// Makes `count` edits (the last digit of the level that `level` finds, changed back and
// forth, so that every edit converts) and times each from the edit to the end of the
// page's update, and to the next frame drawn after it.
async function time_edits(page, count, level) {
  return page.evaluate(async (count, level) => {
    const view = window.zeb_page.view();
    // The page tells when it has shown a conversion whole.
    const shown = () => new Promise((resolve) => document.addEventListener('zeb-shown', resolve, { once: true }));
    const text = view.state.doc.toString();
    const at = text.indexOf(level) + level.length - 1;
    const update = [];
    const frame = [];
    const parts = [];
    for (let n = 0; n < count; n++) {
      const updated = shown();
      const t0 = performance.now();
      view.dispatch({ changes: { from: at, to: at + 1, insert: String((n + 1) % 2) } });
      await updated;
      const t1 = performance.now();
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      update.push(t1 - t0);
      frame.push(performance.now() - t0);
      parts.push(window.zeb_page.timings[window.zeb_page.timings.length - 1]);
    }
    return { update, frame, parts };
  }, count, level);
}

function stats(values) {
  const v = [...values].sort((a, b) => a - b);
  const at = (q) => v[Math.min(v.length - 1, Math.floor(q * v.length))];
  return { median: at(0.5), p95: at(0.95) };
}

const f = (ms) => ms.toFixed(2).padStart(6) + ' ms';

function report(name, r) {
  const u = stats(r.update);
  const fr = stats(r.frame);
  console.log(`${name}: ${r.update.length} edits`);
  console.log(`  edit to updated messages and keyboard: median ${f(u.median)}, 95th percentile ${f(u.p95)}`);
  console.log(`  edit to the next frame drawn:          median ${f(fr.median)}, 95th percentile ${f(fr.p95)}`);
  console.log('  of which, as the page timed them:');
  const parts = {
    instance: 'new instances', main: 'main of the programs', zeb: "zeb's run whole",
    unzeb: "unzeb's runs whole", draw: 'drawing', total: 'conversion and drawing',
  };
  for (const [part, label] of Object.entries(parts)) {
    const s = stats(r.parts.map((p) => p[part]));
    console.log(`    ${label.padEnd(24)} median ${f(s.median)}, 95th percentile ${f(s.p95)}`);
  }
}

const b = await open_browser();
try {
  const { page } = await open_page(b.browser);
  await time_edits(page, 20, 'level = 70');  // warm up
  report('example kit (disco.kit, 24 keys)', await time_edits(page, edits, 'level = 70'));
  await page.evaluate((text) => {
    const view = window.zeb_page.view();
    view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text } });
  }, kit_of_88_keys());
  await page.waitForFunction(() => document.querySelectorAll('#keyboard rect.assigned').length === 88);
  await time_edits(page, 20, '21 22 21 0 71');
  report('kit of 88 keys', await time_edits(page, edits, '21 22 21 0 71'));
  await page.close();

  const shown = [];
  for (let n = 0; n < loads; n++) {
    const { page: p } = await open_page(b.browser);
    shown.push(await p.evaluate(() => Number(document.body.dataset.firstShown)));
    await p.close();
  }
  const s = stats(shown);
  console.log(`opening the page until the example is shown (${loads} loads, fresh storage each):`);
  console.log(`  median ${f(s.median)}, 95th percentile ${f(s.p95)}`);
} finally {
  await b.close();
}
