// The page audited by axe against WCAG 2.1 A and AA, wide and narrow, light and dark: as it
// opens, and with more messages than their pane shows at once: unzeb's, which lead nowhere,
// then zeb's warnings and errors, which lead to their lines; every part of it inside a
// landmark. The built file's markup checked by html-validate's recommended rules, and the
// memory's check boxes a target of WCAG 2.2's size.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import axe from 'axe-core';
import { HtmlValidate } from 'html-validate';
import { open_browser, open_page, converted, conversions, example, page_file } from './harness.mjs';

const tags = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'];
const cases = [
  { width: 1280, scheme: 'light' },
  { width: 420, scheme: 'light' },
  { width: 1280, scheme: 'dark' },
  { width: 420, scheme: 'dark' },
];
// Forty sysex messages that are not kit dumps, a warning each from unzeb.
const junk_sysex = Array(40).fill([0xF0, 0x41, 0x10, 0xF7]).flat();
// Warnings on thirty lines and an error after them.
const noisy_kit = example.kit + '// \0 ignored\n'.repeat(30) + 'Q1 A1 . 0 100 A;\n';

const browsers = {};
before(async () => {
  for (const scheme of ['light', 'dark'])
    browsers[scheme] = await open_browser({ scheme });
});
after(async () => {
  for (const b of Object.values(browsers))
    await b.close();
});

// axe's findings on the page: its script is given through the browser's automation,
// which the page's policy (its own inline script only) does not govern.
async function audit(page) {
  await page.evaluate(axe.source);
  return page.evaluate(async (values) => {
    // region: no content outside a landmark, which the tags above leave out.
    const r = await window.axe.run(document, { runOnly: { type: 'tag', values }, rules: { region: { enabled: true } } });
    return {
      passes: r.passes.length,
      violations: r.violations.map((v) => ({ id: v.id, impact: v.impact, help: v.help, nodes: v.nodes.map((n) => n.target.join(' ')) })),
    };
  }, tags);
}

function described(violations) {
  return violations.map((v) => `${v.id} (${v.impact}): ${v.help}\n    ${v.nodes.join('\n    ')}`).join('\n');
}

async function assert_accessible(page, state) {
  const { passes, violations } = await audit(page);
  assert.ok(passes > 10, `${state}: axe checked ${passes} rules`);
  assert.equal(violations.length, 0, `${state}:\n${described(violations)}`);
}

async function set_kit_text(page, text) {
  const count = await conversions(page);
  await page.evaluate((t) => {
    const view = window.zeb_page.view();
    view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: t } });
  }, text);
  await converted(page, count + 1);
}

// A sysex file dropped on the page, as a user drops one, and read by unzeb.
async function drop_sysex(page, name, bytes) {
  await page.evaluate((n, b) => {
    const data = new DataTransfer();
    data.items.add(new File([new Uint8Array(b)], n));
    document.querySelector('#kit-pane').dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
  }, name, bytes);
  await page.waitForFunction((n) => document.querySelector('#unzeb-title').textContent === `unzeb ${n}`, { timeout: 20000 }, name);
}

const pane_scrolls = (page) => page.$eval('#messages-pane', (e) => e.scrollHeight > e.clientHeight);

for (const { width, scheme } of cases) {
  test(`${width}×800, ${scheme}: no WCAG 2.1 A or AA violation, with few messages or many`, async () => {
    const { page, errors } = await open_page(browsers[scheme].browser, { width, height: 800 });
    try {
      assert.equal(await page.evaluate(() => matchMedia('(prefers-color-scheme: dark)').matches), scheme === 'dark');
      await assert_accessible(page, 'as opened');
      await drop_sysex(page, 'junk.syx', junk_sysex);
      assert.ok(await pane_scrolls(page), 'the messages pane scrolls');
      await assert_accessible(page, 'with unzeb\'s warnings');
      await set_kit_text(page, noisy_kit);
      await assert_accessible(page, 'with zeb\'s warnings and errors too');
      assert.deepEqual(errors, [], 'errors in the page, or its policy refusing the audit');
    } finally {
      await page.close();
    }
  });
}

test('the built page passes html-validate\'s recommended rules', async () => {
  const report = await new HtmlValidate({ extends: ['html-validate:recommended'] }).validateFile(page_file);
  const found = report.results.flatMap((r) => r.messages.map((m) => `${m.line}:${m.column} ${m.ruleId}: ${m.message}`));
  assert.deepEqual(found, []);
});

test('the memory\'s check boxes are targets of at least 24×24 CSS px, wide and narrow', async () => {
  const { page } = await open_page(browsers.light.browser, { width: 1280, height: 800 });
  try {
    for (const width of [1280, 420]) {
      await page.setViewport({ width, height: 800 });
      const sizes = await page.$$eval('#memory input[type=checkbox]', (boxes) =>
        boxes.map((b) => { const r = b.getBoundingClientRect(); return { width: r.width, height: r.height }; }));
      assert.equal(sizes.length, 32, `${width}: a box for each slot`);
      const small = sizes.filter((s) => s.width < 24 || s.height < 24);
      assert.deepEqual(small, [], `${width}: boxes smaller than 24×24`);
    }
  } finally {
    await page.close();
  }
});
