// The kit's fields, in one table: every identifier of the kit file with the kinds of
// value it takes, its bounds and default as a kit file writes them, its place in the
// dump and how the dump codes it, and the kind of value it is. The parsers, the dump's
// writer, reader and checker, the kit-text writer, unzeb -j, the tests' dump builder
// and the page (through zeb-facts) all read it; a new field is a row here.
#ifndef ZEB_MODEL_FIELDS_H
#define ZEB_MODEL_FIELDS_H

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

// The identifiers of the kit file, indexing fields. The header's come in the order
// unzeb -j writes them; key_id on are the fields of a field record, in order, and
// single_id on the settings a key record stores.
enum identif_t {
    usecard_id, patchnum_id, midichan_id, name_id, volume_id, output_id,
    singles_id, transpose_id, transfine_id,
    key_id, single_id, pitch_id, tune_id, level_id, channel_id,
    err_id
};
const identif_t first_key_field = key_id;
const identif_t first_setting = single_id;
const int num_settings = err_id - single_id;
const int num_key_fields = err_id - key_id;

constexpr bool is_key_field(identif_t id) { return id >= first_key_field && id < err_id; }

// Value kinds as bit flags; parsed values are only int_ty, string_ty, outchan_ty or err_ty.
enum type_t {
    int_ty = 1, string_ty = 2, note_ty = 4, outchan_ty = 8, single_ty = 16, err_ty = 32
};

// What a field's value is, as unzeb -j, the kit-text writer and the page show it: a
// number, a note (named, with its number), a single (bank form, number, name), an
// output channel letter, a text, or the memory ("internal" or "card").
enum field_kind { number_kind, note_kind, single_kind, channel_kind, text_kind, memory_kind };

// How the dump holds a field's value: as it is, counted from 0 where the kit file counts
// from 1, the patch number + 63, the tune + 50, the memory byte, the name's bytes; or not
// at all (the singles file's name and the transpositions are the kit file's only).
enum field_coding { same_code, from_one_code, patch_code, tune_code, memory_code, name_code, no_code };

struct bounds_t {
    int lo;
    int hi;
};
constexpr bounds_t no_bounds = {0, 0};

const int not_in_dump = -1;

// One field. Its identifier is also its key in unzeb -j's JSON, but for use-card, which
// -j writes as the memory it names. dump_at is a header field's offset in the dump and a
// key field's offset in its key block. A channel's bounds are those of the output
// channel index, 0 (A) to 7 (H). fallback is the value before the kit file gives one:
// the header's own, and the first key record's start; int_err where there is none.
struct field_row {
    const char* name;
    const char* json_key;
    int types;
    bounds_t bounds;
    int fallback;
    int dump_at;
    field_coding coding;
    field_kind kind;
    const char* label;  // what unzeb's messages about its dump byte call it
};
constexpr field_row fields[] = {
    {"use-card", "memory", int_ty, {0, 1}, 0, 6, memory_code, memory_kind, "memory"},
    {"patchnum", "patchnum", int_ty, {1, 16}, int_err, 7, patch_code, number_kind, "patch"},
    {"MIDI-channel", "MIDI-channel", int_ty, {1, 16}, int_err, 2, from_one_code, number_kind, "MIDI channel"},
    {"name", "name", string_ty, no_bounds, int_err, 8, name_code, text_kind, "name"},
    {"volume", "volume", int_ty, {0, 100}, 100, 18, same_code, number_kind, "volume"},
    {"output", "output", int_ty, {1, 16}, int_err, 19, from_one_code, number_kind, "output patch"},
    {"singles", "singles", string_ty, no_bounds, int_err, not_in_dump, no_code, text_kind, nullptr},
    {"transpose", "transpose", int_ty, {-115, 115}, 0, not_in_dump, no_code, number_kind, nullptr},
    {"transfine", "transfine", int_ty, {-100, 100}, 0, not_in_dump, no_code, number_kind, nullptr},
    {"key", "key", int_ty | note_ty, {min_key, max_key}, min_key, not_in_dump, no_code, note_kind, nullptr},
    {"single", "single", int_ty | string_ty | single_ty, {1, 64}, int_err, 0, from_one_code, single_kind, "single"},
    {"pitch", "pitch", int_ty | note_ty, {0, 115}, 60, 3, same_code, note_kind, "pitch"},
    {"tune", "tune", int_ty, {-50, 50}, 0, 4, tune_code, number_kind, "tune"},
    {"level", "level", int_ty, {0, 100}, 100, 2, same_code, number_kind, "level"},
    {"channel", "channel", int_ty | outchan_ty, {0, 7}, 1, 1, same_code, channel_kind, "channel"},
};
static_assert(sizeof fields / sizeof fields[0] == err_id, "one row for each identifier");

constexpr bool within(identif_t id, int v) { return v >= fields[id].bounds.lo && v <= fields[id].bounds.hi; }

// A kind as zeb-facts names it for the page: "number", "note", "single", "channel",
// "text" or "memory".
const char* kind_name(field_kind kind);

// The key fields that a key block holds: its length, and which field stands at each of
// its bytes.
constexpr int count_block_fields()
{
    int n = 0;
    for (int id = first_setting; id < err_id; id++)
        n += fields[id].dump_at != not_in_dump;
    return n;
}
const int block_len = count_block_fields();
identif_t block_field_at(int offset);

// The name of output patch number's file, output01.dat to output16.dat.
void outpatch_file_name(char* dest, size_t size, int number);

#endif
