// What the page's tests do to the page and read from it, as a user would: dialogs
// answered, files opened through the file input, the lists and the editor read back,
// and a stand-in for the browser's MIDI access.
import { copyFileSync, existsSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { converted, conversions, work_dir, in_firefox, source_dir } from './harness.mjs';

export { midi_stand_in } from './browser.mjs';

// Answers the page's dialogs in turn; each answer is true (accept), false (dismiss)
// or a string (typed into a prompt). `asked` keeps the questions, `asked.suggested`
// what each offered to be typed.
export function answer_dialogs(page, answers) {
  const asked = [];
  asked.suggested = [];
  page.on('dialog', async (d) => {
    asked.push(d.message());
    asked.suggested.push(d.defaultValue());
    const a = answers.shift();
    if (a === false || a === undefined)
      await d.dismiss();
    else
      await d.accept(typeof a === 'string' ? a : undefined);
  });
  return asked;
}

// Each message's line as it stands in the list, without the quick fixes offered beside it.
export const messages = (page, list = '#messages') => page.$$eval(list + ' li', (items) => items.map((li) => [...li.childNodes]
  .filter((n) => !(n.classList && n.classList.contains('msg-fixes'))).map((n) => n.textContent).join('')));
export const tab_names = (page) => page.$$eval('#tabs [role=tab]', (tabs) => tabs.map((t) => t.textContent.replace(/ \u2022$/, '')));
export const editor_text = (page) => page.evaluate(() => window.zeb_page.view().state.doc.toString());
// The tabs the page keeps in the browser's storage, in their order: [{name, text, saved,
// bytes (base64, while the text is the file's as opened)}], once no store is due (the
// tabs of received dumps go to storage together when the batch settles).
export async function stored_tabs(page) {
  await page.waitForFunction(() => !window.zeb_page.store_due(), { polling: 50 });
  return page.evaluate(() => JSON.parse(localStorage.getItem('zeb-page-layout')).order
    .map((name) => JSON.parse(localStorage.getItem('zeb-page-tab:' + name))));
}

export async function wait_for_messages(page, expected, list = '#messages') {
  await page.waitForFunction((e, list) => {
    const got = [...document.querySelectorAll(list + ' li')].map((li) => [...li.childNodes]
      .filter((n) => !(n.classList && n.classList.contains('msg-fixes'))).map((n) => n.textContent).join(''));
    return JSON.stringify(got) === JSON.stringify(e);
  }, { timeout: 20000 }, expected, list);
}

// Opens files ({name: bytes or text}) through the page's file input, as one choice of
// the user's, and waits for the conversion that follows.
export async function open_files(page, files) {
  const dir = work_dir(files);
  try {
    const count = await conversions(page);
    const input = await page.$('#file-input');
    await input.uploadFile(...Object.keys(files).map((name) => join(dir.dir, name)));
    await converted(page, count + 1);
  } finally {
    dir.done();
  }
}

// A file the page downloaded into dir, once it is there whole.
export async function downloaded(dir, name) {
  const path = join(dir, name);
  let size = -1;
  for (let n = 0; n < 200; n++) {
    if (existsSync(path) && statSync(path).size === size && size > 0)
      return readFileSync(path);
    size = existsSync(path) ? statSync(path).size : -1;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`${name} was not downloaded`);
}

// A picture of the README's, from Chromium (of the element given, or the whole view);
// Firefox draws its own beside it in build/web. Two runs draw it a few bytes apart, so
// the committed one is rewritten only when it is missing or ZEB_README_PICTURE=1 asks.
export async function readme_picture(page, name, element = null) {
  await page.evaluate(() => document.activeElement && document.activeElement.blur());
  const drawn = join(source_dir, 'build/web', in_firefox ? name.replace(/\.png$/, '-firefox.png') : name);
  await (element ? element.screenshot({ path: drawn }) : page.screenshot({ path: drawn }));
  const picture = join(source_dir, 'web', name);
  if (!in_firefox && (!existsSync(picture) || process.env.ZEB_README_PICTURE === '1'))
    copyFileSync(drawn, picture);
}
