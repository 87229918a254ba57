// The key table: the settings of each of the 88 keys that key records assign.
#ifndef ZEB_MODEL_KEYS_H
#define ZEB_MODEL_KEYS_H

#include "model/fields.h"

// One key's settings in kit-file units, as a key record gives them and a dump holds them:
// by identifier, single_id on (a single 1..64, a pitch's note number, the
// tune -50..50, the level, the output channel index 0..7 for A..H).
struct key_settings {
    bool used = false;  // false: no record set the key, and its dump block is all 0x00
    int values[num_settings] = {};

    int& operator[](identif_t id) { return values[id - first_setting]; }
    int operator[](identif_t id) const { return values[id - first_setting]; }
};

// The settings the first key record starts from: each field's fallback.
key_settings first_settings();

// Keys by index: key number - min_key.
class key_table {
public:
    key_table();
    // The first free key index at or after from, wrapping after the highest; -1 when
    // every key is taken.
    int free_from(int from) const;
    // The line of the record that assigned key k, or 0 while none has.
    int assigned_on(int k) const { return lines[k]; }
    void store(int k, const key_settings& settings, int line);
    const key_settings& at(int k) const { return keys[k]; }
    int assigned() const;
    // How many records so far gave a key that an earlier one had assigned; counts this one.
    int count_reassigned() { return reassigned < max_count ? reassigned++ : reassigned; }

private:
    static const int max_count = 1 << 30;
    int reassigned = 0;
    key_settings keys[num_keys];
    int lines[num_keys];
    unsigned long long free_bits[2];  // bit k % 64 of word k / 64: key index k is not assigned
};

#endif
