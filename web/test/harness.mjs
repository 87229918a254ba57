// What the page's browser tests share: the built page and programs, the browser
// (browser.mjs), and runs of the real zeb and unzeb in temporary directories.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, mkdirSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';

import { source_dir, page_file } from './browser.mjs';

export {
  source_dir, page_file, page_url, in_firefox, open_browser, open_page, converted, conversions,
} from './browser.mjs';
const bin_dir = resolve(process.env.ZEB_BIN_DIR || join(source_dir, 'build-test-plain'));
export const zeb_bin = join(bin_dir, 'zeb');
export const unzeb_bin = join(bin_dir, 'unzeb');

for (const needed of [page_file, zeb_bin, unzeb_bin])
  if (!existsSync(needed))
    throw new Error(`${needed} is missing: build the page (scripts/web.sh) and the programs first`);

// Every temporary directory not yet removed: a test that fails before its done() leaves
// none behind, as they all go when the test process ends.
const open_dirs = new Set();
process.on('exit', () => {
  for (const dir of open_dirs)
    rmSync(dir, { recursive: true, force: true });
});

// A temporary directory with the given files ({path: string | Buffer}), removed by done().
export function work_dir(files = {}, dirs = []) {
  const dir = mkdtempSync(join(tmpdir(), 'zeb-page-test-'));
  open_dirs.add(dir);
  for (const d of dirs)
    mkdirSync(join(dir, d), { recursive: true });
  for (const [path, data] of Object.entries(files)) {
    mkdirSync(dirname(join(dir, path)), { recursive: true });
    writeFileSync(join(dir, path), data);
  }
  return {
    dir,
    done: () => {
      rmSync(dir, { recursive: true, force: true });
      open_dirs.delete(dir);
    },
  };
}

export function files_under(dir, prefix = '') {
  const out = {};
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory())
      Object.assign(out, files_under(path, prefix + name + '/'));
    else
      out[prefix + name] = readFileSync(path);
  }
  return out;
}

// Runs a built program in dir with only the given environment.
export function run_program(program, args, dir, env = {}) {
  const r = spawnSync(program, args, { cwd: dir, env, encoding: 'buffer' });
  return { status: r.status, stdout: r.stdout, stderr: r.stderr };
}

// The objects of a zeb_messages file: {messages, run}.
function read_log(path) {
  const all = existsSync(path) ? readFileSync(path, 'utf8').split('\n').filter((l) => l).map((l) => JSON.parse(l)) : [];
  return { messages: all.filter((o) => o.kind === 'message'), run: all.find((o) => o.kind === 'run') ?? null };
}

// zeb on a kit with its side files, as the page runs it: every file side by side in the
// current directory; log holds its messages as data, from a log kept apart.
export function zeb_convert(kit_name, kit_text, sides, env = {}) {
  const files = { ...sides, [kit_name]: kit_text };
  const w = work_dir(files);
  const l = work_dir();
  try {
    const log_path = join(l.dir, 'messages.jsonl');
    const r = run_program(zeb_bin, ['kit', kit_name], w.dir, { zeb_sysex: 'syx', zeb_messages: log_path, ...env });
    const after = files_under(w.dir);
    const written = Object.keys(after).filter((p) => !(p in files));
    return { ...r, written, dump: written.length === 1 ? after[written[0]] : null, dump_name: written[0] ?? null, log: read_log(log_path) };
  } finally {
    w.done();
    l.done();
  }
}

// The marks the log gives a tab: [{line, severity, text}] of each message about that
// file, fatal as an error, in order.
export function marks_of(log, tab) {
  return log.messages
    .filter((m) => m.line !== undefined && m.file === tab)
    .map((m) => ({ line: m.line, severity: m.severity === 'warning' ? 'warning' : 'error', text: m.text }));
}

// unzeb on sysex bytes, as the page runs it: the kit files go beside them.
export function unzeb_read(name, bytes) {
  const w = work_dir({ [name]: bytes });
  try {
    const r = run_program(unzeb_bin, [name], w.dir);
    const kits = Object.entries(files_under(w.dir))
      .filter(([kit]) => kit !== name)
      .sort((a, b) => (a[0] < b[0] ? -1 : 1))
      .map(([kit, data]) => ({ name: kit, text: data.toString('utf8'), bytes: Array.from(data) }));
    return { ...r, kits };
  } finally {
    w.done();
  }
}

// unzeb -j on a dump, with the singles file when one is given.
export function unzeb_json(dump, singles_name, singles_text, name = 'kit.syx') {
  const files = { [name]: dump };
  if (singles_name)
    files[singles_name] = singles_text;
  const w = work_dir(files);
  try {
    const args = singles_name ? ['-j', '-s', singles_name, name] : ['-j', name];
    const r = run_program(unzeb_bin, args, w.dir);
    return JSON.parse(r.stdout.toString('utf8'));
  } finally {
    w.done();
  }
}

export const example = {
  kit: readFileSync(join(source_dir, 'examples/disco.kit'), 'utf8'),
  output: readFileSync(join(source_dir, 'examples/output01.dat'), 'utf8'),
  singles: readFileSync(join(source_dir, 'examples/drums.dat'), 'utf8'),
};
export const example_sides = { 'output01.dat': example.output, 'drums.dat': example.singles };

export function lines(buffer) {
  const all = buffer.toString('utf8').split('\n');
  if (all[all.length - 1] === '')
    all.pop();
  return all;
}

