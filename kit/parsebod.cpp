// The kit body: key records, braced or in six fields, stored into the key table.
#include <cstdio>

#include "diag/errors.h"
#include "kit/decode.h"
#include "kit/kit.h"

// The first key index at or after from whose bit is set in free_keys, or -1.
static int next_free(const unsigned long long* free_keys, int from)
{
    for (int w = from / 64; w < 2; w++) {
        unsigned long long bits = free_keys[w];
        if (w == from / 64)
            bits &= ~0ULL << (from % 64);
        if (bits)
            return w * 64 + __builtin_ctzll(bits);
    }
    return -1;
}

// The first free key at or after the current one, wrapping after the highest.
// Returns 0 when every key is taken.
int kit_t::find_free_key()
{
    int found = next_free(free_keys, key);
    if (found < 0)
        found = next_free(free_keys, 0);
    if (found < 0)
        return 0;
    key = found;
    return 1;
}

// A record with a bad key, or with no single yet, is not stored. One that takes a key
// an earlier record stored replaces it, which is told: two records for one key are
// more often a typing slip than a wish.
void kit_t::store_key()
{
    if (!key_ok)
        return;
    if (single == int_err) {
        line_error(lineno, "key has no single.");
        return;
    }
    single_key& k = keyarr[key];
    if (k.assigned)
        line_warn(lineno, "key %s was assigned on line %d; this record replaces it.",
                  note_name(key + min_key).c_str(), k.line);
    k.line = lineno;
    k.assigned = 1;
    free_keys[key / 64] &= ~(1ULL << (key % 64));
    k.single = uchar(single);
    k.pitch = uchar(pitch);
    k.tune = uchar(tune + tune_bias);
    k.level = uchar(level);
    k.channel = uchar(channel);
}

void kit_t::read_braced_record()
{
    run_statements("}", &kit_t::bod_exec);
    store_key();
}

// A failing field skips past the next ";" and loses the record; the fields
// before it have already changed the current values.
void kit_t::read_field_record()
{
    for (int id = key_id; id <= channel_id; id++)
        if (parse_field(identif_t(id)))
            return;
    if (expect_semicolon() == 0)
        store_key();
}

void kit_t::parse_body()
{
    key = 0;
    single = int_err;
    pitch = default_pitch;
    tune = default_tune;
    level = default_level;
    channel = default_channel_index;
    while (!eofp) {
        if (!find_free_key()) {
            line_warn(lineno, "no more room in kit patch.");
            return;
        }
        eof_is_ok();  // the file may end only where a record could begin
        int braced = lex_text("{");
        if (eof_isnot_ok())
            break;
        key_ok = true;
        if (braced)
            read_braced_record();
        else
            read_field_record();
    }
    int count = 0;
    for (int k = 0; k < num_keys; k++)
        count += keyarr[k].assigned;
    std::printf("%d of %d keys assigned.\n", count, num_keys);
}

// "." keeps the current value. A field without a value is reported and skipped
// past the next ";".
int kit_t::parse_field(identif_t lhs)
{
    if (lex_text("."))
        return 0;
    value_t value = parse_rhs(lhs);
    if (value.type == err_ty)
        return malformed_value();
    bod_exec(lhs, value);
    return 0;
}

// Letter values are output channel letters (108 up is out of range); any other
// value is a destination to be found in the output patch.
void kit_t::set_channel(int value)
{
    if (is_letter_value(value))
        channel = in_bounds(channel_id, value - letter_base);
    else
        channel = outchan_lookup(value);
}

void kit_t::set_single(const value_t& rhs)
{
    if (rhs.type == string_ty)
        single = index_of(single_lookup(rhs.dat.stringd));
    else
        single = index_of(in_bounds(single_id, rhs.dat.intd));
}

// A key out of range leaves the current key as it was and blocks the record.
void kit_t::bod_exec(identif_t lhs, value_t rhs)
{
    if (!type_ok(lhs, rhs))
        return;
    int value = rhs.type == int_ty ? rhs.dat.intd : 0;
    switch (lhs) {
    case key_id:
        in_bounds(key_id, value);
        if (within(key_id, value))
            key = value - min_key;
        else
            key_ok = false;
        break;
    case single_id:
        set_single(rhs);
        break;
    case pitch_id:
        pitch = in_bounds(pitch_id, value);
        break;
    case tune_id:
        tune = in_bounds(tune_id, value);
        break;
    case level_id:
        level = in_bounds(level_id, value);
        break;
    case channel_id:
        set_channel(value);
        break;
    default:
        wrong_section();
    }
}
