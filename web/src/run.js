// Runs zeb and unzeb, compiled to WebAssembly, as a shell would: each run a fresh
// instance over its own in-memory file system, with arguments and environment, and
// what the program printed and wrote handed back byte for byte.
import { gunzipSync } from 'fflate';
import create_programs from '../../build/web/wasm/zeb_page.js';
import packed_wasm from '../../build/web/wasm/zeb_page.wasm';

// Both programs are one module (web/programs.cpp), compiled once, in the background,
// from the moment this script starts: an edit then costs only a new instance. The page
// holds it gzipped (web/build.mjs); unpacking it here takes a millisecond and no task.
let compiled = null;
const compiling = WebAssembly.compile(gunzipSync(packed_wasm)).then((module) => { compiled = module; return module; });

export function compile() {
  return compiling;
}

// One memory serves every run, cleared before each, as a fresh process's would be: runs
// never overlap, and a memory made for every run reserves address space faster than
// the browser frees it, so that a burst of runs (32 dumps arriving) could fail to make
// one. A memory that a run grew is let go, and the next run makes its own.
let memory = null;
let memory_bytes = 0;

function memory_for_run() {
  if (memory && memory.buffer.byteLength === memory_bytes) {
    new Uint8Array(memory.buffer).fill(0);
    return memory;
  }
  memory = null;
  return undefined;
}

function keep_memory(imports) {
  if (memory)
    return;
  memory = Object.values(imports.a).find((v) => v instanceof WebAssembly.Memory) || null;
  memory_bytes = memory ? memory.buffer.byteLength : 0;
}

export const work_dir = '/work';
// The messages as data go outside the work directory, so that they are no file the
// program left behind.
const log_dir = '/log';
const log_file = log_dir + '/messages.jsonl';
const text = new TextDecoder();

// The objects of a zeb_messages file, one a line; a run that wrote none gives none.
function read_log(FS) {
  if (!FS.analyzePath(log_file).exists)
    return [];
  return text.decode(FS.readFile(log_file)).split('\n').filter((l) => l !== '').map((l) => JSON.parse(l));
}

function write_tree(FS, files) {
  for (const [path, data] of Object.entries(files)) {
    const parts = path.split('/');
    let dir = work_dir;
    for (const part of parts.slice(0, -1)) {
      dir += '/' + part;
      if (!FS.analyzePath(dir).exists)
        FS.mkdir(dir);
    }
    FS.writeFile(work_dir + '/' + path, data);
  }
}

// Every regular file under the work directory, by its path there.
function read_tree(FS, dir = work_dir, prefix = '', out = {}) {
  for (const name of FS.readdir(dir)) {
    if (name === '.' || name === '..')
      continue;
    const path = dir + '/' + name;
    const mode = FS.stat(path).mode;
    if (FS.isDir(mode))
      read_tree(FS, path, prefix + name + '/', out);
    else if (FS.isFile(mode))
      out[prefix + name] = FS.readFile(path);
  }
  return out;
}

// Runs one program. files: {path: string | Uint8Array} laid out under the work
// directory, the current directory of the run (a string goes in as UTF-8, bytes as
// they are); env: the environment, nothing else set; log: also zeb_messages, naming a
// file of the in-memory file system. Resolves to {status, stdout, stderr, files, log,
// times}: the output streams as bytes, every file left behind, the messages' objects
// ({messages, run}, or null without log), and the milliseconds spent making the
// instance and running main.
export async function run(name, args, options = {}) {
  await compile();
  return run_now(name, args, options);
}

// The same, at once, once compile() has resolved: the instance is made and run within
// the caller's task, so that an edit's update waits for no other task.
export function run_now(name, args, { files = {}, dirs = [], env = {}, log = false } = {}) {
  const module = compiled;
  const stdout = [];
  const stderr = [];
  let status = null;
  const m = {
    thisProgram: name,
    noInitialRun: true,
    wasmMemory: memory_for_run(),
    instantiateWasm(imports, receive) {
      keep_memory(imports);
      receive(new WebAssembly.Instance(module, imports), module);
      return {};
    },
    preRun: [() => {
      m.FS.init(() => null, (c) => stdout.push(c), (c) => stderr.push(c));
      for (const key of Object.keys(m.ENV))
        delete m.ENV[key];
      Object.assign(m.ENV, env);
      if (log) {
        m.ENV.zeb_messages = log_file;
        m.FS.mkdir(log_dir);
      }
      m.FS.mkdir(work_dir);
      for (const dir of dirs)
        m.FS.mkdir(work_dir + '/' + dir);
      write_tree(m.FS, files);
      m.FS.chdir(work_dir);
    }],
    onExit(code) { status = code; },
    print() {},
    printErr() {},
  };
  const t0 = performance.now();
  // The factory fills m and runs preRun before it returns; its promise adds nothing.
  create_programs(m).catch(() => {});
  const t1 = performance.now();
  let result;
  try {
    result = m.callMain(args);
  } catch (e) {
    if (status === null)
      throw e;
  }
  if (status === null)
    status = result;
  let objects = null;
  if (log) {
    const all = read_log(m.FS);
    objects = { messages: all.filter((o) => o.kind === 'message'), run: all.find((o) => o.kind === 'run') || null };
  }
  return {
    status,
    log: objects,
    times: { instance: t1 - t0, main: performance.now() - t1 },
    stdout: new Uint8Array(stdout),
    stderr: new Uint8Array(stderr),
    // Read when asked: a conversion needs only its dump.
    get files() { return read_tree(m.FS); },
    file(path) {
      const at = work_dir + '/' + path;
      return m.FS.analyzePath(at).exists && m.FS.isFile(m.FS.stat(at).mode) ? m.FS.readFile(at) : null;
    },
  };
}
