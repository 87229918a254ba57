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

// The header's number of field id (use-card as 0 or 1), and the same set; the name, the
// singles file and the key fields are no number of the header: 0, and nothing set.
constexpr int header_number(const kit_header& h, identif_t id)
{
    switch (id) {
    case usecard_id:
        return h.card ? 1 : 0;
    case patchnum_id:
        return h.patch;
    case midichan_id:
        return h.midi_channel;
    case volume_id:
        return h.volume;
    case output_id:
        return h.output;
    case transpose_id:
        return h.transpose;
    case transfine_id:
        return h.transfine;
    default:
        return 0;
    }
}

inline void set_header_number(kit_header& h, identif_t id, int value)
{
    switch (id) {
    case usecard_id:
        h.card = value != 0;
        break;
    case patchnum_id:
        h.patch = value;
        break;
    case midichan_id:
        h.midi_channel = value;
        break;
    case volume_id:
        h.volume = value;
        break;
    case output_id:
        h.output = value;
        break;
    case transpose_id:
        h.transpose = value;
        break;
    case transfine_id:
        h.transfine = value;
        break;
    default:
        break;
    }
}

// Whether the kit has no output patch: none was set, or the number set is one whose dump
// byte (number - 1, its low 8 bits) reads as unset, 0xFF, as 0 and 256 do. Kept so: such
// a kit has always been told it needs an output patch as well as that the number is out
// of range.
constexpr bool output_unset(int output) { return output == int_err || static_cast<unsigned char>(output - 1) == 0xFF; }

#endif
