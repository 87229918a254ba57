#!/usr/bin/env python3
"""Runs every case that gen.py wrote through two builds and compares what they did.

    compare.py CASES_DIR OLD_DIR NEW_DIR WORK_DIR

Each command of a case runs once with OLD_DIR's program and once with NEW_DIR's, each in a
fresh copy of the case's files at the same path (WORK_DIR/wN/case), with a fixed
environment. Compared byte for byte: standard output, standard error, the exit status, and
every file, directory and link left in the copy (names, bytes, modes, link targets).
Prints a summary line per kind of case; for each difference, the case, the command and a
diff. Exit status 0 when all is identical, 1 otherwise.

JOBS sets the number of worker processes (default: the processors this process may use);
KEEP_FAILED=DIR copies each case that differs into DIR; MESSAGES=1 has every zeb command
that sets no zeb_messages of its own write its messages and run object to msgs.jsonl,
which is then compared with the other files.
"""

import difflib
import json
import multiprocessing
import os
import shlex
import shutil
import signal
import subprocess
import sys
import time

TIMEOUT = 10
MAX_REPORTS = 10      # cases shown in full, of each kind
STATE = {}


def snapshot(root):
    """Every entry under root: relative name -> (type, mode, bytes or link target)."""
    out = {}
    for dirpath, dirnames, filenames in os.walk(root):
        for name in dirnames + filenames:
            path = os.path.join(dirpath, name)
            rel = os.path.relpath(path, root)
            st = os.lstat(path)
            mode = st.st_mode & 0o7777
            if os.path.islink(path):
                out[rel] = ("link", 0, os.readlink(path).encode("utf-8", "surrogateescape"))
                if name in dirnames:
                    dirnames.remove(name)
            elif os.path.isdir(path):
                out[rel] = ("dir", mode, b"")
            elif os.path.isfile(path):
                with open(path, "rb") as f:
                    out[rel] = ("file", mode, f.read())
            else:
                out[rel] = ("other", mode, b"")
    return out


def run_one(build, cmd, case_files, work, home):
    if os.path.lexists(work):
        shutil.rmtree(work)
    shutil.copytree(case_files, work, symlinks=True)
    env = {"PATH": "/usr/bin:/bin", "HOME": home}
    if cmd["prog"] == "zeb" and os.environ.get("MESSAGES") == "1":
        env["zeb_messages"] = "msgs.jsonl"  # a case's own setting still wins
    env.update(cmd["env"])
    prog = os.path.join(build, cmd["prog"])
    stdin = open(os.path.join(work, cmd["stdin"]), "rb") if cmd["stdin"] else subprocess.DEVNULL
    stdout = open(cmd["stdout"], "wb") if cmd["stdout"] else subprocess.PIPE
    stderr = subprocess.STDOUT if cmd["merge"] else subprocess.PIPE
    try:
        p = subprocess.run([cmd["prog"]] + cmd["argv"], executable=prog, cwd=work, env=env,
                           stdin=stdin, stdout=stdout, stderr=stderr, timeout=TIMEOUT)
        status = p.returncode
        out, err = p.stdout or b"", p.stderr or b""
    except subprocess.TimeoutExpired as e:
        status = "timeout"
        out, err = e.stdout or b"", e.stderr or b""
    finally:
        if cmd["stdin"]:
            stdin.close()
        if cmd["stdout"]:
            stdout.close()
    files = snapshot(work)
    shutil.rmtree(work)
    return {"stdout": out, "stderr": err, "status": status, "files": files}


def text_diff(a, b, label):
    la = a.decode("utf-8", "backslashreplace").splitlines(keepends=True)
    lb = b.decode("utf-8", "backslashreplace").splitlines(keepends=True)
    lines = list(difflib.unified_diff(la, lb, "old " + label, "new " + label, n=2))
    if not lines:      # the same lines, different bytes: line ends, say
        lines = ["--- old %s\n+++ new %s\n" % (label, label), "  old %r\n" % a[:200],
                 "  new %r\n" % b[:200]]
    if len(lines) > 60:
        lines = lines[:60] + ["... (%d more diff lines)\n" % (len(lines) - 60)]
    return "".join(l if l.endswith("\n") else l + "\n\\ no newline\n" for l in lines)


def describe(a, b):
    """The differences between two runs' results, as text; empty when identical."""
    parts = []
    if a["status"] != b["status"]:
        parts.append("exit status: old %s, new %s\n" % (a["status"], b["status"]))
    for stream in ("stdout", "stderr"):
        if a[stream] != b[stream]:
            parts.append(text_diff(a[stream], b[stream], stream))
    fa, fb = a["files"], b["files"]
    for name in sorted(set(fa) | set(fb)):
        if name not in fb:
            parts.append("file %r: left by old only\n" % name)
        elif name not in fa:
            parts.append("file %r: left by new only\n" % name)
        elif fa[name] != fb[name]:
            (ta, ma, ca), (tb, mb, cb) = fa[name], fb[name]
            if (ta, ma) != (tb, mb):
                parts.append("file %r: old %s mode %o, new %s mode %o\n" % (name, ta, ma, tb, mb))
            if ca != cb:
                if b"\0" in ca + cb or len(ca) + len(cb) > 200000:
                    first = next((k for k in range(min(len(ca), len(cb))) if ca[k] != cb[k]),
                                 min(len(ca), len(cb)))
                    lo = max(0, first - 4)
                    parts.append("file %r: %d bytes old, %d new, first difference at byte %d\n"
                                 "  old from byte %d: %s\n  new from byte %d: %s\n"
                                 % (name, len(ca), len(cb), first, lo, ca[lo:lo + 12].hex(" "),
                                    lo, cb[lo:lo + 12].hex(" ")))
                else:
                    parts.append(text_diff(ca, cb, name))
    return "".join(parts)


def command_text(cmd):
    env = " ".join("%s=%s" % (k, shlex.quote(v)) for k, v in sorted(cmd["env"].items()))
    line = " ".join(shlex.quote(x) for x in [cmd["prog"]] + cmd["argv"])
    if env:
        line = env + " " + line
    if cmd["stdin"]:
        line += " < " + shlex.quote(cmd["stdin"])
    if cmd["stdout"]:
        line += " > " + cmd["stdout"]
    if cmd["merge"]:
        line += " 2>&1"
    return line


def init_worker(cases_dir, old, new, work_root):
    STATE.update(cases_dir=cases_dir, old=old, new=new)
    me = "w%d" % os.getpid()
    STATE["work"] = os.path.join(work_root, me, "case")
    STATE["home"] = os.path.join(work_root, me, "home")
    os.makedirs(STATE["home"], exist_ok=True)


def run_case(case):
    files = os.path.join(STATE["cases_dir"], case["id"], "files")
    reports = []
    for n, cmd in enumerate(case["commands"]):
        a = run_one(STATE["old"], cmd, files, STATE["work"], STATE["home"])
        b = run_one(STATE["new"], cmd, files, STATE["work"], STATE["home"])
        d = describe(a, b)
        if d:
            reports.append((n, command_text(cmd), d))
    return case["id"], case["kind"], len(case["commands"]), reports


def main():
    cases_dir, old, new, work_root = sys.argv[1:5]
    for build in (old, new):
        for prog in ("zeb", "unzeb"):
            if not os.access(os.path.join(build, prog), os.X_OK):
                sys.exit("compare.py: no program %s in %s" % (prog, build))
    with open(os.path.join(cases_dir, "cases.json")) as f:
        meta = json.load(f)
    cases = meta["cases"]
    jobs = int(os.environ.get("JOBS") or len(os.sched_getaffinity(0)))
    os.umask(0o022)
    started = time.monotonic()
    counts = {"kits": [0, 0, 0], "sysex": [0, 0, 0]}    # cases, runs, cases that differ
    differing = []
    with multiprocessing.Pool(jobs, init_worker, (cases_dir, old, new, work_root)) as pool:
        # Leaving the pool's block on TERM ends the workers before their files go.
        signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
        for cid, kind, ncmd, reports in pool.imap_unordered(run_case, cases, chunksize=8):
            c = counts[cid.split("/")[0]]
            c[0] += 1
            c[1] += ncmd
            if reports:
                c[2] += 1
                differing.append((cid, kind, reports))
    differing.sort()
    keep = os.environ.get("KEEP_FAILED")
    shown = {"kits": 0, "sysex": 0}
    for cid, kind, reports in differing:
        if keep:
            shutil.copytree(os.path.join(cases_dir, cid), os.path.join(keep, cid), symlinks=True,
                            dirs_exist_ok=True)
        what = cid.split("/")[0]
        shown[what] += 1
        if shown[what] > MAX_REPORTS:
            continue
        print("=== %s (%s): differs; its files: %s" % (cid, kind, os.path.join(keep or "DIR", cid, "files")))
        for n, line, d in reports:
            print("--- command %d: %s" % (n + 1, line))
            sys.stdout.write(d)
    for what, n in shown.items():
        if n > MAX_REPORTS:
            print("... and %d more %s cases that differ" % (n - MAX_REPORTS, what))
    if differing:
        print("Regenerate the cases: python3 bench/differential/gen.py --seed %s --kits %d "
              "--sysex %d --zeb OLD/zeb DIR" % (meta["seed"], meta["kits"], meta["sysex"]))
        if keep:
            print("The cases that differ are copied into %s." % keep)
    for what, (ncase, nrun, ndiff) in counts.items():
        if ncase == 0:
            continue
        per = "" if what == "kits" else " x %g commands" % (nrun / ncase)
        verdict = "identical" if ndiff == 0 else "%d differ" % ndiff
        print("%s: %d cases%s, %s" % (what, ncase, per, verdict))
    print("(%d runs of each build, %.0f s, %d workers)"
          % (sum(c[1] for c in counts.values()), time.monotonic() - started, jobs))
    sys.exit(1 if differing else 0)


if __name__ == "__main__":
    main()
