// The kit: one drum kit on its way from the kit file to the sysex dump. It combines the
// parts that reading it fills, each with its own state: the reader of the kit file, the
// header's settings, the side files' names and the key table.
#ifndef ZEB_KIT_KIT_H
#define ZEB_KIT_KIT_H

#include <cstdio>

#include "dump/kitdump.h"
#include "model/header.h"
#include "model/keys.h"
#include "read/reader.h"
#include "read/sidefiles.h"

class kit_t {
public:
    // data_dir is put directly in front of side-file names; default_channel is the MIDI
    // channel before the kit file gives one, or int_err.
    kit_t(const char* data_dir, int default_channel);

    // What the command line's flags set; a header statement may override each, and is told.
    void set_flags(const kit_flags& flags);
    // Reads the kit file and checks that the kit has what its dump needs; a file that
    // cannot be opened is fatal.
    void read_kit(const char* infile);
    void read_kit(FILE* f);  // the same, from f, which it closes
    kit_dump dump_of() const;  // the kit as its dump holds it
    // Writes the dump to outfile, replacing what stands there; a failure is fatal.
    void write_kit(const char* outfile) const;

private:
    kit_reader reader;
    kit_header header;
    side_names sides;
    key_table keys;
};

// The fatal error of an output file that cannot be opened: written once, for the check
// before the kit is read and for the writing itself.
[[noreturn]] void cant_open_output();

#endif
