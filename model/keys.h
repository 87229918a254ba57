// The key table: the settings of each of the 88 keys that key records assign.
#ifndef ZEB_MODEL_KEYS_H
#define ZEB_MODEL_KEYS_H

#include "model/identifs.h"

// One key's settings in kit-file units, as a key record gives them and a dump holds them.
struct key_settings {
    bool used;    // false: no record set the key, and its dump block is five 0x00 bytes
    int single;   // 1..64
    int pitch;    // note number 0..115
    int tune;     // -50..50
    int level;    // 0..100
    int channel;  // output channel index 0..7, A..H
};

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
