"""Messages as data: the file zeb_messages names, for a table of runs.

Usage: messages_test.py ZEB UNZEB SOURCE_DIR

Each row runs zeb or unzeb in a fresh directory twice, without and with zeb_messages
(the log lies outside the directory). Both runs must print, write and exit alike; every
line of the log must match zeb-messages.schema.json; its message objects must be the
printed messages, in order; and the objects the row names must carry the places it gives.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import jsonschema

ZEB = UNZEB = SOURCE = None

OUTPATCH = "-7\n-3\n0\n+3\n7\nI1\nI2\nI3\n"
SINGLES = "Kick\nSnare\nHat\n"
HEADER = 'name = "T"; MIDI-channel = 1; patchnum = 2;\noutput = 1; singles = "drums";\nkeys:\n'


def sysex_dump():
    """A sound dump, made by the zeb under test from a two-key kit."""
    work = tempfile.mkdtemp()
    try:
        for name, text in {"k.kit": HEADER + "C1 1 C3 0 100 A;\nD1 2 C3 0 90 B;\n",
                           "output01.dat": OUTPATCH, "drums.dat": SINGLES}.items():
            with open(os.path.join(work, name), "w") as f:
                f.write(text)
        subprocess.run([ZEB, "kit", "k"], cwd=work, check=True, stdout=subprocess.DEVNULL)
        with open(os.path.join(work, "k.bin"), "rb") as f:
            return f.read()
    finally:
        shutil.rmtree(work)


def run(program, args, files, stdin=b"", log=None):
    """Runs program in a directory holding files: its output, status and the files left."""
    work = tempfile.mkdtemp()
    try:
        for name, data in files.items():
            with open(os.path.join(work, name), "wb") as f:
                f.write(data.encode() if isinstance(data, str) else data)
        env = {"PATH": "/usr/bin:/bin"}
        if log:
            env["zeb_messages"] = log
        p = subprocess.run([program] + args, cwd=work, env=env, input=stdin, capture_output=True)
        left = {}
        for name in sorted(os.listdir(work)):
            with open(os.path.join(work, name), "rb") as f:
                left[name] = f.read()
        return p.stdout, p.stderr, p.returncode, left
    finally:
        shutil.rmtree(work)


def strace_works():
    """Whether strace is here and may trace a child, for the tests that time a race by it."""
    if not shutil.which("strace"):
        return False
    return subprocess.run(["strace", "-qq", "-e", "trace=none", "true"], capture_output=True).returncode == 0


def closing(fds):
    """A preexec_fn that closes fds in the child: a run started with them closed."""
    def close():
        for fd in fds:
            os.close(fd)
    return close


def lines_of(path):
    """The log's lines as JSON objects, each of them checked to end with its line end."""
    with open(path, "rb") as f:
        data = f.read()
    assert data == b"" or data.endswith(b"\n"), data[-80:]
    return [json.loads(line) for line in data.decode("utf-8").splitlines()]


def printed_messages(program, out, err):
    leads = ("warning: ", "error: ", "fatal: ") if program == ZEB else ("unzeb: ",)
    text = out if program == ZEB else err
    return [line for line in text.decode("latin-1").split("\n") if line.startswith(leads)]


class MessagesAsData(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(os.path.join(SOURCE, "zeb-messages.schema.json")) as f:
            cls.validator = jsonschema.Draft202012Validator(json.load(f))
        cls.dump = sysex_dump()

    def logged(self, program, args, files, stdin=b""):
        """The log of a run, checked against the run without it, the schema and the printed lines."""
        plain = run(program, args, files, stdin)
        folder = tempfile.mkdtemp()
        try:
            log = os.path.join(folder, "messages.jsonl")
            again = run(program, args, files, stdin, log)
            with open(log, encoding="utf-8") as f:
                objects = [json.loads(line) for line in f]
        finally:
            shutil.rmtree(folder)
        self.assertEqual(again, plain, "the run with zeb_messages prints, writes and exits as without")
        for o in objects:
            self.assertEqual([e.message for e in self.validator.iter_errors(o)], [], o)
        messages, last = objects[:-1], objects[-1]
        self.assertEqual([m["kind"] for m in messages], ["message"] * len(messages))
        self.assertEqual(last["kind"], "run")
        self.assertEqual(last["status"], plain[2])
        texts = [m["text"].encode("utf-8").decode("latin-1") for m in messages]
        self.assertEqual(texts, printed_messages(program, plain[0], plain[1]))
        return messages, last

    def place_of(self, messages, text):
        """The place fields of the message whose text ends with text."""
        found = [m for m in messages if m["text"].endswith(text)]
        self.assertEqual(len(found), 1, text)
        return {k: v for k, v in found[0].items() if k in ("file", "role", "line", "column", "end_column", "byte", "field")}

    def test_each_kind_of_place(self):
        side = {"output01.dat": "-7\nbogus\n0\n+3\n7\nI1\nI2\nI3\n", "drums.dat": "Kick\nSn\0are\n"}
        kit = HEADER + '{ single = "Hat pedal"; }\nC1 "Cowbell" C3 0 100 A;\n{ single = 1;\n  channel = I6; }\nvolume = 3;\n'
        rows = [
            ("a word of a kit line", 'line 8: "V" is not a valid key.',
             {"file": "k.kit", "role": "kit", "line": 8, "column": 1, "end_column": 7}),
            ("an output-patch file line", "output01.dat line 2: expected stereo position or indi-out.",
             {"file": "output01.dat", "role": "output patch", "line": 2}),
            ("a singles file line", "singles file line 2: text after a NUL byte is ignored.",
             {"file": "drums.dat", "role": "singles", "line": 2}),
            ("a side file without a line", "expected 64 lines in singles file; found 2.",
             {"file": "drums.dat", "role": "singles"}),
            ("an unknown single of a braced record, with its quotes", 'unknown single name: "Hat pedal".',
             {"file": "k.kit", "role": "kit", "line": 4, "column": 12, "end_column": 23}),
            ("an unknown single of a field record", 'unknown single name: "Cowbell".',
             {"file": "k.kit", "role": "kit", "line": 5, "column": 4, "end_column": 13}),
            ("a destination on a record's later line", 'destination not in output patch: "I6".',
             {"file": "k.kit", "role": "kit", "line": 7, "column": 13, "end_column": 15}),
            ("what the failed value consumed", "line 8: malformed value.",
             {"file": "k.kit", "role": "kit", "line": 8, "column": 1, "end_column": 12}),
            ("a fatal", "line 8: unexpected end-of-file.", {"file": "k.kit", "role": "kit", "line": 8}),
        ]
        messages, last = self.logged(ZEB, ["kit", "k"], dict(side, **{"k.kit": kit}))
        for name, text, place in rows:
            with self.subTest(name):
                self.assertEqual(self.place_of(messages, text), place)
        self.assertEqual(last["read"], [{"file": "k.kit", "role": "kit"},
                                        {"file": "output01.dat", "role": "output patch"},
                                        {"file": "drums.dat", "role": "singles"}])
        self.assertEqual(last["written"], [])
        self.assertEqual(last["outputs"], {"A": "-7", "C": "+0", "D": "+3", "E": "+7", "F": "I1", "G": "I2", "H": "I3"})
        self.assertEqual(last["singles"], [{"number": 1, "name": "Kick"}, {"number": 2, "name": "Sn"}])

    def test_a_run_that_converts(self):
        kit = HEADER + "C1 2 C3 0 100 A;\n{ key = D1;\n  single = 3; }\n"
        messages, last = self.logged(ZEB, ["-n", "5", "kit", "k"], {"k.kit": kit, "output01.dat": OUTPATCH,
                                                                   "drums.dat": SINGLES})
        self.assertEqual(self.place_of(messages, "line 1: patchnum = 2 overrides -n 5."),
                         {"file": "k.kit", "role": "kit", "line": 1, "column": 42, "end_column": 43})
        self.assertEqual(last["status"], 0)
        self.assertEqual(last["written"], ["k.bin"])
        self.assertEqual(last["summary"], {"assigned": 2, "keys": 88})
        self.assertEqual(last["header"]["name"], {"line": 1, "column": 8, "end_line": 1, "end_column": 11})
        self.assertEqual(last["header"]["patchnum"], {"line": 1, "column": 42, "end_line": 1, "end_column": 43})
        def span(line, column, end_column, end_line=None):
            return {"line": line, "column": column, "end_line": end_line or line, "end_column": end_column}
        self.assertEqual(last["body"], span(3, 1, 6))
        self.assertEqual(last["keys"], {
            "36": {"note": "C1", "form": "fields", **span(4, 1, 17), "carried_from": {},
                   "fields": {"key": span(4, 1, 3), "single": span(4, 4, 5), "pitch": span(4, 6, 8),
                              "tune": span(4, 9, 10), "level": span(4, 11, 14), "channel": span(4, 15, 16)}},
            "38": {"note": "D1", "form": "braced", **span(5, 1, 16, 6), "fields": {"key": span(5, 9, 11), "single": span(6, 12, 13)},
                   "carried_from": {"pitch": 4, "tune": 4, "level": 4, "channel": 4}}})

    def test_values_statements_and_records_carry_their_columns(self):
        """A message about a value, a statement or a record marks it on its line; one about
        a whole line, or about what runs over lines, gives the line alone."""
        kit = ('name = "T"; MIDI-channel = 1; patchnum = 2;\noutput = 1; volume = 900;\nwhat = 3;\n'
               'volume 5;\nkeys:\n{ pitch = 1; }\nC1 1 C3 0 100 A;\n{ single = 1; pitch = 200; }\n'
               'D1 . . . . . \nE1 "Kick" C3 0 100 A;\nF1 1 C3 0 100 108;\n{ single = 2;\n  key = F1; }\n'
               '{ key = G1; single = 1; transpose = 2; }\nA1 B17 C3 0 100 A;\n')
        rows = [
            ("a number out of range", "line 2: value out of range (0 to 100).", (2, 22, 25)),
            ("an unknown identifier", "line 3: unknown identifier.", (3, 1, 5)),
            ("a statement without its =", 'line 4: missing "=".', (4, 1, 8)),
            ("a record without a single", "line 6: key has no single.", (6, 1, 15)),
            ("a pitch out of range", "line 8: value out of range (0 to 115).", (8, 23, 26)),
            ("a semicolon missing where the record runs over lines", "line 10: missing semicolon.",
             (10, None, None)),
            ("a channel beyond H", "line 11: value out of range (0 to 7).", (11, 15, 18)),
            ("a record again for a key, over two lines",
             "line 13: key F1 was assigned on line 11; this record replaces it.", (13, None, None)),
            ("a header name in a record", "line 14: unexpected name on left-hand side.", (14, 25, 34)),
            ("a bank single out of range", "line 15: value out of range (1 to 16).", (15, 4, 7)),
        ]
        files = {"k.kit": kit, "output01.dat": OUTPATCH, "drums.dat": SINGLES}
        messages, _ = self.logged(ZEB, ["kit", "k"], files)
        for name, text, (line, column, end) in rows:
            with self.subTest(name):
                place = self.place_of(messages, text)
                self.assertEqual((place.get("line"), place.get("column"), place.get("end_column")), (line, column, end))

    def test_no_side_files_and_no_place(self):
        messages, last = self.logged(ZEB, ["kit", "k"], {"k.kit": "keys:\n"})
        self.assertEqual(self.place_of(messages, "kit needs a name."), {"file": "k.kit", "role": "kit"})
        self.assertEqual(last["read"], [{"file": "k.kit", "role": "kit"}])
        self.assertEqual(last["body"], {"line": 1, "column": 1, "end_line": 1, "end_column": 6})
        _, last = self.logged(ZEB, ["kit", "k"], {"k.kit": "\nvolume = 90;\tkeys:C1"})
        self.assertEqual(last["body"], {"line": 2, "column": 14, "end_line": 2, "end_column": 19})
        messages, last = self.logged(ZEB, ["-c", "17", "kit", "k"], {})
        self.assertEqual(self.place_of(messages, "MIDI channel 17 is not between 1 and 16."), {})
        self.assertEqual(last["read"], [])

    def test_too_many_errors_is_about_no_one(self):
        messages, _ = self.logged(ZEB, ["kit", "k"], {"k.kit": "x;\n" * 11})
        self.assertEqual(self.place_of(messages, "fatal: too many errors."), {})

    def test_a_dump_byte_and_field(self):
        bad = bytearray(self.dump)
        bad[20 + 15 * 5 + 2] = 101  # key 36's level
        messages, last = self.logged(UNZEB, ["-t", "bad.syx"], {"bad.syx": bytes(bad)})
        self.assertEqual(self.place_of(messages, "101 is not between 0 and 100."),
                         {"file": "bad.syx", "role": "sysex", "byte": 97, "field": "key 36, level"})
        self.assertEqual(last["read"], [{"file": "bad.syx", "role": "sysex"}])

    def test_standard_input_and_kit_files_written(self):
        messages, last = self.logged(UNZEB, ["-s", "drums", "-"], {"drums.dat": SINGLES}, stdin=self.dump)
        self.assertEqual(self.place_of(messages, "expected 64 lines in singles file; found 3."),
                         {"file": "drums.dat", "role": "singles"})
        self.assertEqual(last["read"], [{"file": "drums.dat", "role": "singles"},
                                        {"file": "standard input", "role": "sysex"}])
        _, last = self.logged(UNZEB, ["k.syx"], {"k.syx": self.dump})
        self.assertEqual(last["written"], ["k.kit"])

    def test_a_log_that_cannot_be_written_changes_nothing(self):
        for name, log in [("a directory", "/"), ("a folder that does not exist", "/nonexistent/m.jsonl"),
                          ("standard output", "/dev/stdout"), ("standard error", "/dev/stderr")]:
            with self.subTest(name):
                files = {"k.kit": HEADER + "{ single = 9; }\n", "output01.dat": OUTPATCH, "drums.dat": SINGLES}
                self.assertEqual(run(ZEB, ["kit", "k"], files, log=log), run(ZEB, ["kit", "k"], files))

    def test_a_name_the_run_uses_is_never_the_log(self):
        """The log named, by mistake, as a file of the run's own: the run is as without it."""
        kit = HEADER + "{ single = 9; }\n"
        sides = {"output01.dat": OUTPATCH, "drums.dat": SINGLES}
        rows = [
            ("the kit file", "k.kit", ["kit", "k"], dict(sides, **{"k.kit": kit}), None),
            ("an empty kit file", "k.kit", ["kit", "k"], dict(sides, **{"k.kit": ""}), None),
            ("the dump to be written", "k.bin", ["kit", "k"], dict(sides, **{"k.kit": kit}), None),
            ("an empty singles file", "drums.dat", ["kit", "k"], {"k.kit": kit, "output01.dat": OUTPATCH,
                                                                  "drums.dat": ""}, None),
            ("a link to a kit file that is not there", "l", ["kit", "k"], sides, "link"),
            ("a pipe that nobody reads", "f", ["kit", "k"], dict(sides, **{"k.kit": kit}), "fifo"),
            ("standard input", "/dev/stdin", ["-t", "-"], {}, None),
            ("unzeb's kit file to be written", "k.kit", ["k.syx"], {"k.syx": self.dump}, None),
        ]
        for name, log, args, files, special in rows:
            with self.subTest(name):
                program = UNZEB if args[0] in ("-t", "k.syx") else ZEB
                results = []
                for env_log in (None, log):
                    work = tempfile.mkdtemp()
                    try:
                        for f, data in files.items():
                            with open(os.path.join(work, f), "wb") as out:
                                out.write(data.encode() if isinstance(data, str) else data)
                        if special == "link":
                            os.symlink("k.kit", os.path.join(work, "l"))
                        if special == "fifo":
                            os.mkfifo(os.path.join(work, "f"))
                        env = {"PATH": "/usr/bin:/bin"}
                        if env_log:
                            env["zeb_messages"] = env_log
                        p = subprocess.run([program] + args, cwd=work, env=env, input=self.dump,
                                           capture_output=True, timeout=20)
                        left = {}
                        for f in sorted(os.listdir(work)):
                            path = os.path.join(work, f)
                            if os.path.islink(path):
                                left[f] = "-> " + os.readlink(path)
                            elif os.path.isfile(path):
                                with open(path, "rb") as got:
                                    left[f] = got.read()
                            else:
                                left[f] = "other"
                        results.append((p.stdout, p.stderr, p.returncode, left))
                    finally:
                        shutil.rmtree(work)
                self.assertEqual(results[1], results[0])

    def test_a_file_that_holds_no_log_is_kept(self):
        """The kit file named as the log, by mistake: it is read as it is and not replaced."""
        files = {"k.kit": HEADER, "output01.dat": OUTPATCH, "drums.dat": SINGLES}
        work = tempfile.mkdtemp()
        try:
            for name, text in files.items():
                with open(os.path.join(work, name), "w") as f:
                    f.write(text)
            env = {"PATH": "/usr/bin:/bin", "zeb_messages": "k.kit"}
            p = subprocess.run([ZEB, "kit", "k"], cwd=work, env=env, capture_output=True)
            self.assertEqual(p.returncode, 0)
            with open(os.path.join(work, "k.kit")) as f:
                self.assertEqual(f.read(), HEADER)
        finally:
            shutil.rmtree(work)


    def test_a_name_that_is_no_utf8_comes_with_its_bytes(self):
        """caf\\xE9 and caf\u00e9 read alike as JSON strings; where a name is not UTF-8 its
        bytes stand beside it, in a message's file and in the run's read and written."""
        kit = HEADER + "C1 1 C3 0 100 A;\n"
        for name, stem, utf8 in [("Latin-1", b"caf\xe9", False), ("UTF-8", "caf\u00e9".encode(), True)]:
            with self.subTest(name):
                kit_name = os.fsdecode(stem + b".kit")
                files = {kit_name: kit, "output01.dat": OUTPATCH, "drums.dat": SINGLES}
                messages, last = self.logged(ZEB, ["-n", "5", "kit", os.fsdecode(stem)], files)
                place = [m for m in messages if m["text"].endswith("overrides -n 5.")][0]
                self.assertEqual(place["file"], "caf\u00e9.kit")
                self.assertEqual(last["read"][0]["file"], "caf\u00e9.kit")
                self.assertEqual(last["written"], ["caf\u00e9.bin"])
                if not utf8:
                    self.assertEqual(place["file_bytes"], list(stem + b".kit"))
                    self.assertEqual(last["read"][0]["file_bytes"], list(stem + b".kit"))
                    self.assertEqual(last["written_bytes"], [list(stem + b".bin")])
                else:
                    self.assertNotIn("file_bytes", place)
                    self.assertNotIn("file_bytes", last["read"][0])
                    self.assertNotIn("written_bytes", last)
                self.assertNotIn("file_bytes", last["read"][1])

    def test_closed_standard_streams_keep_the_log_whole(self):
        """A stream closed when the run starts: the run fails to write there as without the
        log, and no file the run opens, the log's included, takes its place."""
        bad = bytearray(self.dump)
        bad[20 + 15 * 5 + 2] = 101
        kit = HEADER + "C1 1 C3 0 100 A;\nC1 2 C3 0 100 A;\n"
        files = {"k.kit": kit, "output01.dat": OUTPATCH, "drums.dat": SINGLES, "bad.syx": bytes(bad)}
        rows = [
            ("zeb's standard output", ZEB, ["kit", "k"], [1], 1),
            ("zeb's standard output and error", ZEB, ["kit", "k"], [1, 2], 1),
            ("unzeb's standard output", UNZEB, ["-t", "bad.syx"], [1], 1),
            ("unzeb's standard error", UNZEB, ["-t", "bad.syx"], [2], 1),
            ("zeb's standard input", ZEB, ["kit", "k"], [0], 0),
        ]
        for name, program, args, closed, status in rows:
            with self.subTest(name):
                results = []
                folder = tempfile.mkdtemp()
                try:
                    log = os.path.join(folder, "m.jsonl")
                    for env_log in (None, log):
                        work = tempfile.mkdtemp()
                        try:
                            for f, data in files.items():
                                with open(os.path.join(work, f), "wb") as out:
                                    out.write(data.encode() if isinstance(data, str) else data)
                            env = {"PATH": "/usr/bin:/bin", **({"zeb_messages": env_log} if env_log else {})}
                            p = subprocess.run([program] + args, cwd=work, env=env, capture_output=True,
                                               preexec_fn=closing(closed), timeout=20)
                            left = {}
                            for f in sorted(os.listdir(work)):
                                with open(os.path.join(work, f), "rb") as got:
                                    left[f] = got.read()
                            results.append((p.stdout if 1 not in closed else b"",
                                            p.stderr if 2 not in closed else b"", p.returncode, left))
                        finally:
                            shutil.rmtree(work)
                    objects = lines_of(log)
                finally:
                    shutil.rmtree(folder)
                self.assertEqual(results[1], results[0])
                self.assertEqual(results[0][2], status)
                for o in objects:
                    self.assertEqual([e.message for e in self.validator.iter_errors(o)], [], o)
                self.assertEqual(objects[-1]["kind"], "run")
                self.assertEqual(objects[-1]["status"], status)

    def test_a_link_swapped_in_after_the_check_is_not_followed(self):
        """The log's name holds a log when it is looked at, and a link to another file by the
        time it is opened: that file keeps its bytes. strace holds each open of the name for
        a second, and the link is put in place as soon as the first has returned."""
        if not strace_works():
            self.skipTest("strace is missing or may not trace here, so the race cannot be timed")
        work = tempfile.mkdtemp()
        try:
            for name, text in {"k.kit": HEADER + "C1 1 C3 0 100 A;\n", "output01.dat": OUTPATCH,
                               "drums.dat": SINGLES, "precious.txt": "keep me\n",
                               "m.jsonl": '{"kind": "run"}\n'}.items():
                with open(os.path.join(work, name), "w") as f:
                    f.write(text)
            log = os.path.join(work, "m.jsonl")
            env = {"PATH": "/usr/bin:/bin", "zeb_messages": log, "ASAN_OPTIONS": "detect_leaks=0"}
            p = subprocess.Popen(["strace", "-qq", "-P", log, "-e", "trace=open,openat",
                                  "-e", "inject=open,openat:delay_enter=1000000", ZEB, "kit", "k"],
                                 cwd=work, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            swapped = False
            for line in p.stderr:
                if not swapped and b"m.jsonl" in line and b") = " in line:
                    os.symlink("precious.txt", os.path.join(work, "new-link"))
                    os.rename(os.path.join(work, "new-link"), log)
                    swapped = True
            p.stderr.close()
            self.assertEqual(p.wait(timeout=30), 0)
            self.assertTrue(swapped, "the run opened the log's name")
            with open(os.path.join(work, "precious.txt")) as f:
                self.assertEqual(f.read(), "keep me\n")
            self.assertEqual(os.readlink(log), "precious.txt")
        finally:
            shutil.rmtree(work)

    def test_a_log_is_never_made_in_dev(self):
        """A new log whose folder the kernel finds to be /dev is not made, however the name
        reaches it; /dev/shm holds files, and a log is made there."""
        stem = "zeb-messages-test-%d.jsonl" % os.getpid()
        files = {"k.kit": HEADER + "{ single = 9; }\n", "output01.dat": OUTPATCH, "drums.dat": SINGLES}
        folder = tempfile.mkdtemp()
        try:
            os.symlink("/dev", os.path.join(folder, "devices"))
            rows = [("/dev itself", "/dev/" + stem), ("two slashes", "//dev/" + stem),
                    ("a way through /dev/shm", "/dev/shm/../" + stem),
                    ("a link to /dev", os.path.join(folder, "devices", stem))]
            for name, log in rows:
                with self.subTest(name):
                    try:
                        self.assertEqual(run(ZEB, ["kit", "k"], files, log=log), run(ZEB, ["kit", "k"], files))
                        self.assertFalse(os.path.lexists("/dev/" + stem))
                    finally:
                        if os.path.lexists("/dev/" + stem):
                            os.unlink("/dev/" + stem)
            if os.path.isdir("/dev/shm") and os.access("/dev/shm", os.W_OK):
                try:
                    run(ZEB, ["kit", "k"], files, log="/dev/shm/" + stem)
                    self.assertEqual(lines_of("/dev/shm/" + stem)[-1]["kind"], "run")
                finally:
                    if os.path.lexists("/dev/shm/" + stem):
                        os.unlink("/dev/shm/" + stem)
        finally:
            shutil.rmtree(folder)

    def test_a_full_disk_ends_the_log_on_a_whole_line(self):
        """A log that no longer fits ends on its last whole line, without the run object, and
        the run says so on standard error; its output and status are as without the log. A
        log left empty so is replaced by the next run."""
        if os.geteuid() != 0:
            self.skipTest("only root may mount the small file system that fills up")
        kit = HEADER + "C1 1 C3 0 100 A;\n" * 120  # a warning for each record after the first
        files = {"k.kit": kit, "output01.dat": OUTPATCH, "drums.dat": SINGLES}
        folder = tempfile.mkdtemp()
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=8k", "tmpfs", folder]).returncode != 0:
            os.rmdir(folder)
            self.skipTest("no small file system could be mounted here")
        try:
            log = os.path.join(folder, "m.jsonl")
            note = ('zeb: can\'t write to message log "%s"; it ends at its last whole line.\n' % log).encode()
            plain = run(ZEB, ["kit", "k"], files)
            rows = [("the log fills the disk", 0), ("the disk is full before the log begins", None)]
            for name, filler in rows:
                with self.subTest(name):
                    if filler is None:
                        os.unlink(log)
                        with open(os.path.join(folder, "filler"), "wb", buffering=0) as f:
                            try:
                                while f.write(b"." * 512):
                                    pass
                            except OSError:
                                pass
                    out, err, status, left = run(ZEB, ["kit", "k"], files, log=log)
                    objects = lines_of(log)
                    self.assertEqual([o["kind"] for o in objects], ["message"] * len(objects))
                    self.assertEqual(len(objects) > 0, filler is not None)
                    self.assertEqual((out, status, left), (plain[0], plain[2], plain[3]))
                    self.assertEqual(err, plain[1] + note)
            os.unlink(os.path.join(folder, "filler"))
            self.assertEqual(os.path.getsize(log), 0)
            run(ZEB, ["kit", "k"], {"k.kit": HEADER, "output01.dat": OUTPATCH, "drums.dat": SINGLES}, log=log)
            self.assertEqual([o["kind"] for o in lines_of(log)][-1:], ["run"])
        finally:
            subprocess.run(["umount", folder])
            os.rmdir(folder)


if __name__ == "__main__":
    ZEB, UNZEB, SOURCE = (os.path.abspath(a) for a in sys.argv[1:4])
    unittest.main(argv=sys.argv[:1] + sys.argv[4:])
