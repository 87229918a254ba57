/*
 * Keeps key settings beside a bitmap of free keys; storing a key clears its bit, so finding a free
 * one tests two words, not 88 entries.
 */
#include "model/keys.h"

key_settings first_settings()
{
    key_settings s;
    for (int id = first_setting; id < err_id; id++)
        s[identif_t(id)] = fields[id].fallback;
    return s;
}

key_table::key_table() : keys(), lines()
{
    free_bits[0] = ~0ULL;
    // Keys 64 to 87 are the low 24 bits; the rest stay 0, so no search returns an index past the
    // table.
    free_bits[1] = (1ULL << (num_keys - 64)) - 1;
}

// The first key index at or after from whose bit is set in free_bits, or -1.
static int next_free(const unsigned long long* free_bits, int from)
{
    for (int w = from / 64; w < 2; w++) {
        unsigned long long bits = free_bits[w];
        // From 70, this drops bits 0 to 5 of word 1.
        if (w == from / 64)
            bits &= ~0ULL << (from % 64);
        if (bits)
            return w * 64 + __builtin_ctzll(bits);
    }
    return -1;
}

int key_table::free_from(int from) const
{
    int found = next_free(free_bits, from);
    return found >= 0 ? found : next_free(free_bits, 0);
}

void key_table::store(int k, const key_settings& settings, int line)
{
    keys[k] = settings;
    // Must follow the copy, which brings the caller's own flag.
    keys[k].used = true;
    lines[k] = line;
    free_bits[k / 64] &= ~(1ULL << (k % 64));
}

int key_table::assigned() const
{
    int count = 0;
    for (const key_settings& k : keys)
        count += k.used;
    return count;
}
