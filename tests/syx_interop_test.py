"""A dump made by zeb reads back, through an independent sysex reader, as exactly one
System Exclusive message that carries the dump's data bytes; and zeb_sysex=syx gives the
file the extension that sysex tools expect.

Usage: syx_interop_test.py ZEB EXAMPLES_DIR
"""
import os
import subprocess
import sys
import tempfile
import unittest

import mido

ZEB = EXAMPLES = None
TAGLINE = "zeb 0.2: kit files to XD-5 sysex dumps.\n"

# Every header byte and key byte at the top of its range: a byte of 0x80 or more inside the
# message would end it early for any reader.
LIMITS_KIT = """name = "~~~~~~~~~~";
MIDI-channel = 16;
patchnum = 16;
use-card = 1;
volume = 100;
output = 16;
keys:
{ key = 108; single = 64; pitch = 115; tune = 50; level = 100; channel = H; }
{ key = 21; }
"""
LIMITS_OUTPATCH = "-7\n-3\n0\n+3\n7\nI1\nI2\nI3\n"


def run_zeb(work, args, sysex_ext):
    env = {"PATH": "/usr/bin:/bin", "zeb_sysex": sysex_ext}
    return subprocess.run([ZEB] + args, cwd=work, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=60)


def example_files():
    files = {}
    for name in os.listdir(EXAMPLES):
        with open(os.path.join(EXAMPLES, name), "rb") as f:
            files[name] = f.read()
    return files


class SyxInterop(unittest.TestCase):
    def convert(self, files, kit):
        """Converts kit (a name without extension) with zeb_sysex=syx; returns the dump."""
        with tempfile.TemporaryDirectory() as work:
            for name, data in files.items():
                with open(os.path.join(work, name), "wb") as f:
                    f.write(data)
            run = run_zeb(work, ["kit", kit], "syx")
            self.assertEqual(run.returncode, 0, run.stdout)
            self.assertTrue(run.stdout.decode().endswith(TAGLINE), run.stdout)
            dump_path = os.path.join(work, kit + ".syx")
            self.assertFalse(os.path.exists(os.path.join(work, kit + ".bin")))
            with open(dump_path, "rb") as f:
                dump = f.read()
            return dump, mido.read_syx_file(dump_path)

    def test_reader_sees_one_message_with_the_dumps_data(self):
        cases = [("every shipped example kit", example_files(), None),
                 ("every byte at its limit",
                  {"limits.kit": LIMITS_KIT.encode(), "output16.dat": LIMITS_OUTPATCH.encode()},
                  "limits")]
        for label, files, only in cases:
            kits = [only] if only else sorted(n[:-4] for n in files if n.endswith(".kit"))
            self.assertTrue(kits, label)
            for kit in kits:
                with self.subTest(case=label, kit=kit):
                    dump, messages = self.convert(files, kit)
                    self.assertEqual(len(dump), 462)
                    self.assertEqual((dump[0], dump[-1]), (0xF0, 0xF7))
                    self.assertEqual(len(messages), 1)
                    self.assertEqual(messages[0].type, "sysex")
                    self.assertEqual(bytes(messages[0].data), dump[1:461])

    def test_limits_kit_fills_its_bytes_as_expected(self):
        # Guards the fixture itself: it must really reach the top of each range.
        dump, _ = self.convert({"limits.kit": LIMITS_KIT.encode(),
                                "output16.dat": LIMITS_OUTPATCH.encode()}, "limits")
        self.assertEqual(dump[2], 15)         # MIDI channel 16
        self.assertEqual(dump[6], 2)          # external card
        self.assertEqual(dump[7], 16 + 63)    # patch 16
        self.assertEqual(dump[8:18], b"~" * 10)
        self.assertEqual(dump[18:20], bytes([100, 15]))
        self.assertEqual(dump[20 + 5 * 87:20 + 5 * 88], bytes([63, 7, 100, 115, 100]))
        self.assertEqual(dump[20:25], bytes([63, 7, 100, 115, 100]))

    def test_sysex_extension_names_the_output_file(self):
        kit = {"k.kit": LIMITS_KIT.encode(), "output16.dat": LIMITS_OUTPATCH.encode()}
        cases = [("syx", ["kit", "k"], "k.syx"),
                 (".syx", ["kit", "k"], "k.syx"),
                 ("syx", ["kit", "k.kit"], "k.syx"),
                 ("syx", ["kit", "k", "out"], "out.syx"),
                 ("syx", ["kit", "k", "out.bin"], "out.bin")]
        for ext, args, expected in cases:
            with self.subTest(zeb_sysex=ext, args=args), tempfile.TemporaryDirectory() as work:
                for name, data in kit.items():
                    with open(os.path.join(work, name), "wb") as f:
                        f.write(data)
                run = run_zeb(work, args, ext)
                self.assertEqual(run.returncode, 0, run.stdout)
                self.assertEqual(sorted(os.listdir(work)), sorted(list(kit) + [expected]))


if __name__ == "__main__":
    ZEB, EXAMPLES = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=sys.argv[:1], verbosity=2)
