// The kit file's identifiers, the bounds of their values as a kit file writes them,
// and the counts and defaults that the kit file, the side files and the dump share.
#ifndef ZEB_MODEL_IDENTIFS_H
#define ZEB_MODEL_IDENTIFS_H

#include <cstddef>

const int num_singles = 64;  // singles named in a singles file
const int bank_size = 16;    // singles in each bank A to D
const int num_chans = 8;     // output channels A to H
const int max_key = 108;
const int min_key = 21;
const int num_keys = max_key - min_key + 1;
const int int_err = 9999;    // "no value" in integer fields and lexer results
const int kit_name_max = 10;  // characters of a kit name
const int string_len = 128;   // a kit-file string: 127 characters and a terminator

// The identifiers of the kit file, indexing identifs. key_id to channel_id are also
// the fields of a field record, in order.
enum identif_t {
    midichan_id, patchnum_id, usecard_id, name_id, volume_id, output_id,
    singles_id, transpose_id, transfine_id,
    key_id, single_id, pitch_id, tune_id, level_id, channel_id,
    err_id
};

// Value kinds as bit flags; parsed values are only int_ty, string_ty, outchan_ty or err_ty.
enum type_t {
    int_ty = 1, string_ty = 2, note_ty = 4, outchan_ty = 8, single_ty = 16, err_ty = 32
};

struct bounds_t {
    int lo;
    int hi;
};
constexpr bounds_t no_bounds = {0, 0};

// Each identifier as a kit file writes it, the kinds of value it takes, and the range
// of its integer values as the kit file writes them; the string identifiers have none.
// The channel's range is that of the output channel index, 0 (A) to 7 (H).
struct identif_row {
    const char* name;
    int types;
    bounds_t bounds;
};
constexpr identif_row identifs[] = {
    {"MIDI-channel", int_ty, {1, 16}},
    {"patchnum", int_ty, {1, 16}},
    {"use-card", int_ty, {0, 1}},
    {"name", string_ty, no_bounds},
    {"volume", int_ty, {0, 100}},
    {"output", int_ty, {1, 16}},
    {"singles", string_ty, no_bounds},
    {"transpose", int_ty, {-115, 115}},
    {"transfine", int_ty, {-100, 100}},
    {"key", int_ty | note_ty, {min_key, max_key}},
    {"single", int_ty | string_ty | single_ty, {1, 64}},
    {"pitch", int_ty | note_ty, {0, 115}},
    {"tune", int_ty, {-50, 50}},
    {"level", int_ty, {0, 100}},
    {"channel", int_ty | outchan_ty, {0, 7}},
};
static_assert(sizeof identifs / sizeof identifs[0] == err_id, "one row for each identifier");

constexpr bool within(identif_t id, int v) { return v >= identifs[id].bounds.lo && v <= identifs[id].bounds.hi; }

// What a kit holds before its file says otherwise: the header's volume, and the
// values the body's first record starts from.
const int default_volume = 100;
const int default_pitch = 60;  // C3
const int default_tune = 0;
const int default_level = 100;
const int default_channel_index = 1;  // output channel B

// Singles and output patches are numbered from 1 in a kit file; the dump counts from 0.
constexpr int index_of(int number) { return number - 1; }
constexpr int number_of(int index) { return index + 1; }

// The name of output patch number's file, output01.dat to output16.dat.
void outpatch_file_name(char* dest, size_t size, int number);

#endif
