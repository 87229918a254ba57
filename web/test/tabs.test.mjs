// The tabs as more than one window and more than one system see them: two windows of one
// browser share their tabs and lose none of each other's, and a tab's name is one plain
// file name everywhere, into Export all's .zip and out of any .zip opened.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { join } from 'node:path';
import { open_browser, open_page, converted, conversions, zeb_convert, example, example_sides, lines, work_dir } from './harness.mjs';
import { answer_dialogs, tab_names, editor_text, wait_for_messages, downloaded } from './page_helpers.mjs';

let b;
before(async () => { b = await open_browser(); });
after(async () => { await b.close(); });

const want = zeb_convert('disco.kit', example.kit, example_sides);
const status_of = (page) => page.$eval('#tabs-status', (e) => e.textContent);
const wait_for_tabs = (page, names) => page.waitForFunction((names) => JSON.stringify(
  [...document.querySelectorAll('#tabs [role=tab]')].map((t) => t.textContent.replace(/ \u2022$/, ''))) === JSON.stringify(names),
{ timeout: 20000, polling: 100 }, names);
const press_with = async (page, modifier, key) => {
  await page.keyboard.down(modifier);
  await page.keyboard.press(key);
  await page.keyboard.up(modifier);
};

// Every entry of a .zip by its exact name ({name: Buffer}), read by Python's zipfile and
// not by the library the page uses; written by it from such entries when make is given.
function zip_tool(path, make) {
  const script = make
    ? 'import json, sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], "w")\nfor n, h in json.load(sys.stdin).items(): z.writestr(n, bytes.fromhex(h))\nz.close()'
    : 'import json, sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\nprint(json.dumps([[i.filename, z.read(i).hex()] for i in z.infolist()]))';
  const input = make ? JSON.stringify(Object.fromEntries(Object.entries(make).map(([n, d]) => [n, Buffer.from(d).toString('hex')]))) : '';
  const r = spawnSync('python3', ['-c', script, path], { input, encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
  return make ? null : JSON.parse(r.stdout).map(([n, h]) => [n, Buffer.from(h, 'hex')]);
}

test('two windows of one browser keep each other\'s tabs and edits, and tell of them', async () => {
  const context = await b.browser.createBrowserContext();
  try {
    const one = (await open_page(b.browser, { context })).page;
    const two = (await open_page(b.browser, { context })).page;
    const start = ['disco.kit', 'output01.dat', 'drums.dat'];
    assert.deepEqual(await tab_names(two), start);
    const asked = answer_dialogs(one, ['mine.kit', true]);
    await one.bringToFront();

    // A kit made in one window opens in the other.
    await one.click('#new-kit');
    await wait_for_tabs(one, [...start, 'mine.kit']);
    await wait_for_tabs(two, [...start, 'mine.kit']);
    assert.match(await status_of(two), /mine\.kit was opened in another window/);

    // The other window's edit of a tab open in both reaches this one, whose conversion is
    // then zeb's of that text, and one Ctrl+Z brings back what this window had, also when
    // the typing there paused and so reached this window in two parts.
    await two.bringToFront();
    await two.click('#tab-0');
    await two.evaluate(() => window.zeb_page.view().focus());
    await press_with(two, 'Control', 'End');
    await two.keyboard.type('Q1 A1 . ');
    await new Promise((r) => setTimeout(r, 1000));
    await two.keyboard.type('0 100 A;');
    const typed = example.kit + 'Q1 A1 . 0 100 A;';
    assert.equal(await editor_text(two), typed);
    await one.bringToFront();
    await one.click('#tab-0');
    await one.waitForFunction((t) => window.zeb_page.view().state.doc.toString() === t, { timeout: 20000, polling: 100 }, typed);
    assert.match(await status_of(one), /disco\.kit was changed in another window/);
    const bad = zeb_convert('disco.kit', typed, example_sides);
    assert.notEqual(bad.status, 0);
    await wait_for_messages(one, lines(bad.stdout));
    await two.bringToFront();
    await wait_for_messages(two, lines(bad.stdout));
    await one.bringToFront();

    // A tab closed in one window closes in the other, which says so.
    await one.click('#tab-3');
    await one.click('#close-tab');
    await wait_for_tabs(one, start);
    await wait_for_tabs(two, start);
    assert.match(await status_of(two), /mine\.kit was closed in another window/);
    assert.equal(asked.length, 2, asked.join(' | '));

    // A kit made in the second window and the first window's undo both outlive the windows.
    const asked_two = answer_dialogs(two, ['theirs.kit']);
    await two.bringToFront();
    await two.click('#new-kit');
    await wait_for_tabs(one, [...start, 'theirs.kit']);
    assert.equal(asked_two.length, 1);
    await one.bringToFront();
    await one.click('#tab-0');
    await one.evaluate(() => window.zeb_page.view().focus());
    await press_with(one, 'Control', 'z');
    assert.equal(await editor_text(one), example.kit);
    await two.bringToFront();
    await two.click('#tab-0');
    await two.waitForFunction((t) => window.zeb_page.view().state.doc.toString() === t, { timeout: 20000, polling: 100 }, example.kit);
    await one.close();
    await two.close();

    const again = (await open_page(b.browser, { context })).page;
    assert.deepEqual(await tab_names(again), [...start, 'theirs.kit']);
    assert.equal(await editor_text(again), example.kit);
    await again.close();
  } finally {
    await context.close();
  }
});

test('a tab\'s name is one plain file name on every system; Export all keeps each tab and the bank apart; a .zip opens no other name', async () => {
  const downloads = work_dir();
  const { page } = await open_page(b.browser, { download_dir: downloads.dir });
  try {
    const refused = ['..\\..\\evil.kit', 'C:evil.kit', 'notes\\a.dat', 'tab\there.dat', 'bell\u0007.dat', '.', '..', 'x/y.dat'];
    const taken = ['__proto__', 'module-memory.syx', 'constructor'];
    const asked = answer_dialogs(page, [...refused.flatMap((n) => [n, true]), ...taken]);
    for (const name of [...refused, ...taken]) {
      const count = asked.length;
      await page.click('#new-side');
      for (let n = 0; n < 100 && asked.length < count + (taken.includes(name) ? 1 : 2); n++)
        await new Promise((r) => setTimeout(r, 20));
    }
    assert.equal(asked.length, 2 * refused.length + taken.length, asked.join(' | '));
    refused.forEach((name, n) => assert.match(asked[2 * n + 1], /cannot be a file's name/, JSON.stringify(name)));
    const start = ['disco.kit', 'output01.dat', 'drums.dat'];
    await wait_for_tabs(page, [...start, ...taken]);

    await page.click('#tab-3');
    await page.evaluate(() => window.zeb_page.view().focus());
    await page.keyboard.type('proto\n');
    await page.click('#export-all');
    const entries = zip_tool(join(downloads.dir, 'zeb-export.zip'));
    const names = entries.map(([n]) => n);
    const bank = entries.filter(([n]) => !start.includes(n) && !taken.includes(n));
    assert.deepEqual(names.filter((n) => start.includes(n) || taken.includes(n)), [...start, ...taken]);
    assert.equal(bank.length, 1, names.join(' | '));
    assert.ok(bank[0][0].includes('/'), `the bank, ${bank[0][0]}, is named as no tab can be`);
    assert.deepEqual(bank[0][1], want.dump);
    assert.equal(entries.find(([n]) => n === '__proto__')[1].toString('utf8'), 'proto\n');

    // The export opens as its tabs again; a .zip's names that cannot be a file's open none.
    const zip_dir = work_dir();
    try {
      zip_tool(join(zip_dir.dir, 'hostile.zip'), {
        '.': 'dot\n', '..': 'dots\n', '..\\..\\evil.kit': example.kit, 'C:x.kit': example.kit, 'bell\u0007.dat': 'b\n',
        ['__proto__']: 'proto\n', 'ok.dat': 'fine\n', 'dir/inner.kit': example.kit,
      });
      const cases = [
        { zip: join(downloads.dir, 'zeb-export.zip'), tabs: [...start, ...taken], status: null },
        { zip: join(zip_dir.dir, 'hostile.zip'), tabs: [...start, '__proto__', 'ok.dat'],
          status: /^Not opened from hostile\.zip.*: "\.", "\.\.", "\.\.\\\\\.\.\\\\evil\.kit", "C:x\.kit", "bell\\u0007\.dat", "dir\/inner\.kit"\.$/ },
      ];
      for (const c of cases) {
        const { page: fresh } = await open_page(b.browser);
        const count = await conversions(fresh);
        await (await fresh.$('#file-input')).uploadFile(c.zip);
        await converted(fresh, count + 1);
        assert.deepEqual(await tab_names(fresh), c.tabs, c.zip);
        await fresh.click(`#tab-${c.tabs.indexOf('__proto__')}`);
        assert.equal(await editor_text(fresh), 'proto\n');
        const told = await fresh.$eval('#memory-status', (e) => e.textContent);
        if (c.status)
          assert.match(told, c.status);
        else
          assert.doesNotMatch(told, /Not opened/);
        await fresh.close();
      }
    } finally {
      zip_dir.done();
    }
  } finally {
    downloads.done();
    await page.close();
  }
});
