// The kit: one drum kit on its way from the kit file to the sysex dump. It combines the
// parts that reading it fills, each with its own state: the reader of the kit file, the
// octaves its notes take, the side files' names, and the kit's value, header and keys.
#ifndef ZEB_KIT_KIT_H
#define ZEB_KIT_KIT_H

#include <cstdio>

#include "model/kit_value.h"
#include "read/assign.h"
#include "read/parse_header.h"
#include "read/reader.h"
#include "read/sidefiles.h"

class kit_t {
public:
    // data_dir is put directly in front of side-file names; default_channel is the MIDI
    // channel before the kit file gives one, or int_err.
    kit_t(const char* data_dir, int default_channel);

    // Sets the MIDI channel, the patch number or use-card before the kit file is read,
    // as the command line's flags do; a header statement may set it again.
    void preset(identif_t id, int value);
    // told hears of each number the header sets, as it is set.
    void on_setting(const setting_hook& told) { setting_told = told; }
    // Reads the kit file and checks that the kit has what its dump needs; a file that
    // cannot be opened is fatal.
    void read_kit(const char* infile);
    void read_kit(FILE* f);  // the same, from f, which it closes
    const kit_value& value() const { return kit; }
    // Writes the dump to outfile, replacing what stands there; a failure is fatal.
    void write_kit(const char* outfile) const;

private:
    kit_reader reader;
    note_octaves octaves;
    side_names sides;
    kit_value kit;
    setting_hook setting_told;
};

// The fatal error of an output file that cannot be opened: written once, for the check
// before the kit is read and for the writing itself.
[[noreturn]] void cant_open_output();

#endif
