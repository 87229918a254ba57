"""Sysex files as other MIDI tools write them read back through unzeb: a file written by
mido, binary and plain text, holding two kit dumps among other MIDI messages; a hex dump in
lines of 16 bytes as MIDI monitors print what they receive; real-time bytes inside a dump.
Each kit unzeb writes converts with zeb to exactly the dump it came from.

Usage: unzeb_interop_test.py ZEB UNZEB EXAMPLES_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import mido

ZEB = UNZEB = EXAMPLES = None

# A card kit beside the example's internal one, so that both memories are named.
CARD_KIT = """name = "Card 5";
MIDI-channel = 3;
patchnum = 5;
use-card = 1;
volume = 77;
output = 1;
keys:
A-1  B7   C-2   -50  0    H;
C7   D16  G7     50  100  A;
"""
DUMP_SIZE = 462


def run(work, program, args):
    env = {"PATH": "/usr/bin:/bin", "zeb_dir": work + "/"}
    return subprocess.run([program] + args, cwd=work, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=60)


def as_sysex(dump):
    """The dump as mido's message, which holds the bytes between F0 and F7."""
    return mido.Message("sysex", data=dump[1:-1])


class UnzebInterop(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp()
        for name in os.listdir(EXAMPLES):
            shutil.copy(os.path.join(EXAMPLES, name), self.work)
        with open(os.path.join(self.work, "card.kit"), "w") as f:
            f.write(CARD_KIT)
        self.disco = self.convert("disco")
        self.card = self.convert("card")

    def tearDown(self):
        shutil.rmtree(self.work)

    def convert(self, kit):
        """The dump zeb makes of kit, which lies in the work directory."""
        out = kit + "-dump.bin"
        done = run(self.work, ZEB, ["kit", kit, out])
        self.assertEqual(done.returncode, 0, done.stdout)
        with open(os.path.join(self.work, out), "rb") as f:
            dump = f.read()
        self.assertEqual(len(dump), DUMP_SIZE)
        return dump

    def write(self, name, data):
        with open(os.path.join(self.work, name), "wb" if isinstance(data, bytes) else "w") as f:
            f.write(data)

    def assert_reads_back(self, kit_file, dump):
        """kit_file, written by unzeb, converts to exactly dump."""
        name = kit_file[:-len(".kit")]
        back = self.convert(name)
        self.assertEqual(back, dump, kit_file)

    def mido_file(self, plaintext):
        """The two dumps with another device's sysex message and a note-on between them,
        each written by mido (whose .syx writer leaves out all but sysex messages, so
        the note-on is written through its own message form)."""
        other = mido.Message("sysex", data=[0x41, 0x10, 0x42, 0x12, 0x00, 0x7F])
        note_on = mido.Message("note_on", channel=9, note=36, velocity=100)
        parts = []
        for i, messages in enumerate([[as_sysex(self.disco), other], [], [as_sysex(self.card)]]):
            path = os.path.join(self.work, "part%d.syx" % i)
            mido.write_syx_file(path, messages, plaintext=plaintext)
            with open(path, "r" if plaintext else "rb") as f:
                parts.append(f.read())
            os.remove(path)
        parts[1] = note_on.hex() + "\n" if plaintext else note_on.bin()
        joined = "".join(parts) if plaintext else b"".join(parts)
        other_at = DUMP_SIZE
        card_at = other_at + len(other.bin()) + len(note_on.bin())
        return joined, other_at, card_at

    def test_mido_files_decode_into_both_kits_and_list_both_dumps(self):
        for label, plaintext, realtime in [("binary", False, False), ("plain text", True, False),
                                           ("binary, real-time bytes in a dump", False, True)]:
            with self.subTest(label):
                data, other_at, card_at = self.mido_file(plaintext)
                if realtime:  # a clock and active sensing, as a running sequencer sends them
                    at = card_at + 100
                    data = (data[:at] + mido.Message("clock").bin() + data[at:at + 200]
                            + mido.Message("active_sensing").bin() + data[at + 200:])
                self.write("two.syx", data)
                listed = run(self.work, UNZEB, ["-t", "two.syx"])
                self.assertEqual(listed.returncode, 0, listed.stderr)
                self.assertEqual(listed.stdout.decode(),
                                 'two.syx: byte 0: internal patch 16, MIDI channel 10, "Disco 666", 24 keys, checksum ok\n'
                                 'two.syx: byte %d: card patch 5, MIDI channel 3, "Card 5", 2 keys, checksum ok\n'
                                 % card_at)
                out = "out-" + label.replace(" ", "-").replace(",", "")
                os.mkdir(os.path.join(self.work, out))
                done = run(self.work, UNZEB, ["two.syx", out + "/"])
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(done.stderr.decode(),
                                 "unzeb: warning: two.syx: byte %d: not a kit dump; skipped.\n" % other_at)
                self.assertEqual(sorted(os.listdir(os.path.join(self.work, out))),
                                 ["two-16.kit", "two-card05.kit"])
                self.assert_reads_back(out + "/two-16.kit", self.disco)
                self.assert_reads_back(out + "/two-card05.kit", self.card)

    def test_mido_reads_the_file_as_it_was_meant(self):
        # Guards the fixture: mido itself finds the three sysex messages in both forms.
        for plaintext in (False, True):
            data, _, _ = self.mido_file(plaintext)
            self.write("two.syx", data)
            messages = mido.read_syx_file(os.path.join(self.work, "two.syx"))
            self.assertEqual([len(m.bin()) for m in messages], [DUMP_SIZE, 8, DUMP_SIZE])

    def test_hex_dump_in_lines_of_16_bytes_decodes(self):
        lines = [" ".join("%02X" % b for b in self.disco[i:i + 16])
                 for i in range(0, DUMP_SIZE, 16)]
        self.write("received.txt", "\n".join(lines) + "\n")
        done = run(self.work, UNZEB, ["received.txt", "received.kit"])
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stderr, b"")
        self.assert_reads_back("received.kit", self.disco)


if __name__ == "__main__":
    ZEB, UNZEB = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    EXAMPLES = os.path.abspath(sys.argv[3])
    unittest.main(argv=sys.argv[:1], verbosity=2)
