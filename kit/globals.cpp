#include "kit/kit.h"

// How each identifier is written in a kit file, indexed by identif_t.
const char* identif_str[err_id] = {
    "MIDI-channel", "patchnum", "use-card", "name", "volume", "output",
    "singles", "transpose", "transfine",
    "key", "single", "pitch", "tune", "level", "channel",
};

// The kinds of value each identifier accepts; err_id accepts none.
const int identif_type[err_id + 1] = {
    int_ty, int_ty, int_ty, string_ty, int_ty, int_ty,
    string_ty, int_ty, int_ty,
    int_ty | note_ty,
    int_ty | string_ty | single_ty,
    int_ty | note_ty,
    int_ty, int_ty,
    int_ty | outchan_ty,
    err_ty,
};

// 12 x octave + pitch class + 24, as the lexer reads notes: every number from 0 has a
// spelling with a sharp, from C-2 on.
std::string note_name(int n)
{
    static const char* const pitch_class[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    return pitch_class[n % 12] + std::to_string(n / 12 - 2);
}
