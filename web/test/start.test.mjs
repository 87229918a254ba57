// The page as it opens and as a bank arrives: the editor holds the kit before the
// programs' first run, and 32 dumps received one message each go to storage together,
// while another window of the same browser still follows.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { open_browser, open_page, converted, zeb_convert, example, example_sides } from './harness.mjs';
import { midi_stand_in, tab_names } from './page_helpers.mjs';

let b;
before(async () => { b = await open_browser(); });
after(async () => { await b.close(); });

// What the page holds at its first frame with the editor in it: the editor's text and
// how many conversions it has shown. (Firefox tells of the parsed document only after
// that frame and the task after it.) The programs compile at once, as on a machine where
// that takes no time, so that only the page's order keeps them from the first view.
function watch_first_view() {
  WebAssembly.compile = (bytes) => Promise.resolve(new WebAssembly.Module(bytes));
  requestAnimationFrame(function look() {
    const text = document.querySelector('#editor .cm-content');
    if (!text) {
      requestAnimationFrame(look);
      return;
    }
    window.first_view = { text: text.innerText, converted: document.body.dataset.converted ?? null };
  });
}

test('the editor holds the example kit before the programs\' first run, however fast they compile, and the converted view follows', async () => {
  const { page } = await open_page(b.browser, { before_load: watch_first_view });
  const view = await page.evaluate(() => window.first_view);
  assert.equal(view.converted, null);
  assert.deepEqual(view.text.split('\n').slice(0, 3), example.kit.split('\n').slice(0, 3));
  await converted(page, 1);
  assert.equal(await page.$eval('#why', (e) => e.textContent), 'zeb wrote disco.syx, 462 bytes.');
  assert.equal(await page.$$eval('#keyboard rect.assigned', (keys) => keys.length), 24);
  await page.close();
});

// Counts the page's writes to storage, by key.
function count_writes() {
  window.storage_writes = [];
  const set = Storage.prototype.setItem;
  Storage.prototype.setItem = function (key, value) {
    window.storage_writes.push(key);
    return set.call(this, key, value);
  };
}

test('a bank of 32 dumps received one message each is stored once, every tab written once, and another window gets all of it', async () => {
  const dumps = [];
  for (const card of [0, 1])
    for (let patch = 1; patch <= 16; patch++) {
      const kit = example.kit.replace(/patchnum = \d+;/, `patchnum = ${patch};`).replace(/use-card = \d;/, `use-card = ${card};`);
      dumps.push(Array.from(zeb_convert('k.kit', kit, example_sides).dump));
    }
  const context = await b.browser.createBrowserContext();
  try {
    const one = (await open_page(b.browser, { context, before_load: `(${midi_stand_in})(); (${count_writes})();` })).page;
    const two = (await open_page(b.browser, { context })).page;
    await one.bringToFront();
    await one.click('#midi-connect');
    await one.waitForFunction(() => document.querySelector('#midi-in').options.length > 1);
    await one.select('#midi-in', 'in-1');
    await one.evaluate((dumps) => {
      window.storage_writes.length = 0;
      for (const d of dumps)
        window.midi_stand_in.deliver(d);
    }, dumps);
    await one.waitForFunction(() => !document.querySelector('#memory .slot-empty'), { polling: 100, timeout: 30000 });
    await one.waitForFunction(() => !window.zeb_page.store_due(), { polling: 50 });
    const names = await tab_names(one);
    assert.equal(names.length, 34);  // the example's three, the example's slot received into its tab
    const writes = await one.evaluate(() => window.storage_writes);
    assert.equal(writes.filter((k) => k === 'zeb-page-layout').length, 1, writes.join(' '));
    const records = writes.filter((k) => k.startsWith('zeb-page-tab:'));
    assert.deepEqual([...records].sort(), names.map((n) => 'zeb-page-tab:' + n).sort());

    // The other window follows: every received tab, and every slot shows the same kit.
    await two.bringToFront();
    await two.waitForFunction((n) => document.querySelectorAll('#tabs [role=tab]').length === n, { polling: 100, timeout: 20000 }, names.length);
    assert.deepEqual(await tab_names(two), names);
    await two.waitForFunction(() => !document.querySelector('#memory .slot-empty'), { polling: 100, timeout: 30000 });
    // Only the window that received them marks them received.
    const slots = (page) => page.$$eval('#memory .slot', (cells) => cells.map((c) => c.querySelector('button').title.replace(', received', '')));
    assert.deepEqual(await slots(two), await slots(one));
  } finally {
    await context.close();
  }
});
