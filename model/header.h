// The kit header's settings, and what the command line's flags set of them.
#ifndef ZEB_MODEL_HEADER_H
#define ZEB_MODEL_HEADER_H

#include "model/identifs.h"

// What -c, -n and -x set, as the header would write it (-x is use-card = 1), or int_err
// where no flag was given: a header statement that overrides a flag is told.
struct kit_flags {
    int channel = int_err;
    int patch = int_err;
    int card = int_err;
};

// The output patch as its dump byte holds it, number - 1; unset is 0xFF. A number out of
// range keeps its low 8 bits, so one that gives 0xFF (0, 256, ...) leaves it unset, and
// the kit is told it needs one.
const unsigned char no_output = 0xFF;

struct kit_header {
    int midi_channel = int_err;  // 1..16, or int_err while unset
    int patch = int_err;         // 1..16, or int_err while unset
    bool card = false;           // false: the kit goes to internal memory
    char name[kit_name_max + 1] = "";
    int volume = default_volume;  // 0..100
    unsigned char output = no_output;
    int transpose = 0;
    int transfine = 0;
    kit_flags flags;
};

#endif
