// Runs zeb and unzeb, compiled to WebAssembly, as a shell would: each run a fresh
// instance over its own in-memory file system, with arguments and environment, and
// what the program printed and wrote handed back byte for byte.
import create_zeb from '../../build/web/wasm/zeb.js';
import create_unzeb from '../../build/web/wasm/unzeb.js';
import zeb_wasm from '../../build/web/wasm/zeb.wasm';
import unzeb_wasm from '../../build/web/wasm/unzeb.wasm';

const programs = {
  zeb: { create: create_zeb, bytes: zeb_wasm, module: null },
  unzeb: { create: create_unzeb, bytes: unzeb_wasm, module: null },
};

// Each program is compiled once; an edit then costs only a new instance.
async function compiled(program) {
  if (!program.module)
    program.module = WebAssembly.compile(program.bytes);
  return program.module;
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
// directory, the current directory of the run; env: the environment, nothing else
// set; log: also zeb_messages, naming a file of the in-memory file system. Resolves to
// {status, stdout, stderr, files, log, times}: the output streams as bytes, every
// file left behind, the messages' objects ({messages, run}, or null without log), and
// the milliseconds spent making the instance and running main.
export async function run(name, args, { files = {}, dirs = [], env = {}, log = false } = {}) {
  const program = programs[name];
  const module = await compiled(program);
  const stdout = [];
  const stderr = [];
  let status = null;
  let fs = null;
  const instance_options = {
    thisProgram: name,
    noInitialRun: true,
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module));
      return {};
    },
    preRun: [(m) => {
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
      fs = m.FS;
    }],
    onExit(code) { status = code; },
    print() {},
    printErr() {},
  };
  const t0 = performance.now();
  const m = await program.create(instance_options);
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
    const all = read_log(fs);
    objects = { messages: all.filter((o) => o.kind === 'message'), run: all.find((o) => o.kind === 'run') || null };
  }
  return {
    status,
    log: objects,
    times: { instance: t1 - t0, main: performance.now() - t1 },
    stdout: new Uint8Array(stdout),
    stderr: new Uint8Array(stderr),
    files: read_tree(fs),
  };
}
