#!/usr/bin/env python3
"""Writes a large kit file for the benchmark.

    gen_kit.py comments SIZE_MB OUT    mostly comment lines, a record now and then
    gen_kit.py records  SIZE_MB OUT    about 100 bytes per record, every record names its key

SIZE_MB counts 10^6 bytes. The kits use the example's side files (output01.dat,
drums.dat), so they convert with zeb_dir set to the examples directory. Every
record names one of the keys 21 to 104: the keys above stay free, so the search
for a free key before each record always succeeds and the whole file is read.
"""
import itertools
import sys

HEADER = """// Benchmark kit, generated: converts with zeb_dir set to the examples directory.
name = "Bench";
MIDI-channel = 10;
patchnum = 1;
use-card = 0;
volume = 90;
output = 1;
singles = "drums";
transpose = 0;
transfine = 0;

keys:
"""

KEYS_USED = 84  # MIDI keys 21 to 104
NOTE_NAMES = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]
SINGLE_NAMES = ["Kick 1", "Snare 2", "Closed HH", "Ride Bell", "Tambourine",
                "Conga Hi", "Wood Block", "Orch Hit", "Syn Clap", "Reverse"]
# Letters, and destinations that output01.dat holds.
CHANNELS = ["A", "B", "C", "D", "E", "F", "G", "H", "-3", "+3", "-6", "+6", "I1", "I2", "I3"]


def note(n):
    """A MIDI note number as a note name with its octave (C3 is 60)."""
    return "%s%d" % (NOTE_NAMES[n % 12], n // 12 - 2)


def key_text(i):
    n = 21 + i % KEYS_USED
    return note(n) if i % 2 else str(n)


def single_text(i):
    form = i % 3
    if form == 0:
        return str(1 + i % 64)
    if form == 1:
        return "%s%d" % ("ABCD"[i % 4], 1 + i % 16)
    return '"%s"' % SINGLE_NAMES[i % len(SINGLE_NAMES)]


def pitch_text(i):
    return note(36 + i % 60) if i % 2 else str(i % 116)


def record(i):
    """One key record, braced or in fields, each field in a form of its own."""
    key, single, pitch = key_text(i), single_text(i), pitch_text(i)
    tune, level = i % 101 - 50, i % 101
    channel = CHANNELS[i % len(CHANNELS)]
    if i % 2:
        return ("{ key = %s; single = %s; pitch = %s; tune = %d; level = %d; channel = %s; }"
                "  // record %d\n" % (key, single, pitch, tune, level, channel, i))
    return ("%-5s %-12s %-5s %4d %4d %-3s;    // a field record, number %d, of six fields\n"
            % (key, single, pitch, tune, level, channel, i))


def comment(i):
    return "// %08d: a comment line of the kind a long, well-annotated kit holds.\n" % i


def lines(kind):
    for i in itertools.count():
        if kind == "records":
            yield record(i)
        elif i % 100 == 99:
            yield record(i)
        elif i % 10 == 0:
            yield "\n"
        else:
            yield comment(i)


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("comments", "records"):
        sys.exit(__doc__)
    kind, size, out = sys.argv[1], int(float(sys.argv[2]) * 1000000), sys.argv[3]
    written = 0
    with open(out, "w", newline="\n") as f:
        f.write(HEADER)
        written += len(HEADER)
        chunk = []
        for text in lines(kind):
            chunk.append(text)
            written += len(text)
            if len(chunk) == 10000 or written >= size:
                f.write("".join(chunk))
                chunk = []
            if written >= size:
                break


if __name__ == "__main__":
    main()
