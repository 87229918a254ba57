// The page's two jobs for the programs: a kit file through zeb (and its dump through
// unzeb -j for the keyboard), and sysex bytes through unzeb back into kit files.
import { run, work_dir } from './run.js';

const side_dir = 'side/';
const text = new TextDecoder();

// A program's output as its lines, without their line ends.
export function lines_of(bytes) {
  const all = text.decode(bytes).split('\n');
  if (all[all.length - 1] === '')
    all.pop();
  return all;
}

function new_files(before, after) {
  return Object.keys(after).filter((path) => !(path in before));
}

// The side files zeb read for this kit, by their names in the side-file tabs.
function side_files_read(opened) {
  const names = [];
  for (const path of opened) {
    const rel = path.startsWith(work_dir + '/') ? path.slice(work_dir.length + 1) : path;
    if (rel.startsWith(side_dir) && !names.includes(rel.slice(side_dir.length)))
      names.push(rel.slice(side_dir.length));
  }
  return names;
}

// Converts the kit tab with the side-file tabs beside it. Resolves to zeb's status
// and messages, the dump with the name zeb gave it (null after an error), and the
// kit as unzeb -j reads the dump back (null without a dump).
export async function convert_kit(kit, sides, settings = {}) {
  const files = { [kit.name]: kit.text };
  for (const side of sides)
    files[side_dir + side.name] = side.text;
  const env = { zeb_dir: side_dir, zeb_sysex: 'syx' };
  if (settings.channel)
    env.zeb_channel = String(settings.channel);
  const t0 = performance.now();
  const zeb = await run('zeb', ['kit', kit.name], { files, env });
  const t1 = performance.now();
  const written = new_files(files, zeb.files);
  const result = {
    status: zeb.status,
    stdout: zeb.stdout,
    messages: lines_of(zeb.stdout),
    dump: null,
    dump_name: null,
    sides_read: side_files_read(zeb.opened),
    kit_json: null,
    json_messages: [],
    times: { zeb: t1 - t0, unzeb: 0, instance: zeb.times.instance, main: zeb.times.main },
  };
  if (zeb.status !== 0 || written.length !== 1)
    return result;
  result.dump_name = written[0];
  result.dump = zeb.files[written[0]];
  result.kit_json = await read_dump(result, sides);
  result.times.unzeb = performance.now() - t1;
  return result;
}

// The output-patch file of the kit is named after its number, as zeb names it; the
// singles file is the other side file zeb read.
export function output_file_name(number) {
  return 'output' + String(number).padStart(2, '0') + '.dat';
}

const output_file_names = Array.from({ length: 16 }, (_, n) => output_file_name(n + 1));

// unzeb -j on the dump, with -s naming the singles file when zeb read one. That is the
// side file read that is not an output-patch file; one that only bears such a name is
// told by the output patch the dump names, at the cost of a second run.
async function read_dump(result, sides) {
  const files = { [result.dump_name]: result.dump };
  for (const side of sides)
    files[side_dir + side.name] = side.text;
  const read = async (singles) => {
    const args = singles.length === 1 ? ['-j', '-s', singles[0], result.dump_name] : ['-j', result.dump_name];
    const r = await run('unzeb', args, { files, env: { zeb_dir: side_dir } });
    result.times.instance += r.times.instance;
    result.times.main += r.times.main;
    return r.status === 0 || singles.length !== 1 ? r : read([]);
  };
  let singles = result.sides_read.filter((name) => !output_file_names.includes(name));
  let r = await read(singles);
  let kit = JSON.parse(text.decode(r.stdout))[0];
  const named_by_dump = kit ? result.sides_read.filter((name) => name !== output_file_name(kit.output)) : singles;
  if (named_by_dump.join('/') !== singles.join('/')) {
    singles = named_by_dump;
    r = await read(singles);
    kit = JSON.parse(text.decode(r.stdout))[0];
  }
  if (singles.length === 1)
    result.json_messages = lines_of(r.stderr);
  return kit || null;
}

// Reads sysex bytes (binary or hex text, one dump or a bank) through unzeb. Resolves to
// unzeb's status and messages and the kit files it wrote, named as unzeb names them.
export async function read_sysex(name, bytes) {
  const out_dir = 'kits';
  const r = await run('unzeb', [name, out_dir + '/'], { files: { [name]: bytes }, dirs: [out_dir] });
  const kits = [];
  for (const path of Object.keys(r.files).sort())
    if (path.startsWith(out_dir + '/'))
      kits.push({ name: path.slice(out_dir.length + 1), text: text.decode(r.files[path]) });
  return { status: r.status, stderr: r.stderr, messages: lines_of(r.stderr), kits };
}
