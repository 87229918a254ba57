// The kit body: key records, braced or in six fields, stored into the key table.
#ifndef ZEB_READ_PARSEBOD_H
#define ZEB_READ_PARSEBOD_H

#include "model/keys.h"
#include "read/assign.h"
#include "read/reader.h"
#include "read/sidefiles.h"

// The values the next key record stores: each record starts from the one before.
struct record_values {
    int key = 0;  // key index: key number - min_key
    key_settings settings = {false, 0, default_pitch, default_tune, default_level, default_channel_index};
    bool has_single = false;  // false until a record gives a single
    bool key_ok = true;       // false once a bad key appeared in the record being read
    text_place start = {0, 0};  // where the record being read begins
};

// Reads key records into keys to the end of the kit file, and then prints the summary
// line; once every key is taken it warns that the kit patch has no more room, and stops
// there without a summary.
void parse_body(kit_reader& in, key_table& keys, const side_names& sides);

// Carries out one value of a key record, read without error.
void bod_exec(kit_reader& in, record_values& rec, const side_names& sides, identif_t lhs, const value_t& rhs);

// Reads one field of a field record: "." keeps the current value. A field without a
// value is reported and skipped past the next ";"; returns 1 then.
int parse_field(kit_reader& in, record_values& rec, const side_names& sides, identif_t lhs);

#endif
