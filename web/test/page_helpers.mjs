// What the page's tests do to the page and read from it, as a user would: dialogs
// answered, files opened through the file input, the lists and the editor read back,
// and a stand-in for the browser's MIDI access.
import { existsSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { converted, conversions, work_dir } from './harness.mjs';

// Answers the page's dialogs in turn; each answer is true (accept), false (dismiss)
// or a string (typed into a prompt). `asked` keeps the questions.
export function answer_dialogs(page, answers) {
  const asked = [];
  page.on('dialog', async (d) => {
    asked.push(d.message());
    const a = answers.shift();
    if (a === false || a === undefined)
      await d.dismiss();
    else
      await d.accept(typeof a === 'string' ? a : undefined);
  });
  return asked;
}

export const messages = (page, list = '#messages') => page.$$eval(list + ' li', (items) => items.map((li) => li.textContent));
export const tab_names = (page) => page.$$eval('#tabs [role=tab]', (tabs) => tabs.map((t) => t.textContent.replace(/ \u2022$/, '')));
export const editor_text = (page) => page.evaluate(() => window.zeb_page.view().state.doc.toString());

export async function wait_for_messages(page, expected, list = '#messages') {
  await page.waitForFunction((e, list) => {
    const got = [...document.querySelectorAll(list + ' li')].map((li) => li.textContent);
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

// The stand-in for the browser's MIDI access: one output that records what is sent,
// one input that delivers what the test gives it; or a refusal.
export function midi_stand_in(refuse) {
  const sent = [];
  const times = [];
  const output = {
    id: 'out-1', name: 'XD-5 MIDI in', type: 'output', state: 'connected',
    send: (data) => { sent.push(Array.from(data)); times.push(performance.now()); },
  };
  const input = { id: 'in-1', name: 'XD-5 MIDI out', type: 'input', state: 'connected', onmidimessage: null };
  window.midi_stand_in = {
    sent,
    times,
    requests: [],
    deliver: (bytes) => input.onmidimessage && input.onmidimessage({ data: new Uint8Array(bytes) }),
  };
  Object.defineProperty(navigator, 'requestMIDIAccess', {
    configurable: true,
    value: (options) => {
      window.midi_stand_in.requests.push(options);
      if (refuse)
        return Promise.reject(new DOMException('The user refused MIDI access.', 'NotAllowedError'));
      return Promise.resolve({
        inputs: new Map([[input.id, input]]), outputs: new Map([[output.id, output]]),
        sysexEnabled: true, onstatechange: null,
      });
    },
  });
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
