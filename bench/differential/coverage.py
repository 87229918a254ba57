#!/usr/bin/env python3
"""Which of zeb's and unzeb's messages the generated cases reach.

    coverage.py CASES_DIR BUILD_DIR README.md [WORK_DIR]

Runs every case once through BUILD_DIR's programs (as compare.py runs them), collects the
distinct lines they print with numbers replaced by N, and matches zeb's against the rows
of the README's "Every message" table and unzeb's against "unzeb's messages". Prints how
often each row was reached, the rows never reached, zeb's lines of no row, and how often
each kind of kit case converted (exit status 0).
"""

import collections
import json
import multiprocessing
import os
import re
import sys
import tempfile

sys.dont_write_bytecode = True      # nothing left beside the scripts
import compare  # noqa: E402

SEVERITY = {"warning": "warning: ", "error": "error: ", "fatal": "fatal: "}


def normal(text):
    """A line with its hex bytes as 0xHH and its other numbers as N."""
    text = re.sub(r"0x[0-9A-F]{2}\b", "\0HH", text)
    return re.sub(r"-?\d+", "N", text).replace("\0HH", "0xHH")


def table_rows(readme, heading, unzeb):
    """(severity, message format, regular expression) for each row of one message table."""
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    section = text[text.index("\n" + heading + "\n"):]
    section = section[:section.index("\n#", 2)]
    rows = []
    for line in section.splitlines():
        m = re.match(r"\| (warning|error|fatal) \| `(.*?)` \|", line)
        if not m:
            continue
        sev, fmt = m.groups()
        # Matched against normal() lines, so the format's own numbers ("UTF-16",
        # "10 characters") become N as well.
        pat = ""
        for part in re.split(r"(0x%02X|%d|%zu|%llu|%s|%c)", fmt):
            pat += {"0x%02X": "0xHH", "%d": "N", "%zu": "N", "%llu": "N", "%s": r".*",
                    "%c": r".+"}.get(part, re.escape(normal(part)))
        if unzeb:
            head = "unzeb: (?:warning: |error: )?"
        else:
            head = re.escape(SEVERITY[sev])
        rows.append((sev, fmt, re.compile(head + pat + r"\Z")))
    return rows


def run(job):
    case, n = job
    files = os.path.join(compare.STATE["cases_dir"], case["id"], "files")
    r = compare.run_one(compare.STATE["old"], case["commands"][n], files, compare.STATE["work"],
                        compare.STATE["home"])
    lines = (r["stdout"] + r["stderr"]).decode("utf-8", "backslashreplace").splitlines()
    return case["id"].split("/")[0], case["kind"], r["status"], lines


def report(title, rows, seen, ncases, with_lines):
    reached = collections.Counter()
    other = []
    for line, n in sorted(seen.items()):
        hits = [i for i, (_, _, rx) in enumerate(rows) if rx.match(line)]
        for i in hits:
            reached[i] += n
        if not hits:
            other.append((line, n))
    print("%s: %d distinct lines (numbers as N) from %d cases" % (title, len(seen), ncases))
    print("table rows reached: %d of %d" % (len(reached), len(rows)))
    for i, (sev, fmt, _) in enumerate(rows):
        print("  %7d  %-7s %s" % (reached[i], sev, fmt))
    print("rows never reached:")
    for i, (sev, fmt, _) in enumerate(rows):
        if not reached[i]:
            print("  %s %s" % (sev, fmt))
    if with_lines:
        print("lines of no row (usage text, summary, tagline, kit text, ...):")
        for line, n in other:
            print("  %7d  %s" % (n, line[:120]))
    print()


def main():
    if len(sys.argv) not in (4, 5):
        sys.exit("usage: coverage.py CASES_DIR BUILD_DIR README.md [WORK_DIR]")
    cases_dir, build, readme = sys.argv[1:4]
    work_root = sys.argv[4] if len(sys.argv) > 4 else tempfile.mkdtemp(prefix="zeb-coverage.")
    with open(os.path.join(cases_dir, "cases.json")) as f:
        cases = json.load(f)["cases"]
    jobs_list = [(c, n) for c in cases for n in range(len(c["commands"]))]
    seen = {"kits": collections.Counter(), "sysex": collections.Counter()}
    status_by_kind = collections.defaultdict(collections.Counter)
    jobs = int(os.environ.get("JOBS") or len(os.sched_getaffinity(0)))
    try:
        with multiprocessing.Pool(jobs, compare.init_worker,
                                  (cases_dir, os.path.abspath(build), None, work_root)) as pool:
            for what, kind, status, lines in pool.imap_unordered(run, jobs_list, chunksize=8):
                if what == "kits":
                    status_by_kind[kind.split(":")[0]][status] += 1
                for line in lines:
                    if what == "kits" or line.startswith("unzeb: "):
                        seen[what][normal(line)] += 1
    finally:
        if len(sys.argv) <= 4:
            compare.shutil.rmtree(work_root, ignore_errors=True)
    nk = sum(1 for c in cases if c["id"].startswith("kits/"))
    report("zeb", table_rows(readme, "## Every message", False), seen["kits"], nk, True)
    if len(cases) > nk:
        report("unzeb", table_rows(readme, "### unzeb's messages", True), seen["sysex"],
               len(cases) - nk, False)
    print("zeb's exit status by kind of kit case:")
    for kind, c in sorted(status_by_kind.items()):
        print("  %-10s %s" % (kind, dict(sorted(c.items(), key=str))))


if __name__ == "__main__":
    main()
