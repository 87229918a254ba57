"""unzeb -j: for a table of sysex files, the document parses as strict JSON, matches the
schema of the repository, holds for every dump what unzeb -t lists and what unzeb's kit
files hold for the same dumps, and comes with the messages and exit status of -t.

Usage: unzeb_json_test.py ZEB UNZEB EXAMPLES_DIR SCHEMA
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import jsonschema

ZEB = UNZEB = EXAMPLES = SCHEMA = None

CARD_KIT = """name = "Card \\5";
MIDI-channel = 3;
patchnum = 5;
use-card = 1;
volume = 77;
output = 1;
keys:
A-1  B7   C-2   -50  0    H;
C7   D16  G7     50  100  A;
"""
EMPTY_KIT = 'name = "Empty"; MIDI-channel = 16; patchnum = 1; output = 16;\nkeys:\n'
CHECKSUM_AT = 460
NOTES = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]


def run(work, program, args, stdin=None):
    env = {"PATH": "/usr/bin:/bin", "zeb_dir": work + "/"}
    data = b""
    if stdin:
        with open(os.path.join(work, stdin), "rb") as f:
            data = f.read()
    return subprocess.run([program] + args, cwd=work, env=env, input=data, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=60)


def note_number(note):
    """C3 is 60: the kit file's note names, read independently of the programs."""
    m = re.fullmatch(r"([A-G]#?)(-?\d+)", note)
    return 12 * (int(m.group(2)) + 2) + NOTES.index(m.group(1))


def bank_of(number):
    return "ABCD"[(number - 1) // 16] + str((number - 1) % 16 + 1)


def parse_kit(text):
    """The header settings and the field records of a kit file that unzeb wrote."""
    header, records, body = {}, [], False
    for line in text.splitlines():
        code = line.split("//")[0].strip() if not line.startswith("name =") else line
        if code == "keys:":
            body = True
        elif body and code:
            records.append(re.findall(r'"[^"]*"|[^\s;]+', code))
        elif not body and "=" in code:
            ident, value = code.split("=", 1)
            value = value.strip()
            header[ident.strip()] = value[1:value.rindex('"')] if value.startswith('"') else value.split(";")[0]
    return header, records


class UnzebJson(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(SCHEMA) as f:
            cls.validator = jsonschema.Draft202012Validator(json.load(f))

    def setUp(self):
        self.work = tempfile.mkdtemp()
        for name in os.listdir(EXAMPLES):
            shutil.copy(os.path.join(EXAMPLES, name), self.work)
        self.disco = self.convert("disco", None)
        self.card = self.convert("card", CARD_KIT)
        self.empty = self.convert("empty", EMPTY_KIT)

    def tearDown(self):
        shutil.rmtree(self.work)

    def convert(self, name, text):
        if text is not None:
            self.write(name + ".kit", text.encode())
        done = run(self.work, ZEB, ["kit", name, name + "-dump.bin"])
        self.assertEqual(done.returncode, 0, done.stdout)
        with open(os.path.join(self.work, name + "-dump.bin"), "rb") as f:
            return f.read()

    def write(self, name, data):
        with open(os.path.join(self.work.encode(), name if isinstance(name, bytes) else name.encode()), "wb") as f:
            f.write(data)

    def document(self, args, stdin=None):
        """The -j document of args, parsed strictly and checked against the schema."""
        done = run(self.work, UNZEB, ["-j"] + args, stdin)
        text = done.stdout.decode("utf-8")  # fails on bytes that are not UTF-8

        def no_constant(name):
            raise ValueError("not JSON: " + name)

        doc = json.loads(text, parse_constant=no_constant)
        errors = [e.message for e in self.validator.iter_errors(doc)]
        self.assertEqual(errors, [], text)
        return doc, done

    def kit_files(self, data, singles):
        """The kit files unzeb writes for the dumps of data, by dump offset, in its kit-file form."""
        shutil.rmtree(os.path.join(self.work, "out"), ignore_errors=True)
        os.mkdir(os.path.join(self.work, "out"))
        self.write("plain.syx", data)
        done = run(self.work, UNZEB, (["-s", singles] if singles else []) + ["plain.syx", "out/"])
        self.assertEqual(done.returncode, 0, done.stderr)
        kits = {}
        for name in os.listdir(os.path.join(self.work, "out")):
            with open(os.path.join(self.work, "out", name)) as f:
                text = f.read()
            offset = int(re.match(r"// Kit read back from plain\.syx, byte (\d+):", text).group(1))
            kits[offset] = parse_kit(text)
        return kits

    def assert_as_kit_file(self, obj, kit):
        header, records = kit
        self.assertEqual(obj["name"], header["name"])
        self.assertEqual(obj["MIDI-channel"], int(header["MIDI-channel"]))
        self.assertEqual(obj["patchnum"], int(header["patchnum"]))
        self.assertEqual(obj["memory"], "card" if header.get("use-card") == "1" else "internal")
        self.assertEqual(obj["volume"], int(header["volume"]))
        self.assertEqual(obj["output"], int(header["output"]))
        self.assertEqual(len(obj["keys"]), len(records))
        for key, (knote, single, pitch, tune, level, channel) in zip(obj["keys"], records):
            self.assertEqual(key["key"], {"note": knote, "number": note_number(knote)})
            self.assertEqual(key["pitch"], {"note": pitch, "number": note_number(pitch)})
            self.assertEqual(key["single"]["bank"], bank_of(key["single"]["number"]))
            if single.startswith('"'):
                self.assertEqual(key["single"].get("name"), single[1:-1])
            else:
                self.assertEqual(key["single"]["bank"], single)
            self.assertEqual((key["tune"], key["level"], key["channel"]), (int(tune), int(level), channel))

    def test_documents_match_the_schema_the_listing_and_the_kit_files(self):
        bad = bytearray(self.disco)
        bad[CHECKSUM_AT] ^= 1
        hexed = "\n".join(" ".join("%02X" % b for b in self.card[i:i + 16]) for i in range(0, 462, 16)) + "\n"
        with_clock = self.disco[:100] + b"\xF8\xFE" + self.disco[100:]
        rows = [
            ("one dump", [("disco.syx", self.disco)], []),
            ("one dump, singles by name", [("disco.syx", self.disco)], ["-s", "drums"]),
            ("a bank with foreign messages", [("bank.syx", b"\x90\x24\x40" + self.disco + b"\xF0\x41\x10\xF7"
                                              + self.card + self.empty)], []),
            ("hex text", [("card.txt", hexed.encode())], []),
            ("real-time bytes inside", [("clock.syx", with_clock)], []),
            ("an unsound dump among sound ones", [("mixed.syx", self.card + bytes(bad) + self.empty)], []),
            ("files that cannot be read", [("empty.syx", b""), ("hex.txt", b"F0 4")], []),
            ("several files", [("a.syx", self.disco), ("b.syx", self.card)], ["-s", "drums"]),
            ("hostile names", [(b"tab\there\x01\x1b[31m.syx", self.card), (b"latin\xe9\xff.syx", self.empty),
                               ("quote\"back\\caf\u00e9.syx".encode(), self.disco)], []),
        ]
        for what, files, flags in rows:
            with self.subTest(what):
                names = [n if isinstance(n, bytes) else n.encode() for n, _ in files]
                for name, data in zip(names, (d for _, d in files)):
                    self.write(name, data)
                args = [os.fsdecode(n) for n in names]
                doc, done = self.document(flags + args)
                listed = run(self.work, UNZEB, ["-t"] + args)
                self.assertEqual(done.returncode, listed.returncode)
                self.assertEqual(done.stderr, listed.stderr)
                self.assert_lists_as_t(doc, names, listed.stdout)
                for name, data in zip(names, (d for _, d in files)):
                    objs = [o for o in doc if o["file"] == self.json_name(name)]
                    if objs and all(o["sound"] for o in objs):
                        kits = self.kit_files(data, flags[1] if flags else None)
                        self.assertEqual(sorted(kits), [o["byte"] for o in objs])
                        for o in objs:
                            self.assert_as_kit_file(o, kits[o["byte"]])

    def assert_lists_as_t(self, doc, names, listing):
        """Each object stands for the line -t prints of its dump, in the same order."""
        lines = listing.split(b"\n")[:-1]
        self.assertEqual(len(doc), len(lines))
        # -t shows a name's control bytes as \xHH; JSON keeps the name whole.
        listed = [re.sub(rb"[\x00-\x1f\x7f]", lambda m: b"\\x%02X" % m.group()[0], n) for n in names]
        for obj, line in zip(doc, lines):
            shown, _, rest = line.rpartition(b": byte ")
            self.assertIn(shown, listed)
            self.assertEqual(obj["file"], self.json_name(names[listed.index(shown)]))
            offset, _, what = rest.partition(b": ")
            self.assertEqual(obj["byte"], int(offset))
            if what == b"bad kit dump":
                kept = {k: obj[k] for k in ("file_bytes",) if k in obj}
                self.assertEqual(obj, {"file": obj["file"], **kept, "byte": obj["byte"], "sound": False})
                continue
            self.assertTrue(obj["sound"])
            keys = len(obj["keys"])
            self.assertEqual(what.decode(), '%s patch %d, MIDI channel %d, "%s", %d %s, checksum ok' % (
                obj["memory"], obj["patchnum"], obj["MIDI-channel"], obj["name"], keys,
                "key" if keys == 1 else "keys"))

    @staticmethod
    def json_name(raw):
        """A file name as -j gives it: valid UTF-8 as it is, any other byte as the Latin-1
        character of its value."""
        out, n = "", 0
        while n < len(raw):
            for size in (4, 3, 2, 1):
                try:
                    out += raw[n:n + size].decode("utf-8")
                    n += size
                    break
                except UnicodeDecodeError:
                    continue
            else:
                out += chr(raw[n])
                n += 1
        return out

    def test_hostile_names_are_kept_whole(self):
        cases = [
            (b"tab\there\x01\x7f.syx", "tab\there\x01\x7f.syx"),
            (b"latin\xe9\xff.syx", "latin\u00e9\u00ff.syx"),
            ("latin\u00e9\u00ff.syx".encode(), "latin\u00e9\u00ff.syx"),
            ("caf\u00e9 \U0001F941.syx".encode(), "caf\u00e9 \U0001F941.syx"),
            (b"surrogate\xed\xa0\x80.syx", "surrogate\u00ed\u00a0\u0080.syx"),
            (b"overlong\xc0\xaf.syx", "overlong\u00c0\u00af.syx"),
            (b"cut\xe2\x82.syx", "cut\u00e2\u0082.syx"),
            (b'quote"and\\back.syx', 'quote"and\\back.syx'),
        ]
        for raw, name in cases:
            with self.subTest(name):
                self.write(raw, self.card)
                doc, done = self.document([os.fsdecode(raw)])
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual([o["file"] for o in doc], [name])
                self.assertEqual(self.json_name(raw), name)
                # A name that is not UTF-8 keeps its bytes beside: latin\xe9 and latin\u00e9 differ there.
                try:
                    raw.decode("utf-8")
                    self.assertNotIn("file_bytes", doc[0])
                except UnicodeDecodeError:
                    self.assertEqual(doc[0]["file_bytes"], list(raw))

    def test_standard_input_is_named_as_the_command_line_names_it(self):
        self.write("in.syx", self.disco)
        doc, done = self.document(["-"], stdin="in.syx")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual([(o["file"], o["byte"], o["name"]) for o in doc], [("-", 0, "Disco 666")])

    def test_an_empty_kit_has_no_keys_and_no_file_gives_an_empty_array(self):
        self.write("empty.syx", self.empty)
        doc, done = self.document(["empty.syx"])
        self.assertEqual(done.returncode, 0)
        self.assertEqual(doc, [{"file": "empty.syx", "byte": 0, "sound": True, "memory": "internal",
                                "patchnum": 1, "MIDI-channel": 16, "name": "Empty", "volume": 100,
                                "output": 16, "keys": []}])
        doc, done = self.document(["none.syx"])
        self.assertEqual((doc, done.returncode), ([], 1))
        self.assertEqual(done.stderr, b"unzeb: none.syx: can't open the sysex file: No such file or directory.\n")


if __name__ == "__main__":
    ZEB, UNZEB = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    EXAMPLES, SCHEMA = os.path.abspath(sys.argv[3]), os.path.abspath(sys.argv[4])
    unittest.main(argv=sys.argv[:1], verbosity=2)
