// What a key record being read has given so far, which both of the body's readers fill.
#ifndef ZEB_READ_RECORD_VALUES_H
#define ZEB_READ_RECORD_VALUES_H

#include "model/fields.h"
#include "model/keys.h"
#include "read/reader.h"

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

#endif
