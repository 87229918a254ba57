// The end-to-end runs of the C++ tests, replayed: each run of zeb or unzeb that the
// plain build's tests made from files, arguments and environment alone (written out
// by tests/harness.cpp under ZEB_EXPORT_RUNS; scripts/test.sh does so) prints, ends
// and leaves files in the page exactly as with the built program.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { open_browser, open_page, work_dir, files_under, run_program, zeb_bin, unzeb_bin, source_dir } from './harness.mjs';

const runs_dir = resolve(process.env.ZEB_RUNS_DIR || join(source_dir, 'build-test-plain/runs'));

function read_runs() {
  const from_hex = (h) => Buffer.from(h, 'hex');
  return readdirSync(runs_dir).sort().map((name) => {
    const run = { name, args: [], env: {}, files: {} };
    for (const line of readFileSync(join(runs_dir, name), 'utf8').split('\n')) {
      const [what, a = '', b = ''] = line.split(' ');
      if (what === 'program') run.program = a;
      else if (what === 'test') run.test = from_hex(a).toString();
      else if (what === 'arg') run.args.push(from_hex(a).toString());
      else if (what === 'env') run.env[from_hex(a).toString()] = from_hex(b).toString();
      else if (what === 'file') run.files[from_hex(a).toString()] = from_hex(b);
    }
    return run;
  });
}

let b;
let page;
before(async () => {
  b = await open_browser();
  ({ page } = await open_page(b.browser));
});
after(async () => { await b.close(); });

const hex = (buffer) => Buffer.from(buffer).toString('hex');

test('the end-to-end runs of the C++ tests come out the same in the page', async () => {
  const runs = read_runs();
  assert.ok(runs.length >= 200, `${runs.length} runs in ${runs_dir}: run scripts/test.sh to write them`);
  const got = await page.evaluate(async (runs) => {
    const out = [];
    for (const r of runs) {
      const files = Object.fromEntries(Object.entries(r.files).map(([k, v]) => [k, new Uint8Array(v)]));
      const res = await window.zeb_page.run(r.program, r.args, { files, env: r.env });
      out.push({
        status: res.status, stdout: Array.from(res.stdout), stderr: Array.from(res.stderr),
        files: Object.fromEntries(Object.entries(res.files).map(([k, v]) => [k, Array.from(v)])),
      });
    }
    return out;
  }, runs.map((r) => ({ ...r, files: Object.fromEntries(Object.entries(r.files).map(([k, v]) => [k, Array.from(v)])) })));
  runs.forEach((r, n) => {
    const w = work_dir(r.files);
    try {
      const want = run_program(r.program === 'zeb' ? zeb_bin : unzeb_bin, r.args, w.dir, r.env);
      const label = `${r.test} (${r.program} ${r.args.join(' ')})`;
      assert.equal(hex(got[n].stdout), hex(want.stdout), `${label}: standard output\n${want.stdout}`);
      assert.equal(hex(got[n].stderr), hex(want.stderr), `${label}: standard error\n${want.stderr}`);
      assert.equal(got[n].status, want.status, `${label}: exit status`);
      const left = files_under(w.dir);
      assert.deepEqual(Object.keys(got[n].files).sort(), Object.keys(left).sort(), `${label}: files left`);
      for (const [path, data] of Object.entries(left))
        assert.equal(hex(got[n].files[path]), hex(data), `${label}: ${path}`);
    } finally {
      w.done();
    }
  });
});
