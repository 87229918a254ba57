// The kit body: key records, braced or in six fields, stored into the key table.
#ifndef ZEB_READ_PARSE_BODY_H
#define ZEB_READ_PARSE_BODY_H

#include "model/keys.h"
#include "read/assign.h"
#include "read/reader.h"
#include "read/record_values.h"
#include "read/sidefiles.h"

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
