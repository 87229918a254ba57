#!/usr/bin/env python3
"""Writes a bank of kit dumps for the benchmark: copies of one dump (the first
argument, a sysex file of one 462-byte dump) for the 16 internal and the 16 card
patches in turn, until the file holds at least the given number of MB (10^6 bytes).
As "hex", the same bytes as hex text, 16 pairs to a line as MIDI monitors print
them, until the text holds that many MB. With "captured", the 32 dumps come once, and
what follows them are other makers' System Exclusive messages of a dump's size, as a
capture of a MIDI line holds: decoding it succeeds, with a capped warning for them.

    gen_bank.py DUMP binary|hex MB OUT [captured]

The patch and memory bytes lie outside the checksum, so every copy is a sound dump;
a bank of more than 32 dumps repeats patches, as a long capture does."""
import sys

dump_path, form, mb, out_path = sys.argv[1], sys.argv[2], float(sys.argv[3]), sys.argv[4]
captured = sys.argv[5:] == ["captured"]
dump = bytearray(open(dump_path, "rb").read())
assert len(dump) == 462 and dump[0] == 0xF0 and dump[-1] == 0xF7
size = int(mb * 1e6)

def other_maker(n):
    """A message of the non-commercial maker ID, the size of a dump."""
    return bytes([0xF0, 0x7D] + [(n + i) % 128 for i in range(459)] + [0xF7])

def copies():
    n = 0
    while True:
        if captured and n >= 32:
            yield other_maker(n)
            n += 1
            continue
        d = bytearray(dump)
        d[6] = 0x02 if (n // 16) % 2 else 0x00  # memory: internal, then card
        d[7] = 0x40 + n % 16                    # patch 1..16
        yield bytes(d)
        n += 1

with open(out_path, "wb") as out:
    written = 0
    for d in copies():
        if written >= size:
            break
        if form == "binary":
            chunk = d
        else:
            pairs = ["%02X" % b for b in d]
            chunk = "".join(" ".join(pairs[i:i + 16]) + "\n" for i in range(0, len(pairs), 16)).encode()
        out.write(chunk)
        written += len(chunk)
