// The page's two jobs for the programs: a kit file through zeb (and its dump through
// unzeb -j for the keyboard), and sysex bytes through unzeb back into kit files.
import { run } from './run.js';

const side_dir = 'side/';
const text = new TextDecoder();

// A program's output as its lines, without their line ends.
export function lines_of(bytes) {
  const all = text.decode(bytes).split('\n');
  if (all[all.length - 1] === '')
    all.pop();
  return all;
}

// The tab a file of a run stands in: side files are in side/, the kit in the work
// directory.
export function tab_of(file) {
  return file.startsWith(side_dir) ? file.slice(side_dir.length) : file;
}

// The first file of that role the run read, by its tab's name (null for none).
function read_as(log, role) {
  const entry = log && log.run ? log.run.read.find((r) => r.role === role) : null;
  return entry ? tab_of(entry.file) : null;
}

// Converts the kit tab with the side-file tabs beside it. Resolves to zeb's status,
// output and messages as data (log: {messages, run}), the dump with the name zeb gave
// it (null after an error), and the kit as unzeb -j reads the dump back (null without
// a dump).
export async function convert_kit(kit, sides, settings = {}) {
  const files = { [kit.name]: kit.text };
  for (const side of sides)
    files[side_dir + side.name] = side.text;
  const env = { zeb_dir: side_dir, zeb_sysex: 'syx' };
  if (settings.channel)
    env.zeb_channel = String(settings.channel);
  const t0 = performance.now();
  const zeb = await run('zeb', ['kit', kit.name], { files, env, log: true });
  const t1 = performance.now();
  const written = zeb.log.run ? zeb.log.run.written : [];
  const result = {
    status: zeb.status,
    stdout: zeb.stdout,
    messages: lines_of(zeb.stdout),
    log: zeb.log,
    singles_file: read_as(zeb.log, 'singles'),
    output_file: read_as(zeb.log, 'output patch'),
    dump: null,
    dump_name: null,
    kit_json: null,
    unzeb_log: null,
    times: { zeb: t1 - t0, unzeb: 0, instance: zeb.times.instance, main: zeb.times.main },
  };
  if (zeb.status !== 0 || written.length !== 1 || !(written[0] in zeb.files))
    return result;
  result.dump_name = written[0];
  result.dump = zeb.files[written[0]];
  result.kit_json = await read_dump(result, sides);
  result.times.unzeb = performance.now() - t1;
  return result;
}

// unzeb -j on the dump, with -s naming the singles file zeb read, if any.
async function read_dump(result, sides) {
  const files = { [result.dump_name]: result.dump };
  for (const side of sides)
    files[side_dir + side.name] = side.text;
  const args = result.singles_file ? ['-j', '-s', result.singles_file, result.dump_name] : ['-j', result.dump_name];
  const r = await run('unzeb', args, { files, env: { zeb_dir: side_dir }, log: true });
  result.times.instance += r.times.instance;
  result.times.main += r.times.main;
  result.unzeb_log = r.log;
  return JSON.parse(text.decode(r.stdout))[0] || null;
}

// Reads sysex bytes (binary or hex text, one dump or a bank) through unzeb. Resolves to
// unzeb's status, messages (log: as data) and the kit files it wrote, named as unzeb names them.
export async function read_sysex(name, bytes) {
  const out_dir = 'kits';
  const r = await run('unzeb', [name, out_dir + '/'], { files: { [name]: bytes }, dirs: [out_dir], log: true });
  const kits = [];
  for (const path of Object.keys(r.files).sort())
    if (path.startsWith(out_dir + '/'))
      kits.push({ name: path.slice(out_dir.length + 1), text: text.decode(r.files[path]) });
  return { status: r.status, stderr: r.stderr, messages: lines_of(r.stderr), log: r.log, kits };
}
