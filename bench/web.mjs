// The page's benchmark, in headless Chromium: the time from a key press to updated
// messages and keyboard, for the example kit and a kit of 88 keys, and the time from
// opening the page until the example is shown, beside an empty page's. Prints figures;
// fails nothing on speed.
// Usage: node bench/web.mjs [edits] [loads]   (after bash scripts/web.sh)
import { open_browser, open_page, page_file, source_dir, midi_stand_in } from '../web/test/browser.mjs';
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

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

// Types `count` real key presses into the editor (puppeteer's keyboard, so that each is
// an input event, as a user's is): Backspace and the digit back, by turns, on the last
// digit of the level that `level` finds, so that every key press converts. Each is timed
// in the page from its keydown to the end of the page's update (its zeb-shown event),
// and to the first animation frame after that update.
async function time_edits(page, count, level) {
  await page.evaluate((level) => {
    const view = window.zeb_page.view();
    const at = view.state.doc.toString().indexOf(level) + level.length;
    view.dispatch({ selection: { anchor: at } });
    view.focus();
    const t = { keydown: 0, update: [], frame: [] };
    window.zeb_bench = t;
    document.addEventListener('keydown', (e) => { t.keydown = e.timeStamp; }, { capture: true });
    document.addEventListener('zeb-shown', () => {
      const shown = performance.now();
      t.update.push(shown - t.keydown);
      requestAnimationFrame(() => t.frame.push(performance.now() - t.keydown));
    });
  }, level);
  const digit = level[level.length - 1];
  const parts = [];
  for (let n = 0; n < count; n++) {
    const before = await page.evaluate(() => window.zeb_bench.frame.length);
    await page.keyboard.press(n % 2 === 0 ? 'Backspace' : digit);
    await page.waitForFunction((k) => window.zeb_bench.frame.length > k, { polling: 'raf' }, before);
    parts.push(await page.evaluate(() => window.zeb_page.timings[window.zeb_page.timings.length - 1]));
  }
  const r = await page.evaluate(() => ({ update: window.zeb_bench.update, frame: window.zeb_bench.frame }));
  return { update: r.update.slice(-count), frame: r.frame.slice(-count), parts };
}

function stats(values) {
  const v = [...values].sort((a, b) => a - b);
  const at = (q) => v[Math.min(v.length - 1, Math.floor(q * v.length))];
  return { median: at(0.5), p90: at(0.9) };
}

const f = (ms) => ms.toFixed(2).padStart(6) + ' ms';

function report(name, r) {
  const u = stats(r.update);
  const fr = stats(r.frame);
  console.log(`${name}: ${r.update.length} key presses`);
  console.log(`  keydown to updated messages and keyboard: median ${f(u.median)}, 90th percentile ${f(u.p90)}`);
  console.log(`  keydown to the frame after the update:    median ${f(fr.median)}, 90th percentile ${f(fr.p90)}`);
  console.log('  of which, as the page timed them:');
  const parts = {
    instance: 'new instances', main: 'main of the programs', zeb: "zeb's run whole",
    unzeb: "unzeb's runs whole", draw: 'drawing', total: 'conversion and drawing',
  };
  for (const [part, label] of Object.entries(parts)) {
    const s = stats(r.parts.map((p) => p[part]));
    console.log(`    ${label.padEnd(24)} median ${f(s.median)}, 90th percentile ${f(s.p90)}`);
  }
}

// The time from the first of 32 kit dumps arriving (each kit patch's, made by the page's
// own zeb from the example) until every slot of the module's memory shows its kit.
async function time_receiving(page) {
  await page.click('#midi-connect');
  await page.waitForFunction(() => document.querySelector('#midi-in').options.length > 1);
  await page.select('#midi-in', 'in-1');
  await page.select('#midi-out', 'out-1');
  const sides = ['output01.dat', 'drums.dat'].map((name) => ({ name, text: readFileSync(join(source_dir, 'examples', name), 'utf8') }));
  return page.evaluate(async (sides) => {
    const text = window.zeb_page.view().state.doc.toString();
    const dumps = [];
    for (const card of [0, 1])
      for (let patch = 1; patch <= 16; patch++) {
        const kit = text.replace(/patchnum = \d+;/, `patchnum = ${patch};`).replace(/use-card = \d;/, `use-card = ${card};`);
        dumps.push((await window.zeb_page.convert_kit({ name: 'k.kit', text: kit }, sides)).dump);
      }
    document.querySelector('#receive-memory').click();
    const full = new Promise((resolve) => document.addEventListener('zeb-memory', function seen() {
      if (!document.querySelector('#memory .slot-empty')) {
        document.removeEventListener('zeb-memory', seen);
        resolve(performance.now());
      }
    }));
    const t0 = performance.now();
    for (const d of dumps)
      window.midi_stand_in.deliver(d);
    return (await full) - t0;
  }, sides);
}

// The time from navigation to the load event of an empty page from a file, the
// browser's own floor for opening one.
async function blank_load(browser, url) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.goto(url, { waitUntil: 'load' });
  const t = await page.evaluate(() => performance.getEntriesByType('navigation')[0].loadEventEnd);
  await context.close();
  return t;
}

const b = await open_browser();
const blank = mkdtempSync(join(tmpdir(), 'zeb-bench-'));
try {
  const { page } = await open_page(b.browser);
  await time_edits(page, 20, 'level = 70');  // warm up
  report('example kit (disco.kit, 24 keys)', await time_edits(page, edits, 'level = 70'));
  await page.close();
  const { page: big } = await open_page(b.browser);
  await big.evaluate((text) => {
    const view = window.zeb_page.view();
    view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text } });
  }, kit_of_88_keys());
  await big.waitForFunction(() => document.querySelectorAll('#keyboard rect.assigned').length === 88);
  await time_edits(big, 20, '21 22 21 0 71');
  report('kit of 88 keys', await time_edits(big, edits, '21 22 21 0 71'));
  await big.close();

  const memory = { receive: [], save: [] };
  for (let n = 0; n < Math.max(3, Math.round(loads / 3)); n++) {
    const { page: p } = await open_page(b.browser, { before_load: midi_stand_in });
    memory.receive.push(await time_receiving(p));
    memory.save.push(await p.evaluate(() => {
      const t0 = performance.now();
      document.querySelector('#save-bank').click();
      return performance.now() - t0;
    }));
    await p.close();
  }
  const r = stats(memory.receive);
  const sv = stats(memory.save);
  console.log(`the module's memory (${memory.receive.length} rounds):`);
  console.log(`  32 dumps received until every slot shows its kit: median ${f(r.median)}, 90th percentile ${f(r.p90)}`);
  console.log(`  Save bank, 32 dumps:                             median ${f(sv.median)}, 90th percentile ${f(sv.p90)}`);

  const blank_file = join(blank, 'blank.html');
  writeFileSync(blank_file, '<!doctype html><title>blank</title>');
  const shown = [];
  const empty = [];
  for (let n = 0; n < loads; n++) {
    empty.push(await blank_load(b.browser, 'file://' + blank_file));
    const { page: p } = await open_page(b.browser);
    shown.push(await p.evaluate(() => Number(document.body.dataset.firstShown)));
    await p.close();
  }
  const s = stats(shown);
  const e = stats(empty);
  console.log(`opening the page until the example is shown (${loads} loads, fresh storage each):`);
  console.log(`  median ${f(s.median)}, 90th percentile ${f(s.p90)}`);
  console.log(`  an empty page from a file, to its load event: median ${f(e.median)}, 90th percentile ${f(e.p90)}`);
  console.log(`  the page's median is ${(s.median / e.median).toFixed(1)}x the empty page's`);
  console.log(`the page: ${statSync(page_file).size} bytes`);
} finally {
  await b.close();
  rmSync(blank, { recursive: true, force: true });
}
