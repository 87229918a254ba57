"""The benchmark's reference reader: a sysex file, binary or hex text, read with
mido, as a short script of a user's would read it. Prints how many sysex messages
it holds.

    mido_read.py FILE"""
import sys

import mido

print(len(mido.read_syx_file(sys.argv[1])))
