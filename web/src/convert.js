// The page's two jobs for the programs: a kit file through zeb (and its dump through
// unzeb -j for the keyboard), and sysex bytes through unzeb back into kit files.
import { run } from './run.js';

const side_dir = 'side/';
const text = new TextDecoder();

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
    const rel = path.startsWith('/work/') ? path.slice(6) : path;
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

async function read_dump(result, sides) {
  const files = { [result.dump_name]: result.dump };
  for (const side of sides)
    files[side_dir + side.name] = side.text;
  const first = await run('unzeb', ['-j', result.dump_name], { files, env: { zeb_dir: side_dir } });
  const add_times = (r) => {
    result.times.instance += r.times.instance;
    result.times.main += r.times.main;
  };
  add_times(first);
  let kits = JSON.parse(text.decode(first.stdout));
  const singles = result.sides_read.filter((name) => name !== output_file_name(kits[0]?.output));
  if (singles.length === 1) {
    const named = await run('unzeb', ['-j', '-s', singles[0], result.dump_name], { files, env: { zeb_dir: side_dir } });
    add_times(named);
    if (named.status === 0) {
      kits = JSON.parse(text.decode(named.stdout));
      result.json_messages = lines_of(named.stderr);
    }
  }
  return kits[0] || null;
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
