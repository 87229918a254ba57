// A headless browser of its own (a fresh profile, removed on close) and pages that may
// load nothing but the built page: for the page's tests and its benchmark. ZEB_BROWSER
// chooses the browser: chromium (the default) or firefox.
import puppeteer from 'puppeteer-core';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const source_dir = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const page_file = resolve(process.env.ZEB_PAGE || join(source_dir, 'build/web/zeb.html'));
export const page_url = 'file://' + page_file;

export const browser_name = process.env.ZEB_BROWSER || 'chromium';
export const in_firefox = browser_name === 'firefox';
if (!['chromium', 'firefox'].includes(browser_name))
  throw new Error(`ZEB_BROWSER=${browser_name}: chromium or firefox`);

// The browser's program: the environment variable named, else the first name on PATH.
function find_browser() {
  const [variable, names, debian] = in_firefox
    ? ['FIREFOX', ['firefox-esr', 'firefox'], 'firefox-esr']
    : ['CHROMIUM', ['chromium', 'chromium-browser', 'google-chrome'], 'chromium'];
  if (process.env[variable])
    return process.env[variable];
  for (const name of names) {
    const found = spawnSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' });
    if (found.status === 0 && found.stdout.trim())
      return found.stdout.trim();
  }
  throw new Error(`no ${browser_name} on PATH (Debian: ${debian}); set ${variable} to its path`);
}

function launch_chromium(profile) {
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    `--user-data-dir=${profile}`];
  if (process.getuid?.() === 0)
    args.push('--no-sandbox');
  return puppeteer.launch({ executablePath: find_browser(), args, headless: true });
}

// Firefox's WebDriver BiDi cannot emulate a page's colour scheme, so the profile sets it
// for every page (0 dark, 1 light).
function launch_firefox(profile, scheme) {
  const prefs = scheme ? { 'layout.css.prefers-color-scheme.content-override': scheme === 'dark' ? 0 : 1 } : {};
  return puppeteer.launch({
    browser: 'firefox', executablePath: find_browser(), headless: true,
    userDataDir: profile, extraPrefsFirefox: prefs,
  });
}

// The colour scheme that Chromium's pages emulate, by browser.
const schemes = new WeakMap();

// A browser with a fresh profile, removed by close(); its pages prefer the colour scheme
// given ('light' or 'dark'), or the system's.
export async function open_browser({ scheme } = {}) {
  const profile = mkdtempSync(join(tmpdir(), `zeb-${browser_name}-`));
  let browser;
  try {
    browser = in_firefox ? await launch_firefox(profile, scheme) : await launch_chromium(profile);
  } catch (e) {
    rmSync(profile, { recursive: true, force: true });
    throw e;
  }
  if (scheme && !in_firefox)
    schemes.set(browser, scheme);
  return {
    browser,
    async close() {
      try {
        await browser.close();
      } finally {
        rmSync(profile, { recursive: true, force: true });
      }
    },
  };
}

// A page that fails every request but the page file itself: `blocked` lists them.
// Each page has a browser context of its own, so no test sees another's storage, unless
// it is given one (pages of one context are windows of one browser, sharing storage);
// files it downloads go to download_dir, when given.
export async function open_page(browser, { width = 1280, height = 800, before_load, url = page_url, download_dir, context: shared } = {}) {
  const context = shared || await browser.createBrowserContext(
    download_dir ? { downloadBehavior: { policy: 'allow', downloadPath: download_dir } } : {});
  const page = await context.newPage();
  if (!shared)
    page.once('close', () => context.close().catch(() => {}));
  await page.setViewport({ width, height });
  if (schemes.has(browser))
    await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: schemes.get(browser) }]);
  const blocked = [];
  const errors = [];
  await page.setRequestInterception(true);
  // Firefox may drop a request itself (as the page's policy forbids it) after telling of
  // it, so an answer to a request already gone is no fault.
  page.on('request', (request) => {
    const u = request.url();
    if (u === url || u.startsWith('blob:') || u.startsWith('data:'))
      request.continue().catch(() => {});
    else {
      blocked.push(u);
      request.abort().catch(() => {});
    }
  });
  page.on('pageerror', (e) => errors.push(String(e)));
  if (before_load)
    await page.evaluateOnNewDocument(before_load);
  await page.goto(url);
  await converted(page, 1);
  return { page, blocked, errors };
}

// Waits until the page has shown at least `count` conversions since it loaded.
export async function converted(page, count) {
  await page.waitForFunction((n) => Number(document.body.dataset.converted || 0) >= n, { timeout: 20000 }, count);
}

export function conversions(page) {
  return page.evaluate(() => Number(document.body.dataset.converted || 0));
}

// The stand-in for the browser's MIDI access: one output that records what is sent,
// when it was handed over (`times`) and the Web MIDI timestamp it was handed with
// (`stamps`: when it is to go out); one input that delivers what the test gives it; or
// a refusal.
export function midi_stand_in(refuse) {
  const sent = [];
  const times = [];
  const stamps = [];
  const output = {
    id: 'out-1', name: 'XD-5 MIDI in', type: 'output', state: 'connected',
    send: (data, timestamp) => { sent.push(Array.from(data)); times.push(performance.now()); stamps.push(timestamp); },
  };
  const input = { id: 'in-1', name: 'XD-5 MIDI out', type: 'input', state: 'connected', onmidimessage: null };
  window.midi_stand_in = {
    sent,
    times,
    stamps,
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
