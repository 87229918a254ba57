// The JSON Schemas of zeb_messages and unzeb -j: both compile in ajv's strict mode (a
// refinement that names no type is an error there, as a validator may read it loosely), and
// what the built programs write, good runs and faulty ones, matches them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import Ajv2020 from 'ajv/dist/2020.js';
import {
  source_dir, unzeb_bin, work_dir, run_program, zeb_convert, example, example_sides,
} from './harness.mjs';

function strict_validator(file) {
  const ajv = new Ajv2020({ strict: true, allErrors: true });
  return ajv.compile(JSON.parse(readFileSync(join(source_dir, file), 'utf8')));
}

// Each line of a zeb_messages file, as an object.
function log_lines(path) {
  return readFileSync(path, 'utf8').split('\n').filter((l) => l).map((l) => JSON.parse(l));
}

// unzeb -j on files in a directory of their own: its document and its zeb_messages lines.
function unzeb_outputs(files, args) {
  const w = work_dir(files);
  try {
    const log = join(w.dir, 'messages.jsonl');
    const j = run_program(unzeb_bin, ['-j', ...args], w.dir, { zeb_messages: log });
    return { document: JSON.parse(j.stdout.toString('utf8')), log: log_lines(log) };
  } finally {
    w.done();
  }
}

const faulty_kit = 'name = "A name far too long";\nMIDI-channel = 17;\npatchnum = 3;\noutput = 1;\n'
  + 'singles = "drums";\nkeys:\nC1 "No such single" C3 0 100 A;\nD1 A1 C3 99 100 Q;\n';

test('both schemas compile in strict mode', () => {
  for (const file of ['zeb-messages.schema.json', 'unzeb-json.schema.json'])
    assert.doesNotThrow(() => strict_validator(file), file);
});

test("the programs' JSON, good and faulty, matches the schemas", () => {
  const messages = strict_validator('zeb-messages.schema.json');
  const unzeb_json = strict_validator('unzeb-json.schema.json');
  const matches = (validate, object, what) =>
    assert.ok(validate(object), `${what}: ${JSON.stringify(validate.errors)}\n${JSON.stringify(object)}`);

  const good = zeb_convert('disco.kit', example.kit, example_sides);
  const faulty = zeb_convert('faulty.kit', faulty_kit, example_sides);
  assert.equal(good.status, 0);
  assert.notEqual(faulty.status, 0);
  assert.ok(faulty.log.messages.some((m) => m.column !== undefined), 'a message with columns');
  for (const [what, r] of [['zeb on the example', good], ['zeb on a faulty kit', faulty]]) {
    assert.ok(r.log.run, `${what}: a run object`);
    for (const object of [...r.log.messages, r.log.run])
      matches(messages, object, what);
  }

  // The example's dump, and the same with its checksum broken, in one sysex file.
  const broken = Buffer.from(good.dump);
  broken[broken.length - 2] ^= 1;
  const bank = Buffer.concat([good.dump, broken]);
  const read = unzeb_outputs({ 'bank.syx': bank, 'drums.dat': example.singles }, ['-s', 'drums.dat', 'bank.syx']);
  assert.deepEqual(read.document.map((d) => d.sound), [true, false]);
  assert.ok(read.document[0].keys.some((k) => k.single.name), 'a key with its single named');
  matches(unzeb_json, read.document, 'unzeb -j on a sound and a broken dump');
  assert.ok(read.log.some((o) => o.kind === 'message' && o.byte !== undefined), 'a message at a byte');
  for (const object of read.log)
    matches(messages, object, 'unzeb -j on a sound and a broken dump');

  // A sysex file whose name is not UTF-8: its bytes come too.
  const odd_name = Buffer.from('caf\xe9.syx', 'latin1');
  const w = work_dir();
  try {
    const path = Buffer.concat([Buffer.from(w.dir + '/'), odd_name]);
    writeFileSync(path, good.dump);
    // node passes arguments as UTF-8 text: the shell passes the name's own bytes.
    const r = run_program('/bin/sh', ['-c', '"$0" -j "$(printf \'caf\\351.syx\')"', unzeb_bin], w.dir);
    const document = JSON.parse(r.stdout.toString('utf8'));
    assert.deepEqual(document[0].file_bytes, Array.from(odd_name));
    matches(unzeb_json, document, 'unzeb -j on a file whose name is not UTF-8');
  } finally {
    w.done();
  }
});
