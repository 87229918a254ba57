// The page's two jobs for the programs: a kit file through zeb (and its dump through
// unzeb -j for the keyboard), and sysex bytes through unzeb back into kit files. Every
// file goes in under the name the user gave it, beside the others in the run's current
// directory, so that the programs' messages name it as the user does.
import { compile, run_now } from './run.js';
import { file_name_ok } from './names.js';

const text = new TextDecoder();

// A program's output as its lines, without their line ends.
export function lines_of(bytes) {
  const all = text.decode(bytes).split('\n');
  if (all[all.length - 1] === '')
    all.pop();
  return all;
}

// A tab's file as the programs get it: the bytes it was opened with while its text is
// unchanged, else its text (as UTF-8).
function contents(file) {
  return file.bytes || file.text;
}

// The first file of that role the run read (null for none).
function read_as(log, role) {
  const entry = log && log.run ? log.run.read.find((r) => r.role === role) : null;
  return entry ? entry.file : null;
}

// A tab whose name is no plain file name is left out of every run.
export { file_name_ok };

function files_of(sides, name, data) {
  const files = {};
  for (const side of sides)
    if (file_name_ok(side.name))
      files[side.name] = contents(side);
  files[name] = data;
  return files;
}

// A file's name as an argument: one that begins with "-" gets "./" before it, so that no
// program reads the user's file name as an option.
function as_argument(name) {
  return name.startsWith('-') ? './' + name : name;
}

// Converts the kit tab with the side-file tabs beside it (each {name, text, bytes}).
// Returns zeb's status, output and messages as data (log: {messages, run}), the dump
// with the name zeb gave it (null after an error), and the kit as unzeb -j reads the
// dump back (null without a dump) with that run's arguments and messages apart
// (unzeb_args, unzeb_log). Runs at
// once: compile() must have resolved.
export function convert_kit_now(kit, sides, settings = {}) {
  const env = { zeb_sysex: 'syx' };
  if (settings.channel)
    env.zeb_channel = String(settings.channel);
  const t0 = performance.now();
  const zeb = run_now('zeb', ['kit', kit.name], { files: files_of(sides, kit.name, contents(kit)), env, log: true });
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
    unzeb_args: null,
    unzeb_log: null,
    times: { zeb: t1 - t0, unzeb: 0, instance: zeb.times.instance, main: zeb.times.main },
  };
  const dump = zeb.status === 0 && written.length === 1 ? zeb.file(written[0]) : null;
  if (!dump)
    return result;
  result.dump_name = written[0];
  result.dump = dump;
  result.kit_json = read_dump(result, sides);
  result.times.unzeb = performance.now() - t1;
  return result;
}

export async function convert_kit(kit, sides, settings = {}) {
  await compile();
  return convert_kit_now(kit, sides, settings);
}

// unzeb -j on the dump, with -s naming the singles file zeb read, if any.
function read_dump(result, sides) {
  const dump = as_argument(result.dump_name);
  const args = result.singles_file ? ['-j', '-s', result.singles_file, dump] : ['-j', dump];
  const r = run_now('unzeb', args, { files: files_of(sides, result.dump_name, result.dump), log: true });
  result.unzeb_args = args;
  result.times.instance += r.times.instance;
  result.times.main += r.times.main;
  result.unzeb_log = r.log;
  return JSON.parse(text.decode(r.stdout))[0] || null;
}

// Reads sysex bytes (binary or hex text, one dump or a bank) through unzeb, which
// writes the kit files beside it. Resolves to unzeb's status, messages (log: as data)
// and the kit files it wrote, named as unzeb names them.
export async function read_sysex(name, bytes) {
  await compile();
  const r = run_now('unzeb', [as_argument(name)], { files: { [name]: bytes }, log: true });
  const kits = [];
  for (const path of Object.keys(r.files).sort())
    if (path !== name)
      kits.push({ name: path, text: text.decode(r.files[path]), bytes: r.files[path] });
  return { status: r.status, stderr: r.stderr, messages: lines_of(r.stderr), log: r.log, kits };
}

// What zeb says of the settings that reach it through its environment ({zeb_channel}),
// which it checks before anything else: the texts of the messages that `zeb help` gives
// with them and not without them (none when it takes them).
export async function settings_messages(settings) {
  const env = {};
  if (settings.channel)
    env.zeb_channel = String(settings.channel);
  await compile();
  const texts = (env) => run_now('zeb', ['help'], { env, log: true }).log.messages.map((m) => m.text);
  const plain = new Set(texts({}));
  return texts(env).filter((t) => !plain.has(t));
}

// What the programs know of the keyboard, the module, the kit file and the dump, as
// zeb-facts prints it (web/programs.cpp): {dump_size, patches: {lowest, highest},
// memories, slots: [{memory, patch, kit_suffix}], channels, output_files: [{number,
// file}], record_fields, sysex_extensions, keys: [{number, note, black}], pitches:
// [{number, note}]}.
export async function page_facts() {
  await compile();
  return JSON.parse(text.decode(run_now('zeb-facts', []).stdout));
}

// The header settings that put a kit in that kit patch of that memory, and where a kit
// that lacks a needed one takes its statement: {settings: [{identifier, value,
// statement, needed}], insert_at: {line, column}}.
export function slot_settings(patch, memory) {
  return JSON.parse(text.decode(run_now('zeb-slot', [String(patch), memory]).stdout));
}
