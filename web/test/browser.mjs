// A headless Chromium of its own (a fresh profile, removed on close) and pages that
// may load nothing but the built page: for the page's tests and its benchmark.
import puppeteer from 'puppeteer-core';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const source_dir = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const page_file = resolve(process.env.ZEB_PAGE || join(source_dir, 'build/web/zeb.html'));
export const page_url = 'file://' + page_file;

function find_chromium() {
  if (process.env.CHROMIUM)
    return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    const found = spawnSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' });
    if (found.status === 0 && found.stdout.trim())
      return found.stdout.trim();
  }
  throw new Error('no Chromium on PATH (Debian: chromium); set CHROMIUM to its path');
}

// A browser with a fresh profile, removed by close().
export async function open_browser() {
  const profile = mkdtempSync(join(tmpdir(), 'zeb-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    `--user-data-dir=${profile}`];
  if (process.getuid?.() === 0)
    args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: find_chromium(), args, headless: true });
  return {
    browser,
    async close() {
      await browser.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// A page that fails every request but the page file itself: `blocked` lists them.
// Each page has a browser context of its own, so no test sees another's storage.
export async function open_page(browser, { width = 1280, height = 800, before_load, url = page_url } = {}) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  page.once('close', () => context.close().catch(() => {}));
  await page.setViewport({ width, height });
  const blocked = [];
  const errors = [];
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    const u = request.url();
    if (u === url || u.startsWith('blob:') || u.startsWith('data:'))
      request.continue();
    else {
      blocked.push(u);
      request.abort();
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

