// The kit body: key records, braced or in six fields, stored into the key table.
#ifndef ZEB_READ_PARSE_BODY_H
#define ZEB_READ_PARSE_BODY_H

#include "model/keys.h"
#include "read/assign.h"
#include "read/reader.h"
#include "read/sidefiles.h"

// The values the next key record stores: each record starts from the one before.
struct record_values {
    int key = 0;  // key index: key number - min_key
    key_settings settings = first_settings();
    bool has_single = false;  // false until a record gives a single
    bool key_ok = true;       // false once a bad key appeared in the record being read
    bool braced = false;      // the record being read is braced, not in six fields
    text_place start = {0, 0};  // where the record being read begins
    // By key field, key_id on: where the record being read writes it, a value or a "."
    // (line 0 where it writes none), and the line of the record that gave the field its
    // value (0 while it has the value the first record starts from).
    text_place field_from[num_key_fields] = {};
    text_place field_to[num_key_fields] = {};
    bool gave[num_key_fields] = {};  // the record being read gave the field a value
    int set_on[num_key_fields] = {};
};

// Reads key records into keys to the end of the kit file, and then prints the summary
// line; once every key is taken it warns that the kit patch has no more room, and stops
// there without a summary.
void parse_body(kit_reader& in, note_octaves& octaves, key_table& keys, const side_names& sides);

// Carries out one value of a key record, read without error.
void bod_exec(kit_reader& in, record_values& rec, const side_names& sides, identif_t lhs, const value_t& rhs);

// Reads one field of a field record: "." keeps the current value. A field without a
// value is reported and skipped past the next ";"; returns false then.
bool parse_field(kit_reader& in, note_octaves& octaves, record_values& rec, const side_names& sides, identif_t lhs);

#endif
