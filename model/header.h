// The kit header's settings, in kit-file units.
#ifndef ZEB_MODEL_HEADER_H
#define ZEB_MODEL_HEADER_H

#include "model/fields.h"

struct kit_header {
    int midi_channel = fields[midichan_id].fallback;  // 1..16, or int_err while unset
    int patch = fields[patchnum_id].fallback;         // 1..16, or int_err while unset
    bool card = fields[usecard_id].fallback != 0;     // false: the kit goes to internal memory
    char name[kit_name_max + 1] = "";
    int volume = fields[volume_id].fallback;  // 0..100
    int output = fields[output_id].fallback;  // output patch 1..16, or int_err while unset
    int transpose = fields[transpose_id].fallback;
    int transfine = fields[transfine_id].fallback;
};

// Whether the kit has no output patch: none was set, or the number set is one whose dump
// byte (number - 1, its low 8 bits) reads as unset, 0xFF, as 0 and 256 do. Kept so: such
// a kit has always been told it needs an output patch as well as that the number is out
// of range.
constexpr bool output_unset(int output) { return output == int_err || static_cast<unsigned char>(output - 1) == 0xFF; }

#endif
