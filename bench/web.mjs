// The page's benchmark, in headless Chromium or Firefox: the time from a key press to
// updated messages and keyboard, for the example kit and a kit of 88 keys; with 32
// received tabs open, the time from a key press to the drawn memory view and the
// storage writes a bank of 32 received dumps makes; and the time from opening the page
// until the example is shown converted, beside an editor-only page built from the same
// sources and an empty page's load. Given an earlier build of the page, it measures that
// one too, in the same rounds. Prints figures; fails nothing on speed.
// Usage: node bench/web.mjs [edits] [loads] [chromium|firefox] [earlier zeb.html]
//   (after bash scripts/web.sh)
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { kit_of_88_keys } from './kits.mjs';

const edits = Number(process.argv[2] || 300);
const loads = Number(process.argv[3] || 30);
if (process.argv[4])
  process.env.ZEB_BROWSER = process.argv[4];
const earlier = process.argv[5] ? resolve(process.argv[5]) : null;
const { open_browser, open_page, page_file, page_url, source_dir, midi_stand_in, browser_name } = await import('../web/test/browser.mjs');
if (!existsSync(page_file)) {
  console.error(`${page_file} is missing: bash scripts/web.sh builds it`);
  process.exit(1);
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

// Counts the page's writes to the browser's storage: the tabs' records, and the
// order of the tabs (written once a store, whatever it writes).
function count_storage() {
  const counts = { tabs: 0, layout: 0 };
  window.zeb_bench_storage = counts;
  const set = Storage.prototype.setItem;
  Storage.prototype.setItem = function (key, value) {
    if (key.startsWith('zeb-page-tab:'))
      counts.tabs++;
    else if (key === 'zeb-page-layout')
      counts.layout++;
    return set.call(this, key, value);
  };
}

// With 32 received tabs open: the storage writes that the 32 dumps, arriving through
// MIDI one message each, made once all had settled (a second after every slot showed
// its kit); then `count` key presses in the last tab received, each timed from its
// keydown to the memory view drawn (the zeb-memory event), and whether that drawing
// came before the frame that shows the conversion.
async function many_tabs(url, count) {
  const { page } = await open_page(b.browser, { url, before_load: `(${midi_stand_in})(); (${count_storage})();` });
  await page.click('#midi-connect');
  await page.waitForFunction(() => document.querySelector('#midi-in').options.length > 1);
  await page.select('#midi-in', 'in-1');
  const sides = ['output01.dat', 'drums.dat'].map((name) => ({ name, text: readFileSync(join(source_dir, 'examples', name), 'utf8') }));
  const storage = await page.evaluate(async (sides) => {
    const text = window.zeb_page.view().state.doc.toString();
    const dumps = [];
    for (const card of [0, 1])
      for (let patch = 1; patch <= 16; patch++) {
        const kit = text.replace(/patchnum = \d+;/, `patchnum = ${patch};`).replace(/use-card = \d;/, `use-card = ${card};`);
        dumps.push((await window.zeb_page.convert_kit({ name: 'k.kit', text: kit }, sides)).dump);
      }
    const full = new Promise((resolve) => document.addEventListener('zeb-memory', function seen() {
      if (!document.querySelector('#memory .slot-empty')) {
        document.removeEventListener('zeb-memory', seen);
        resolve();
      }
    }));
    Object.assign(window.zeb_bench_storage, { tabs: 0, layout: 0 });
    for (const d of dumps)
      window.midi_stand_in.deliver(d);
    await full;
    await new Promise((resolve) => setTimeout(resolve, 1000));
    return { ...window.zeb_bench_storage, open: document.querySelectorAll('#tabs [role=tab]').length };
  }, sides);
  await page.evaluate(() => {
    const view = window.zeb_page.view();
    view.dispatch({ changes: { from: view.state.doc.length, insert: '\n// ' }, selection: { anchor: view.state.doc.length + 4 } });
    view.focus();
    const t = { keydown: 0, frame: [], memory: [], in_frame: [] };
    let frame_due = null;
    window.zeb_bench = t;
    document.addEventListener('keydown', (e) => { t.keydown = e.timeStamp; }, { capture: true });
    document.addEventListener('zeb-shown', () => {
      const pressed = t.keydown;
      frame_due = pressed;
      requestAnimationFrame(() => {
        t.frame.push(performance.now() - pressed);
        frame_due = null;
      });
    });
    document.addEventListener('zeb-memory', () => {
      t.memory.push(performance.now() - t.keydown);
      t.in_frame.push(frame_due === t.keydown);
    });
  });
  await page.waitForFunction(() => !document.querySelector('#memory .slot-empty'));
  await new Promise((resolve) => setTimeout(resolve, 200));
  await page.evaluate(() => { for (const list of ['frame', 'memory', 'in_frame']) window.zeb_bench[list].length = 0; });
  for (let n = 0; n < count; n++) {
    await page.keyboard.press(n % 2 === 0 ? 'x' : 'Backspace');
    await page.waitForFunction((k) => window.zeb_bench.memory.length > k && window.zeb_bench.frame.length > k, { polling: 'raf' }, n);
  }
  const r = await page.evaluate(() => window.zeb_bench);
  await page.close();
  return { storage, memory: r.memory, in_frame: r.in_frame.filter(Boolean).length, presses: r.in_frame.length };
}

// Opening a page until what it shows first is in it (body's data-first-shown: for the
// page, the example converted) and until the frame that draws it has been drawn.
function watch_shown() {
  new MutationObserver((_, observer) => {
    if (!document.body || !document.body.dataset.firstShown)
      return;
    observer.disconnect();
    requestAnimationFrame(() => setTimeout(() => { window.zeb_bench_drawn = performance.now(); }, 0));
  }).observe(document, { attributes: true, subtree: true, attributeFilter: ['data-first-shown'] });
}

async function first_view(url) {
  const { page } = await open_page(b.browser, { url, before_load: watch_shown });
  await page.waitForFunction(() => window.zeb_bench_drawn !== undefined);
  const t = await page.evaluate(() => ({ shown: Number(document.body.dataset.firstShown), drawn: window.zeb_bench_drawn }));
  await page.close();
  return t;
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

// The pages measured: this build, and the earlier one when given.
const pages = [{ name: 'this page', url: page_url }];
if (earlier)
  pages.push({ name: 'earlier page', url: 'file://' + earlier });
const both = (name, page) => (earlier ? `${page.name}: ${name}` : name);

const b = await open_browser();
const blank = mkdtempSync(join(tmpdir(), 'zeb-bench-'));
try {
  console.log(`in ${browser_name}${earlier ? `; earlier page: ${earlier}` : ''}`);
  for (const p of pages) {
    const { page } = await open_page(b.browser, { url: p.url });
    await time_edits(page, 20, 'level = 70');  // warm up
    report(both('example kit (disco.kit, 24 keys)', p), await time_edits(page, edits, 'level = 70'));
    await page.close();
  }
  for (const p of pages) {
    const { page: big } = await open_page(b.browser, { url: p.url });
    await big.evaluate((text) => {
      const view = window.zeb_page.view();
      view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text } });
    }, kit_of_88_keys());
    await big.waitForFunction(() => document.querySelectorAll('#keyboard rect.assigned').length === 88);
    await time_edits(big, 20, '21 22 21 0 71');
    report(both('kit of 88 keys', p), await time_edits(big, edits, '21 22 21 0 71'));
    await big.close();
  }

  const rounds = Math.max(3, Math.round(loads / 3));
  const memory = { receive: [], save: [] };
  for (let n = 0; n < rounds; n++) {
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

  const many = pages.map(() => []);
  for (let n = 0; n < rounds; n++)
    for (const [i, p] of pages.entries())
      many[i].push(await many_tabs(p.url, Math.max(10, Math.round(edits / 10))));
  for (const [i, p] of pages.entries()) {
    const runs = many[i];
    const m = stats(runs.flatMap((x) => x.memory));
    const in_frame = runs.reduce((n, x) => n + x.in_frame, 0);
    const presses = runs.reduce((n, x) => n + x.presses, 0);
    const tabs = stats(runs.map((x) => x.storage.tabs));
    const layout = stats(runs.map((x) => x.storage.layout));
    console.log(`${both('32 received tabs open', p)} (${runs.length} rounds, ${runs[0].storage.open} tabs):`);
    console.log(`  keydown to the drawn memory view: median ${f(m.median)}, 90th percentile ${f(m.p90)}`);
    console.log(`  memory view drawn before the conversion's frame: ${in_frame} of ${presses} key presses (goal: all)`);
    console.log(`  storage writes for 32 dumps received: median ${tabs.median} tab records in ${layout.median} stores (goal: 1 store a batch)`);
  }

  const blank_file = join(blank, 'blank.html');
  writeFileSync(blank_file, '<!doctype html><title>blank</title>');
  // The editor-only page: the page's tabs and editor with the example, no programs.
  const editor_file = join(blank, 'editor-only.html');
  const built = spawnSync(process.execPath, [join(source_dir, 'web/build.mjs'), editor_file, join(source_dir, 'bench/editor_only.js')], { encoding: 'utf8' });
  if (built.status !== 0)
    throw new Error('building the editor-only page: ' + built.stderr);
  const views = [{ name: 'editor-only page, the editor shown', url: 'file://' + editor_file },
    ...pages.map((p) => ({ name: `${p.name}, the example converted`, url: p.url }))];
  const times = views.map(() => ({ shown: [], drawn: [] }));
  const empty = [];
  for (let n = 0; n < loads; n++) {
    empty.push(await blank_load(b.browser, 'file://' + blank_file));
    for (const [i, v] of views.entries()) {
      const t = await first_view(v.url);
      times[i].shown.push(t.shown);
      times[i].drawn.push(t.drawn);
    }
  }
  const e = stats(empty);
  console.log(`opening a page until it shows its first view (${loads} loads each, fresh storage each):`);
  console.log(`  an empty page from a file, to its load event: median ${f(e.median)}, 90th percentile ${f(e.p90)}`);
  const medians = times.map((t) => ({ shown: stats(t.shown).median, drawn: stats(t.drawn).median }));
  for (const [i, v] of views.entries()) {
    const d = stats(times[i].drawn);
    console.log(`  ${v.name}: in the page ${f(medians[i].shown)}, drawn ${f(d.median)} (90th percentile ${f(d.p90)}), ` +
      `${(d.median / e.median).toFixed(1)}x the empty page's`);
  }
  for (const [i, v] of views.entries())
    if (i > 0)
      console.log(`  ${v.name.replace(/, .*/, '')}: converted example drawn ${(medians[i].drawn / medians[0].drawn).toFixed(2)}x the editor-only page's ` +
        `(in the page: ${(medians[i].shown / medians[0].shown).toFixed(2)}x) (goal: <= 1.3x)`);
  console.log(`the page: ${statSync(page_file).size} bytes${earlier ? `; earlier ${statSync(earlier).size} bytes` : ''}`);
} finally {
  await b.close();
  rmSync(blank, { recursive: true, force: true });
}
