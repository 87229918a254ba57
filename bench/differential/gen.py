#!/usr/bin/env python3
"""Writes the inputs of the differential run: kit cases for zeb, sysex cases for unzeb.

    gen.py [--seed S] [--kits N] [--sysex M] --zeb PATH OUT_DIR

Every case is a directory OUT_DIR/kits/NNNNN or OUT_DIR/sysex/NNNNN holding `files/`, the
working directory a run starts from, and OUT_DIR/cases.json lists each case with its
commands (program, arguments, environment, standard input and output). A case depends only
on the seed and its own number, so `--kits 100` writes the first 100 cases of a longer run.

The sysex cases start from dumps that the given zeb makes of generated kits (in
OUT_DIR/pool, kept for reference); everything else is made here. Standard library only.
"""

import argparse
import json
import os
import random
import re
import subprocess
import sys

# ---------------------------------------------------------------------------------------
# Words and values

SHARPS = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]
FLATS = ["C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"]
SYLLABLES = ["Kick", "Snare", "Tom", "Hat", "Ride", "Crash", "Clap", "Bell", "Cow", "Conga",
             "Bongo", "Rim", "Stick", "Shaker", "Tamb", "Zap", "Lo", "Hi", "Mid", "Open",
             "Closed", "Pedal", "Splash", "China", "Wood", "Block", "Agogo", "Cabasa",
             "Guiro", "Vibra", "Slap", "Brush", "Gated", "Room", "Dry", "Big", "Tight"]
HEADER_IDS = ["name", "MIDI-channel", "patchnum", "use-card", "volume", "output", "singles",
              "transpose", "transfine"]
KEY_IDS = ["key", "single", "pitch", "tune", "level", "channel"]
CHANNEL_LETTERS = "ABCDEFGH"


def note_text(rng, n, with_octave=True):
    """A note for MIDI number n, in one of its spellings (either case, sharp or flat)."""
    octave = n // 12 - 2
    name = rng.choice([SHARPS, FLATS])[n % 12]
    if rng.random() < 0.15:
        name = name[0].lower() + name[1:]
    return name + (str(octave) if with_octave else "")


def single_name(rng, maxlen=11):
    while True:
        words = [rng.choice(SYLLABLES) for _ in range(rng.randint(1, 2))]
        s = " ".join(words)
        if rng.random() < 0.5:
            s += " " + str(rng.randint(1, 9))
        if len(s) <= maxlen:
            return s


def stereo_text(rng, v):
    if v > 0:
        return ("+" if rng.random() < 0.7 else "") + str(v)
    return str(v)


# ---------------------------------------------------------------------------------------
# Side files

def make_singles(rng):
    """64 distinct names, none longer than 11 characters."""
    names = []
    seen = set()
    while len(names) < 64:
        s = single_name(rng)
        if s not in seen:
            seen.add(s)
            names.append(s)
    return names


def singles_text(rng, names, blanks=()):
    out = []
    for i, n in enumerate(names):
        if i in blanks:
            line = rng.choice(["", "   ", "// no name"])
        else:
            line = n
            if rng.random() < 0.1:
                line = rng.choice(["  ", "\t"]) + line + rng.choice(["", " ", "\t"])
            if rng.random() < 0.15:
                line += rng.choice(["  // single %d" % (i + 1), "// x", "\t// ok"])
        out.append(line)
    return ("\n".join(out) + "\n").encode()


def make_outputs(rng):
    """Eight destinations, ("S", v) for a stereo position or ("I", n) for an output."""
    dests = []
    for _ in range(8):
        if rng.random() < 0.3:
            dests.append(("I", rng.randint(1, 6)))
        else:
            dests.append(("S", rng.randint(-7, 7)))
    return dests


def outputs_text(rng, dests):
    out = []
    for i, (kind, v) in enumerate(dests):
        if kind == "I":
            line = rng.choice(["I", "i"]) + str(v)
        else:
            line = stereo_text(rng, v)
        if rng.random() < 0.4:
            line += rng.choice(["    // ", "\t// ", "  //"]) + "channel " + CHANNEL_LETTERS[i]
        if rng.random() < 0.1:
            line = rng.choice([" ", "\t"]) + line if kind == "S" else line
        out.append(line)
    return ("\n".join(out) + "\n").encode()


def break_side_lines(rng, data, lines_wanted):
    """A side file with one or more faults of its own."""
    lines = data.split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    fault = rng.choice(["utf16le", "utf16be", "utf8bom", "nul", "longline", "longline_ok",
                        "few", "many", "many_blank", "crlf", "badline", "empty", "cr_only",
                        "noeol", "mixed"])
    if fault == "mixed":
        for _ in range(rng.randint(2, 4)):
            data = break_side_lines(rng, data, lines_wanted)
        return data
    if fault == "utf16le":
        return b"\xff\xfe" + b"".join(bytes([c, 0]) for c in data)
    if fault == "utf16be":
        return b"\xfe\xff" + b"".join(bytes([0, c]) for c in data)
    if fault == "utf8bom":
        return b"\xef\xbb\xbf" + data
    if fault == "nul" and lines:
        i = rng.randrange(len(lines))
        p = rng.randint(0, len(lines[i]))
        lines[i] = lines[i][:p] + b"\0" + lines[i][p:] + rng.choice([b"", b"junk", b"\0\0"])
    elif fault == "longline" and lines:
        i = rng.randrange(len(lines))
        lines[i] = lines[i] + b"//" + b"x" * rng.choice([1022, 1023, 1024, 2000, 70000])
    elif fault == "longline_ok" and lines:
        i = rng.randrange(len(lines))
        pad = 1023 - len(lines[i]) - 2
        if pad > 0:
            lines[i] = lines[i] + b"//" + b"y" * pad
        if rng.random() < 0.5:
            lines[i] += b"\r"
    elif fault == "few":
        lines = lines[:rng.randint(0, max(0, lines_wanted - 1))]
    elif fault == "many":
        lines += [rng.choice([b"Extra", b"+1", b"I2", b"\0", b"  x  "]) for _ in range(rng.randint(1, 5))]
    elif fault == "many_blank":
        lines += [rng.choice([b"", b"   ", b"// only a comment"]) for _ in range(rng.randint(1, 5))]
    elif fault == "crlf":
        lines = [l + b"\r" for l in lines]
    elif fault == "badline" and lines:
        i = rng.randrange(len(lines))
        lines[i] = rng.choice([b"", b"// comment only", b" I2", b"I7", b"I0", b"I", b"Ix", b"+8",
                               b"-9", b"12", b"-100", b"abc", b"+", b"-", b"I 3", b"3x", b"99999999999"])
    elif fault == "empty":
        return b""
    elif fault == "cr_only":
        return b"\r".join(lines)
    elif fault == "noeol":
        return b"\n".join(lines)
    return b"\n".join(lines) + b"\n"


# ---------------------------------------------------------------------------------------
# Kit files

class KitWriter:
    """Writes a kit file statement by statement, with random layout and optional faults."""

    def __init__(self, rng, fault_rate):
        self.rng = rng
        self.fault_rate = fault_rate
        self.parts = []

    def sep(self):
        r = self.rng.random()
        if r < 0.75:
            return " "
        if r < 0.85:
            return "\t"
        if r < 0.95:
            return "  "
        return "\n"

    def end(self):
        r = self.rng.random()
        if r < 0.7:
            return "\n"
        if r < 0.8:
            return "  // " + self.rng.choice(["set", "the kit", "x = 1;", "\"q\"", "{ }"]) + "\n"
        if r < 0.9:
            return " "
        return "\n\n"

    def faulty(self):
        return self.rng.random() < self.fault_rate

    def stmt(self, ident, value, braced=False):
        """`ident = value;`, or a fault in its place."""
        rng = self.rng
        eq, semi = "=", ";"
        if self.faulty():
            f = rng.choice(["ident", "eq", "semi", "value", "glue", "empty", "lhs", "nul", "quote"])
            if f == "ident":
                ident = rng.choice([ident.upper(), ident.capitalize(), ident + "s", "vol",
                                    "midi-channel", "Keys", "key:", "x" * rng.randint(1, 40), "_", "1"])
            elif f == "eq":
                eq = rng.choice(["", ":", "==", "-"])
            elif f == "semi":
                semi = rng.choice(["", ",", ":"])
            elif f == "value":
                value = rng.choice(['"text"', "word", "12", "-999", "99999999999999999999", "",
                                    "C", "H2", "+", "-", "1.5", "0x10", '""', "A17", "E0", "I9",
                                    "{", "}", "D#", "Bb-3", "G9", "i3", "a", "%"])
            elif f == "glue":
                return ident + "=" + value + semi
            elif f == "empty":
                value = ""
            elif f == "lhs":
                ident = rng.choice(KEY_IDS if not braced else HEADER_IDS)
            elif f == "nul":
                value = value + "\0" + rng.choice(["", "rest;", ";"])
            elif f == "quote":
                value = '"' + rng.choice(["open", "a b c", ""]) + "\n"
        return ident + self.sep() + eq + self.sep() + value + semi

    def raw(self, text):
        self.parts.append(text)

    def text(self):
        return "".join(self.parts)


class KitSetup:
    """What the side files hold, so that records can name what exists (or not)."""

    def __init__(self, rng):
        self.singles = make_singles(rng)
        self.dests = make_outputs(rng)
        self.output = rng.randint(1, 16)
        self.singles_file = rng.choice(["drums", "singles", "set", "names.dat", "my set", "s.txt"])


class Octaves:
    """The octave a note without one takes: the last given, apart for keys and pitches."""

    def __init__(self):
        self.last = {"key": 0, "pitch": 3}

    def reused(self, text):
        """A key written again as text: a note with an octave sets the key octave."""
        m = re.match(r"[A-Ga-g][#b]?(-?\d+)$", text)
        if m:
            self.last["key"] = int(m.group(1))
        return text

    def note(self, rng, what, lo, hi, may_omit):
        """A note in lo..hi, without its octave where may_omit and the sticky one allows."""
        if may_omit and rng.random() < 0.25:
            o = self.last[what]
            choices = [n for n in range((o + 2) * 12, (o + 2) * 12 + 12) if lo <= n <= hi]
            if choices:
                return note_text(rng, rng.choice(choices), with_octave=False)
        n = rng.randint(lo, hi)
        self.last[what] = n // 12 - 2
        return note_text(rng, n)


def value_key(rng, octs, fault, braced):
    r = rng.random()
    if fault and rng.random() < 0.5:
        return rng.choice(["20", "109", "0", "200", "-1", "H1", "X3", "#1", "G#7", "Bb-1", "c8",
                           "A-2", "Cx", "C4x", "DB1", "E", '"C1"', "C#", "b", "K", "Cb1", "B#6",
                           "E#2", "Fb3", "C##1", "Dbb2", "1C"])
    if r < 0.35:
        return str(rng.randint(21, 108))
    if r < 0.9 or braced:
        return octs.note(rng, "key", 21, 108, braced)
    return "."


def value_single(rng, setup, fault, braced=False):
    r = rng.random()
    if fault and rng.random() < 0.5:
        return rng.choice(["0", "65", "-3", "A0", "A17", "E1", "D17", "a1", '"No Such"', "Kick",
                           '"' + "y" * 20 + '"', "B1x", "C", "1x", '"kick 1"'])
    if r < 0.25 or (braced and r >= 0.95):
        return str(rng.randint(1, 64))
    if r < 0.55:
        return rng.choice("ABCD") + str(rng.randint(1, 16))
    if r < 0.95:
        return '"' + rng.choice(setup.singles) + '"'
    return "."


def value_pitch(rng, octs, fault, braced):
    if fault and rng.random() < 0.5:
        return rng.choice(["116", "-1", "300", "H3", "G#7", "A7", "C-3", "x", '"C3"', "E5q", "B#7"])
    r = rng.random()
    if r < 0.3:
        return str(rng.randint(0, 115))
    if r < 0.9 or braced:
        return octs.note(rng, "pitch", 0, 115, braced)
    return "."


def value_tune(rng, fault, braced=False):
    if fault and rng.random() < 0.5:
        return rng.choice(["51", "-51", "100", "x", "C1", '"0"', "+", "--3"])
    if rng.random() < 0.1 and not braced:
        return "."
    v = rng.randint(-50, 50)
    return ("+" + str(v)) if v > 0 and rng.random() < 0.1 else str(v)


def value_level(rng, fault, braced=False):
    if fault and rng.random() < 0.5:
        return rng.choice(["101", "-1", "120", "x", "A", '"100"', "1000000"])
    if rng.random() < 0.1 and not braced:
        return "."
    return str(rng.randint(0, 100))


def value_channel(rng, setup, fault, braced=False):
    if fault and rng.random() < 0.5:
        return rng.choice(["a", "h", "Z", "J", "%", "I0", "I7", "I", "i2", "+8", "-9", "8", "I2x",
                           "Ab", '"A"', "IX"])
    r = rng.random()
    if r < 0.45:
        return rng.choice(CHANNEL_LETTERS)
    if r < 0.9:
        kind, v = rng.choice(setup.dests)
        if fault and rng.random() < 0.5:          # perhaps not in the output patch
            kind, v = rng.choice([("S", rng.randint(-7, 7)), ("I", rng.randint(1, 6))])
        return ("I" + str(v)) if kind == "I" else stereo_text(rng, v)
    return rng.choice(CHANNEL_LETTERS) if braced else "."


def write_kit(rng, setup, fault_rate=0.0, header=None, n_records=None, free_keys=False):
    """A kit file's text for setup; header: which header settings to leave out or vary."""
    w = KitWriter(rng, fault_rate)
    header = header or {}
    if rng.random() < 0.4:
        w.raw("// " + rng.choice(["A kit", "Generated", "kit: x", "\"unbalanced"]) + "\n")
    stmts = []
    name = header.get("name")
    if name is None:
        name = single_name(rng, 10)
    if name is not False:
        stmts.append(("name", '"' + name + '"'))
    for ident, lo, hi in (("MIDI-channel", 1, 16), ("patchnum", 1, 16)):
        v = header.get(ident)
        if v is False:
            continue
        stmts.append((ident, str(v if v is not None else rng.randint(lo, hi))))
    if rng.random() < 0.4 or "use-card" in header:
        stmts.append(("use-card", str(header.get("use-card", rng.randint(0, 1)))))
    if rng.random() < 0.5:
        stmts.append(("volume", str(rng.randint(0, 100))))
    if header.get("output") is not False:
        stmts.append(("output", str(setup.output)))
    if header.get("singles") is not False:
        stmts.append(("singles", '"' + header.get("singles_name", setup.singles_file) + '"'))
    if rng.random() < 0.3:
        stmts.append(("transpose", str(rng.randint(-115, 115))))
    if rng.random() < 0.3:
        stmts.append(("transfine", str(rng.randint(-100, 100))))
    rng.shuffle(stmts)
    if rng.random() < 0.1 and stmts:          # a later statement for the same setting wins
        stmts.append(rng.choice(stmts))
    for ident, value in stmts:
        w.raw(w.stmt(ident, value))
        w.raw(w.end())
    if header.get("nokeys"):
        return w.text()
    w.raw(rng.choice(["keys:", "keys:", "keys:\n", "\nkeys:\n\n", "keys:  "]))
    w.raw(rng.choice(["\n", "\n", " ", "\n// key single pitch tune level channel\n"]))
    if n_records is None:
        if rng.random() < 0.9:
            n_records = rng.choice([0, 1, 2, 3, 5, 8, 12, 20, 30, 40])
        else:
            n_records = rng.randint(60, 100)
    used_keys = []
    octs = Octaves()
    for i in range(n_records):
        fault = w.faulty()
        braced = rng.random() < 0.45
        if braced:
            fields = []
            ids = [k for k in KEY_IDS if rng.random() < 0.5 and not (free_keys and k == "key")]
            if i == 0 and "single" not in ids and rng.random() < 0.97:
                ids.append("single")
            rng.shuffle(ids)
            for ident in ids:
                if ident == "key":
                    v = value_key(rng, octs, fault, True)
                    if used_keys and rng.random() < 0.1:
                        v = octs.reused(rng.choice(used_keys))
                    if any(c.isdigit() for c in v):
                        used_keys.append(v)
                elif ident == "single":
                    v = value_single(rng, setup, fault, True)
                elif ident == "pitch":
                    v = value_pitch(rng, octs, fault, True)
                elif ident == "tune":
                    v = value_tune(rng, fault, True)
                elif ident == "level":
                    v = value_level(rng, fault, True)
                else:
                    v = value_channel(rng, setup, fault, True)
                fields.append(w.stmt(ident, v, braced=True) + w.sep())
            close = "}"
            if fault and rng.random() < 0.2:
                close = rng.choice(["", "};", "}}", ";"])
            w.raw("{" + w.sep() + "".join(fields) + close)
        else:
            k = "." if free_keys else value_key(rng, octs, fault, False)
            if used_keys and rng.random() < 0.1 and not free_keys:
                k = octs.reused(rng.choice(used_keys))
            if any(c.isdigit() for c in k):
                used_keys.append(k)
            s = value_single(rng, setup, fault)
            if i == 0 and s == "." and rng.random() < 0.97:
                s = "A1"
            vals = [k, s, value_pitch(rng, octs, fault, False), value_tune(rng, fault),
                    value_level(rng, fault), value_channel(rng, setup, fault)]
            if fault and rng.random() < 0.2:
                del vals[rng.randrange(6)]
            elif fault and rng.random() < 0.2:
                vals.insert(rng.randrange(7), rng.choice(["0", "A", "C3"]))
            semi = ";"
            if fault and rng.random() < 0.2:
                semi = rng.choice(["", ","])
            w.raw(w.sep().join(vals) + semi)
        w.raw(w.end() if rng.random() < 0.85 else " ")
    if rng.random() < 0.05:
        w.raw("// the end")
    return w.text()


def base_files(rng, setup, kit_text, kit_name="k.kit", singles_text_override=None,
               outputs_override=None, where=""):
    files = {kit_name: kit_text.encode("utf-8", "surrogateescape") if isinstance(kit_text, str) else kit_text}
    out = outputs_text(rng, setup.dests) if outputs_override is None else outputs_override
    if out is not False:
        files[where + "output%02d.dat" % setup.output] = out
    sname = setup.singles_file
    if "." not in sname:
        sname += ".dat"
    sng = singles_text(rng, setup.singles) if singles_text_override is None else singles_text_override
    if sng is not False:
        files[where + sname] = sng
    return files


def zeb_cmd(args, env=None, stdout=None):
    return {"prog": "zeb", "argv": args, "env": env or {}, "stdin": None, "stdout": stdout, "merge": False}


def kit_arg(rng, kit_name):
    """How the command line names the kit file."""
    if kit_name.endswith(".kit") and rng.random() < 0.6:
        return kit_name[:-4]
    return kit_name


def case_valid(rng, i):
    setup = KitSetup(rng)
    if rng.random() < 0.05:       # every key: the body ends with a warning
        text = write_kit(rng, setup, n_records=rng.choice([88, 88, 89, 120]), free_keys=True)
    else:
        text = write_kit(rng, setup)
    files = base_files(rng, setup, text)
    return "valid", files, [zeb_cmd(["kit", kit_arg(rng, "k.kit")])]


def case_faulty(rng, i):
    setup = KitSetup(rng)
    rate = rng.choice([0.05, 0.1, 0.2, 0.5])
    header = {}
    r = rng.random()
    if r < 0.1:
        header["name"] = False
    elif r < 0.15:
        header["name"] = ""
    elif r < 0.25:
        header["name"] = rng.choice(["Much Too Long A Name", "Eleven char", "x" * 127, "y" * 128,
                                     "Caf\u00e9", "Na\u00efve", "tab\there", "\x7fdel", "q\"q"])
    elif r < 0.3:
        header["output"] = False
    elif r < 0.35:
        header["MIDI-channel"] = False
    elif r < 0.4:
        header["patchnum"] = False
    elif r < 0.45:
        header["MIDI-channel"] = rng.choice([0, 17, -1, 100])
    elif r < 0.5:
        header["nokeys"] = True
    elif r < 0.55:
        header["singles"] = False
    elif r < 0.6:
        header["singles_name"] = rng.choice(["../up", "/etc/passwd", "a/../b", "..", "sub/../../x",
                                             "nosuch", "x" * 130, "dir/", "", "sub/set"])
    text = write_kit(rng, setup, fault_rate=rate, header=header,
                     n_records=rng.choice([None, None, 1, 89, 95]))
    if rng.random() < 0.1:           # cut off part way
        text = text[:rng.randint(0, len(text))]
    files = base_files(rng, setup, text)
    if header.get("singles_name") == "sub/set":
        files["sub/set.dat"] = singles_text(rng, setup.singles)
    return "faulty", files, [zeb_cmd(["kit", kit_arg(rng, "k.kit")])]


def case_sides(rng, i):
    setup = KitSetup(rng)
    text = write_kit(rng, setup, fault_rate=rng.choice([0, 0, 0.05]))
    sng = singles_text(rng, setup.singles, blanks=set(rng.sample(range(64), rng.randint(0, 3))))
    out = outputs_text(rng, setup.dests)
    r = rng.random()
    if r < 0.4:
        sng = break_side_lines(rng, sng, 64)
    elif r < 0.8:
        out = break_side_lines(rng, out, 8)
    elif r < 0.85:
        sng = False
    elif r < 0.9:
        out = False
    elif r < 0.95:                   # names longer than a single keeps
        lines = sng.split(b"\n")
        for _ in range(rng.randint(1, 4)):
            j = rng.randrange(64)
            lines[j] = lines[j] + b" " + b"z" * rng.randint(1, 30)
        sng = b"\n".join(lines)
    else:
        sng = break_side_lines(rng, sng, 64)
        out = break_side_lines(rng, out, 8)
    files = base_files(rng, setup, text, singles_text_override=sng, outputs_override=out)
    if rng.random() < 0.03:          # a side file that opens but cannot be read
        sname = setup.singles_file if "." in setup.singles_file else setup.singles_file + ".dat"
        files[rng.choice([sname, "output%02d.dat" % setup.output])] = ("link", "/proc/self/mem")
    return "sides", files, [zeb_cmd(["kit", kit_arg(rng, "k.kit")])]


def case_cmdline(rng, i):
    setup = KitSetup(rng)
    header = {}
    if rng.random() < 0.5:
        header["MIDI-channel"] = False
    if rng.random() < 0.5:
        header["patchnum"] = False
    if rng.random() < 0.3:
        header["use-card"] = rng.randint(0, 1)
    text = write_kit(rng, setup, fault_rate=rng.choice([0, 0, 0, 0.05]), header=header)
    where = ""
    env = {}
    if rng.random() < 0.25:
        where = rng.choice(["sub/", "side files/", "a/b/"])
        env["zeb_dir"] = rng.choice([where, where, where.rstrip("/"), "nowhere/", "./" + where])
    kit_name = rng.choice(["k.kit", "k.kit", "k.txt", "kits/rock.kit", "my kit.kit", "noext", "K.KIT"])
    files = base_files(rng, setup, text, kit_name=kit_name, where=where)
    flags = []
    for _ in range(rng.choice([0, 1, 1, 2, 3, 4])):
        f = rng.random()
        c = rng.choice(["c", "C", "n", "N", "x", "X"])
        if c in "xX":
            flags.append("-" + c)
        else:
            val = str(rng.randint(1, 16)) if rng.random() < 0.8 else rng.choice(
                ["0", "17", "-3", "abc", "", "5x", "99999999999", "+4"])
            if f < 0.5:
                flags += ["-" + c, val]
            else:
                flags.append("-" + c + val)
    if rng.random() < 0.05:
        flags.append(rng.choice(["-q", "-", "--help", "-cx", "-c", "-n"]))
    word = "kit"
    if rng.random() < 0.15:
        word = rng.choice(["KIT", "Kit", "help", "template", "kits", "", "convert"])
    args = flags + [word]
    if kit_name == "noext":
        args.append("noext")
        files["noext.kit"] = files.pop("noext")
    else:
        args.append(kit_arg(rng, kit_name) if kit_name.endswith(".kit") else kit_name)
    r = rng.random()
    if r < 0.45:
        pass
    elif r < 0.55:
        args.append(rng.choice(["out", "out.syx", "o.b", "x.longext", "out.bin"]))
    elif r < 0.6:
        files["outdir/.keep"] = b""
        args.append("outdir/")
    elif r < 0.63:
        args.append("nodir/x")
    elif r < 0.66:
        args.append(rng.choice(["-n", "-c", "-x", "-3"]))
        if rng.random() < 0.5:
            args.append("3")
    elif r < 0.7:
        args.append(rng.choice(["/dev/null", "/dev/full"]))
    elif r < 0.78:
        name = rng.choice(["old.bin", "old"])
        real = "old.bin"
        files[real] = rng.choice([b"", b"not a dump", b"\xf0" + b"\0" * 460 + b"\xf7",
                                  b"\xf0" + b"\x01" * 459 + b"\xf7\n", b"x" * 462])
        if rng.random() < 0.3:
            files[real] = ("mode", files[real], 0o444)
        args.append(name)
    elif r < 0.8:
        args.append(args[-1])
    elif r < 0.85:
        args.append("o" * rng.choice([120, 123, 124, 127, 128, 200]))
    elif r < 0.88:
        args[-1] = "k" * rng.choice([123, 124, 127, 128, 150])
    else:
        args += ["out", "extra"] + (["more"] if rng.random() < 0.5 else [])
    if rng.random() < 0.3:
        env["zeb_channel"] = str(rng.randint(1, 16)) if rng.random() < 0.7 else rng.choice(
            ["", "0", "17", "x", " 5", "5 ", "-1", "010"])
    if rng.random() < 0.2:
        env["zeb_sysex"] = rng.choice(["syx", ".syx", "", "mid", "toolong", ".", "s", "..x", "SYX"])
    if rng.random() < 0.04:
        env["zeb_dir"] = "d" * rng.choice([126, 127, 128, 300]) + "/"
    if rng.random() < 0.03:
        env["ZEB_CHANNEL"] = "3"        # only the lower-case names are read
    stdout = "/dev/full" if rng.random() < 0.01 else None
    return "cmdline", files, [zeb_cmd(args, env, stdout)]


def mutate(rng, data, n):
    data = bytearray(data)
    for _ in range(n):
        if not data:
            data += bytes([rng.randrange(256)])
            continue
        op = rng.randrange(8)
        p = rng.randrange(len(data))
        lines = bytes(data).split(b"\n")
        if op == 0:
            del data[p]
        elif op == 1:
            data.insert(p, data[p])
        elif op == 2 and p + 1 < len(data):
            data[p], data[p + 1] = data[p + 1], data[p]
        elif op == 3:
            data.insert(p, rng.choice(b";={}\"./-+#\0\n\r\t AbC1"))
        elif op == 4 and len(lines) > 1:
            del lines[rng.randrange(len(lines))]
            data = bytearray(b"\n".join(lines))
        elif op == 5:
            j = rng.randrange(len(lines))
            lines.insert(j, lines[j])
            data = bytearray(b"\n".join(lines))
        elif op == 6 and len(lines) > 1:
            a, b = rng.randrange(len(lines)), rng.randrange(len(lines))
            lines[a], lines[b] = lines[b], lines[a]
            data = bytearray(b"\n".join(lines))
        else:
            data[p] = rng.randrange(256)
    return bytes(data)


def case_mutation(rng, i):
    setup = KitSetup(rng)
    text = write_kit(rng, setup).encode()
    text = mutate(rng, text, rng.choice([1, 1, 2, 3, 5, 10, 30]))
    files = base_files(rng, setup, text)
    return "mutation", files, [zeb_cmd(["kit", kit_arg(rng, "k.kit")])]


def case_hostile(rng, i):
    setup = KitSetup(rng)
    valid = write_kit(rng, setup).encode()
    kind = rng.choice(["random", "random_text", "nul", "crlf", "cr", "bom", "utf16le", "utf16be",
                       "longline", "longline_edge", "junk", "braces", "semis", "empty", "only_keys",
                       "many_errors", "deep_strings", "unreadable"])
    if kind == "random":
        data = rng.randbytes(rng.choice([1, 10, 100, 1000, 10000]))
    elif kind == "random_text":
        alphabet = b"abcdefgABCDEFGHI0123456789 \t\n;={}\".-+#/:"
        data = bytes(rng.choice(alphabet) for _ in range(rng.randint(1, 3000)))
    elif kind == "nul":
        data = bytearray(valid)
        for _ in range(rng.randint(1, 5)):
            data.insert(rng.randrange(len(data) + 1), 0)
        data = bytes(data)
    elif kind == "crlf":
        data = valid.replace(b"\n", b"\r\n")
    elif kind == "cr":
        data = valid.replace(b"\n", b"\r")
    elif kind == "bom":
        data = rng.choice([b"\xef\xbb\xbf", b"\xef\xbb\xbf\xef\xbb\xbf", b"\xef\xbb", b"\xef"]) + valid
    elif kind == "utf16le":
        data = b"\xff\xfe" + valid.decode().encode("utf-16-le")
    elif kind == "utf16be":
        data = b"\xfe\xff" + valid.decode().encode("utf-16-be")
    elif kind in ("longline", "longline_edge"):
        if kind == "longline_edge":      # around the 1 MiB a line may hold
            n = rng.choice([1048575, 1048576, 1048577, 1100000])
        else:
            n = rng.choice([5000, 70000, 300000])
        line = b"// " + b"x" * (n - 3)
        if rng.random() < 0.5:
            line = b" " * n
        pos = valid.find(b"keys:")
        data = valid[:pos] + line + rng.choice([b"\n", b"\r\n", b""]) + valid[pos:]
    elif kind == "junk":
        data = valid + bytes(rng.choice(b"{}=;\"") for _ in range(rng.randint(10, 2000)))
    elif kind == "braces":
        data = valid[:valid.find(b"keys:") + 6] + b"{" * rng.randint(1, 5000) + b"}" * rng.randint(0, 50)
    elif kind == "semis":
        data = b";" * rng.randint(1, 5000) + valid
    elif kind == "empty":
        data = rng.choice([b"", b"\n", b" ", b"keys:", b"\xef\xbb\xbf", b"\0"])
    elif kind == "only_keys":
        data = b"keys:\n" + b"C1 1 C3 0 100 A;\n" * rng.randint(1, 100)
    elif kind == "many_errors":
        head = valid[:valid.find(b"keys:") + 6]
        data = head + b"".join(rng.choice([b"Z9 1 C3 0 100 A;\n", b"{ key = 500; }\n", b"x = 1;\n",
                                           b"C1 65 C3 0 100 A;\n", b"C1 1 C3 0 100 q;\n"])
                               for _ in range(rng.randint(5, 40)))
    elif kind == "deep_strings":
        data = valid + b'name = "' + b"s" * rng.randint(100, 200) + b'";\n'
    else:
        data = ("link", "/proc/self/mem")      # opens, but reading it fails
    files = base_files(rng, setup, data)
    return "hostile:" + kind, files, [zeb_cmd(["kit", kit_arg(rng, "k.kit")])]


KIT_KINDS = [(case_valid, 25), (case_faulty, 30), (case_sides, 12), (case_cmdline, 15),
             (case_mutation, 10), (case_hostile, 8)]


def pick(rng, table):
    total = sum(w for _, w in table)
    r = rng.random() * total
    for f, w in table:
        r -= w
        if r < 0:
            return f
    return table[-1][0]


# ---------------------------------------------------------------------------------------
# The pool of dumps zeb made

def make_pool(root, seed, zeb, size):
    """Runs zeb on valid kits; returns the list of 462-byte dumps it wrote."""
    os.makedirs(root, exist_ok=True)
    rng = random.Random("%s-pool" % seed)
    setup = KitSetup(rng)
    setup.singles_file = "drums"
    with open(os.path.join(root, "drums.dat"), "wb") as f:
        f.write(singles_text(rng, setup.singles))
    for o in range(1, 17):
        with open(os.path.join(root, "output%02d.dat" % o), "wb") as f:
            f.write(outputs_text(rng, setup.dests))
    dumps = []
    env = {"PATH": "/usr/bin:/bin", "HOME": root}
    for n in range(size):
        setup.output = rng.randint(1, 16)
        header = {}
        if rng.random() < 0.4:
            header["use-card"] = 1
        text = write_kit(rng, setup, header=header,
                         n_records=rng.choice([0, 1, 3, 10, 24, 50, 88, 88]))
        name = "p%03d.kit" % n
        with open(os.path.join(root, name), "w") as f:
            f.write(text)
        r = subprocess.run([zeb, "kit", name], cwd=root, env=env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
        out = os.path.join(root, "p%03d.bin" % n)
        if r.returncode == 0 and os.path.exists(out):
            with open(out, "rb") as f:
                d = f.read()
            if len(d) == 462:
                dumps.append(d)
    return dumps, setup


# ---------------------------------------------------------------------------------------
# Sysex files

def checksum_fix(d):
    d = bytearray(d)
    d[460] = (0xA5 + sum(d[8:460])) & 0x7F
    return bytes(d)


def set_patch(d, patch, card):
    d = bytearray(d)
    d[6] = 2 if card else 0
    d[7] = 0x3F + patch
    return checksum_fix(d)


def corrupt(rng, d):
    d = bytearray(d)
    kind = rng.choice(["bitflip", "checksum", "longer", "shorter", "cut", "topbit", "name",
                       "name_after", "name_empty", "memory", "channel", "patch", "volume",
                       "outpatch", "keyfield", "keyfield_fixed", "header", "several"])
    fix = False
    if kind == "bitflip":
        for _ in range(rng.randint(1, 3)):
            p = rng.randrange(462)
            d[p] ^= 1 << rng.randrange(8)
    elif kind == "checksum":
        d[460] = (d[460] + rng.randint(1, 127)) & 0x7F
    elif kind == "longer":
        p = rng.randint(1, 460)
        d[p:p] = bytes(rng.randrange(128) for _ in range(rng.randint(1, 3)))
    elif kind == "shorter":
        p = rng.randint(1, 459)
        del d[p:p + rng.randint(1, 3)]
    elif kind == "cut":
        d = d[:rng.randint(1, 461)]
    elif kind == "topbit":
        d[rng.randint(1, 460)] = rng.choice([0x80, 0x90, 0xF0, 0xF7, 0xF1, 0xF2, 0xF4, 0xC5])
    elif kind == "name":
        d[8 + rng.randrange(10)] = rng.choice([0x22, 0x09, 0x7F, 0x01, 0x1F])
        fix = rng.random() < 0.8
    elif kind == "name_after":
        d[8] = 0x41
        d[9] = 0
        d[10 + rng.randrange(8)] = rng.choice([0x41, 0x20, 0x22])
        fix = rng.random() < 0.8
    elif kind == "name_empty":
        d[8:18] = b"\0" * 10
        fix = True
    elif kind == "memory":
        d[6] = rng.choice([1, 3, 4, 0x7F])
        fix = True
    elif kind == "channel":
        d[2] = rng.choice([0x10, 0x11, 0x7F])
    elif kind == "patch":
        d[7] = rng.choice([0x3F, 0x50, 0, 0x7F])
    elif kind == "volume":
        d[18] = rng.choice([101, 127])
        fix = rng.random() < 0.8
    elif kind == "outpatch":
        d[19] = rng.choice([16, 127])
        fix = rng.random() < 0.8
    elif kind in ("keyfield", "keyfield_fixed"):
        blk = 20 + 5 * rng.randrange(88)
        field = rng.randrange(5)
        limit = [0x3F, 7, 100, 115, 100][field]
        d[blk + field] = rng.randint(limit + 1, 127)
        fix = kind == "keyfield_fixed"
    elif kind == "header":
        d[rng.choice([1, 3, 4, 5])] ^= rng.choice([1, 2, 0x10])
    else:
        for _ in range(rng.randint(2, 6)):
            p = rng.randint(2, 459)
            d[p] = rng.randrange(128)
        fix = rng.random() < 0.5
    d = bytes(d)
    if fix and len(d) == 462:
        d = checksum_fix(d)
    return d, kind


def other_message(rng):
    kind = rng.randrange(6)
    if kind == 0:
        body = bytes(rng.randrange(128) for _ in range(rng.randint(0, 20)))
        return bytes([0xF0, 0x41, 0x10, 0x42, 0x12]) + body + b"\xf7"
    if kind == 1:
        # the maker's and the model's bytes, but another message type
        head = bytes([0xF0, 0x40, rng.randrange(16), 0x20, 0x00, rng.choice([0x05, 0x07, 0x16])])
        return head + b"\x00" * rng.randint(0, 460) + b"\xf7"
    if kind == 2:
        return bytes([0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7])
    if kind == 3:
        return bytes([0x90, 0x3C, 0x40, 0x80, 0x3C, 0x00])          # notes between messages
    if kind == 4:
        return b"\xf0\xf7"
    return bytes([0xB0, 0x07, 0x64, 0xC0, 0x05])


def add_realtime(rng, data, n):
    data = bytearray(data)
    for _ in range(n):
        data.insert(rng.randint(0, len(data)), rng.choice([0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF]))
    return bytes(data)


def hex_text(rng, data):
    style = rng.choice(["amidi", "od", "lines16", "lower", "onespace", "comments", "crlf", "tabs"])
    if style == "od":
        lines = []
        for p in range(0, len(data), 16):
            lines.append(" " + " ".join("%02x" % b for b in data[p:p + 16]))
        return ("\n".join(lines) + "\n").encode()
    if style == "amidi":
        return (" ".join("%02X" % b for b in data) + "\n").encode()
    sep = {"onespace": "", "tabs": "\t"}.get(style, " ")
    hexes = [("%02x" if style == "lower" else "%02X") % b for b in data]
    lines = []
    for p in range(0, len(hexes), 16):
        line = sep.join(hexes[p:p + 16])
        if style == "comments" and rng.random() < 0.3:
            line += "  # bytes %d" % p
        lines.append(line)
    text = "\n".join(lines) + "\n"
    if style == "comments":
        text = "# a dump in hex\n\n" + text + "# end\n"
    if style == "crlf":
        text = text.replace("\n", "\r\n")
    return text.encode()


def break_hex(rng, text):
    t = bytearray(text)
    kind = rng.choice(["lone", "letter", "split", "junk", "nul", "bom"])
    p = rng.randrange(len(t)) if t else 0
    if kind == "lone":
        t.insert(p, ord(rng.choice("0123456789abcdef")))
    elif kind == "letter":
        t.insert(p, ord(rng.choice("GgZx;,.")))
    elif kind == "split" and t:
        q = t.find(b" ", p)
        if q > 0:
            t.insert(q - 1, 0x20)
    elif kind == "junk":
        t += b"\nzz\n"
    elif kind == "nul":
        t.insert(p, 0)
    else:
        t[0:0] = b"\xef\xbb\xbf"
    return bytes(t)


def sysex_file(rng, dumps):
    """The bytes of one sysex file and the name of what it holds."""
    kind = rng.choice(["single", "single", "bank", "bank_repeat", "mixed", "hex", "hex_bank",
                       "hex_bad", "realtime", "corrupt", "corrupt", "corrupt_bank", "empty",
                       "random", "others_only", "many_others", "bom", "nested", "name_empty"])
    if kind == "single":
        return rng.choice(dumps), kind
    if kind in ("bank", "bank_repeat", "corrupt_bank"):
        n = rng.randint(2, 40 if kind == "bank" else 10)
        out = []
        slots = [(p, c) for p in range(1, 17) for c in (0, 1)]
        rng.shuffle(slots)
        for j in range(n):
            p, c = slots[j % 32] if kind != "bank_repeat" else rng.choice(slots[:4])
            d = set_patch(rng.choice(dumps), p, c)
            if kind == "corrupt_bank" and rng.random() < 0.4:
                d, _ = corrupt(rng, d)
            out.append(d)
        return b"".join(out), kind
    if kind == "mixed":
        parts = [rng.choice(dumps) for _ in range(rng.randint(1, 3))]
        parts += [other_message(rng) for _ in range(rng.randint(1, 5))]
        rng.shuffle(parts)
        return b"".join(parts), kind
    if kind == "hex":
        return hex_text(rng, rng.choice(dumps)), kind
    if kind == "hex_bank":
        patches = rng.sample(range(1, 17), rng.randint(2, 5))
        data = b"".join(set_patch(rng.choice(dumps), p, 0) for p in patches)
        if rng.random() < 0.5:
            data = add_realtime(rng, data, rng.randint(1, 5))
        return hex_text(rng, data), kind
    if kind == "hex_bad":
        return break_hex(rng, hex_text(rng, rng.choice(dumps))), kind
    if kind == "realtime":
        data = b"".join(rng.choice(dumps) for _ in range(rng.randint(1, 2)))
        return add_realtime(rng, data, rng.randint(1, 20)), kind
    if kind == "corrupt":
        d, sub = corrupt(rng, rng.choice(dumps))
        return d, "corrupt:" + sub
    if kind == "empty":
        return rng.choice([b"", b"\n", b"   \n", b"# nothing\n", b"\xef\xbb\xbf"]), kind
    if kind == "random":
        data = rng.randbytes(rng.choice([1, 50, 462, 2000, 20000]))
        if rng.random() < 0.5:
            data = b"\xf0\x40" + data
        return data, kind
    if kind == "others_only":
        return b"".join(other_message(rng) for _ in range(rng.randint(1, 10))), kind
    if kind == "many_others":
        data = b"".join(bytes([0xF0, 0x41, 0x10, 0xF7]) for _ in range(rng.choice([99, 100, 101, 150])))
        if rng.random() < 0.5:
            data += rng.choice(dumps)
        return data, kind
    if kind == "bom":
        return b"\xef\xbb\xbf" + rng.choice([rng.choice(dumps), hex_text(rng, rng.choice(dumps))]), kind
    if kind == "nested":
        d = rng.choice(dumps)
        p = rng.randint(1, 460)
        return d[:p] + rng.choice(dumps) + d[p:], kind
    d = bytearray(rng.choice(dumps))
    d[8:18] = b"\0" * 10
    return checksum_fix(d), kind


def unzeb_cmd(args, env=None, stdin=None, merge=False):
    return {"prog": "unzeb", "argv": args, "env": env or {}, "stdin": stdin, "stdout": None, "merge": merge}


SYSEX_NAMES = ["dump.syx", "bank.syx", "in.bin", "capture", "k.txt", "my dump.syx", "x.hex",
               "sub/d.syx", "ctl\x01name.syx", "two.dots.syx"]


def case_sysex(rng, i, dumps, pool_spec):
    data, kind = sysex_file(rng, dumps)
    name = rng.choice(SYSEX_NAMES) if rng.random() < 0.4 else "dump.syx"
    files = {name: data}
    if rng.random() < 0.01:          # opens, but reading it fails
        files[name] = ("link", "/proc/self/mem")
    env = {}
    singles = "drums"
    sng = singles_text(rng, pool_spec.singles)
    r = rng.random()
    if r < 0.15:
        sng = break_side_lines(rng, sng, 64)
    if rng.random() < 0.2:
        env["zeb_dir"] = rng.choice(["side/", "side/", "side", "nowhere/"])
        files["side/drums.dat"] = sng
    else:
        files["drums.dat"] = sng
    stem = name.rsplit("/", 1)[-1]
    stem = stem[:stem.rfind(".")] if "." in stem else stem
    folder = name[:name.rfind("/") + 1] if "/" in name else ""
    cmds = []
    # 1: check and list
    targs = ["-t", name]
    if rng.random() < 0.1:
        extra = rng.choice(["missing.syx", name, "-"])
        targs.append(extra)
    cmds.append(unzeb_cmd(targs, env, stdin=name if "-" in targs[2:] else None))
    # 2: JSON, with the messages sometimes sharing standard output
    cmds.append(unzeb_cmd(["-j", name], env, merge=(i % 2 == 1)))
    # 3: kit files into the directory
    v = rng.randrange(12)
    if v <= 3:
        cmds.append(unzeb_cmd([name], env))
    elif v == 4:
        files["kits/.keep"] = b""
        cmds.append(unzeb_cmd([name, "kits/"], env))
    elif v == 5:
        cmds.append(unzeb_cmd([name, rng.choice(["newdir/", "one.kit", "one", "kits", "nodir/one.kit",
                                                 "/dev/full", "/dev/null"])], env))
    elif v == 6:
        files[folder + stem + ".kit"] = b"// an older kit file\n"
        files[folder + stem + "-01.kit"] = b"// an older kit file\n"
        cmds.append(unzeb_cmd(["-f", name] if rng.random() < 0.7 else [name], env))
    elif v == 7:
        files["kits/.keep"] = b""
        cmds.append(unzeb_cmd(["-", "kits/"], env, stdin=name))
    elif v == 8:
        files["sub/x"] = b""
        if rng.random() < 0.3:       # a folder where the kit file would go
            files[folder + stem + ".kit/x"] = b""
            files[folder + stem + "-01.kit/x"] = b""
            cmds.append(unzeb_cmd(["-f", name] if rng.random() < 0.5 else [name], env))
        else:
            cmds.append(unzeb_cmd([name, rng.choice(["sub", "sub/", "k" * 130 + ".kit", name, ""])], env))
    elif v == 9:
        cmds.append(unzeb_cmd(rng.choice([["-q", name], ["-t", "-f", name], ["-j", "-f", name],
                                          ["-s"], [name, "a", "b"], [], ["--version"], ["-h"],
                                          ["--help", name], ["-t"], ["-f", "-f", name],
                                          ["-s", "", name], ["-t", "-j", name], ["-x"]]), env))
    elif v == 10:
        files[folder + stem + ".kit"] = ("mode", b"// read-only\n", 0o444)
        cmds.append(unzeb_cmd(["-f", name], env))
    else:
        cmds.append(unzeb_cmd([name, "-"], env, merge=True))
    # 4: the kit to standard output
    if rng.random() < 0.3:
        cmds.append(unzeb_cmd(["-"], env, stdin=name))
    else:
        cmds.append(unzeb_cmd([name, "-"], env))
    if rng.random() < 0.02:
        cmds[-1]["stdout"] = "/dev/full"
    # 5: with the singles file
    sname = singles if rng.random() < 0.85 else rng.choice(["drums.dat", "nosuch", "../drums", "/drums",
                                                            'a"b', "sub/../drums", "x" * 130])
    v = rng.randrange(3)
    if v == 0:
        cmds.append(unzeb_cmd(["-s", sname, name, "-"], env))
    elif v == 1:
        cmds.append(unzeb_cmd(["-j", "-s", sname, name], env))
    else:
        cmds.append(unzeb_cmd(["-s", sname, name], env))
    return "sysex:" + kind, files, cmds


# ---------------------------------------------------------------------------------------

def write_files(root, files):
    for rel, content in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        mode = None
        if isinstance(content, tuple) and content[0] == "link":
            os.symlink(content[1], path)
            continue
        if isinstance(content, tuple) and content[0] == "mode":
            _, content, mode = content
        if isinstance(content, str):
            content = content.encode("utf-8", "surrogateescape")
        with open(path, "wb") as f:
            f.write(content)
        if mode is not None:
            os.chmod(path, mode)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--seed", default="1")
    ap.add_argument("--kits", type=int, default=10000)
    ap.add_argument("--sysex", type=int, default=2000)
    ap.add_argument("--zeb", required=True, help="the zeb that makes the sysex cases' dumps")
    ap.add_argument("out")
    a = ap.parse_args()
    os.makedirs(a.out, exist_ok=True)
    cases = []
    for i in range(a.kits):
        rng = random.Random("%s-kit-%d" % (a.seed, i))
        kind, files, cmds = pick(rng, KIT_KINDS)(rng, i)
        cid = "kits/%05d" % i
        write_files(os.path.join(a.out, cid, "files"), files)
        cases.append({"id": cid, "kind": kind, "commands": cmds})
    if a.sysex:
        dumps, pool_spec = make_pool(os.path.join(a.out, "pool"), a.seed, a.zeb, 200)
        if len(dumps) < 50:
            sys.exit("gen.py: zeb converted only %d of the 200 pool kits" % len(dumps))
        for i in range(a.sysex):
            rng = random.Random("%s-sysex-%d" % (a.seed, i))
            kind, files, cmds = case_sysex(rng, i, dumps, pool_spec)
            cid = "sysex/%05d" % i
            write_files(os.path.join(a.out, cid, "files"), files)
            cases.append({"id": cid, "kind": kind, "commands": cmds})
    with open(os.path.join(a.out, "cases.json"), "w") as f:
        json.dump({"seed": a.seed, "kits": a.kits, "sysex": a.sysex, "cases": cases}, f)


if __name__ == "__main__":
    main()
