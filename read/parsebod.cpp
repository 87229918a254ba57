#include "read/parsebod.h"

#include <cstdio>

#include "diag/msglog.h"
#include "model/notes.h"

// The first free key at or after the current one, wrapping after the highest.
// Returns false when every key is taken.
static bool find_free_key(const key_table& keys, record_values& rec)
{
    int found = keys.free_from(rec.key);
    if (found < 0)
        return false;
    rec.key = found;
    return true;
}

// Warnings of keys assigned again stop after this many in one kit, so that a kit that
// assigns its keys twice over cannot bury the rest under them.
const int max_reassign_warnings = 100;

// A record with a bad key, or with no single yet, is not stored. One that takes a key
// an earlier record stored replaces it, which is told: two records for one key are
// more often a typing slip than a wish.
static void store_key(const kit_reader& in, key_table& keys, const record_values& rec)
{
    if (!rec.key_ok)
        return;
    int line = in.line_number();
    if (!rec.has_single) {
        line_error(line, "key has no single.");
        return;
    }
    if (int earlier = keys.assigned_on(rec.key)) {
        int told = keys.count_reassigned();
        if (told < max_reassign_warnings)
            line_warn(line, "key %s was assigned on line %d; this record replaces it.",
                      note_name(rec.key + min_key).c_str(), earlier);
        else if (told == max_reassign_warnings)
            line_warn(line, "further keys assigned again are replaced without a warning.");
    }
    keys.store(rec.key, rec.settings, line);
    if (message_log_on()) {
        log_run_member("keys", std::to_string(rec.key + min_key),
                       "{\"note\": \"" + note_name(rec.key + min_key) + "\", " + span_members(rec.start, in.place()) + "}");
    }
}

static void read_braced_record(kit_reader& in, key_table& keys, record_values& rec, const side_names& sides)
{
    run_statements(in, "}", [&](identif_t lhs, const value_t& rhs) { bod_exec(in, rec, sides, lhs, rhs); });
    store_key(in, keys, rec);
}

// A failing field skips past the next ";" and loses the record; the fields
// before it have already changed the current values.
static void read_field_record(kit_reader& in, key_table& keys, record_values& rec, const side_names& sides)
{
    for (int id = key_id; id <= channel_id; id++)
        if (parse_field(in, rec, sides, identif_t(id)))
            return;
    if (expect_semicolon(in) == 0)
        store_key(in, keys, rec);
}

void parse_body(kit_reader& in, key_table& keys, const side_names& sides)
{
    record_values rec;
    while (!in.at_end()) {
        if (!find_free_key(keys, rec)) {
            line_warn(in.line_number(), "no more room in kit patch.");
            return;
        }
        in.eof_is_ok();  // the file may end only where a record could begin
        in.skipwhite();  // as lex_text does first: the record starts here
        rec.start = in.place();
        int braced = in.lex_text("{");
        if (in.eof_isnot_ok())
            break;
        rec.key_ok = true;
        if (braced)
            read_braced_record(in, keys, rec, sides);
        else
            read_field_record(in, keys, rec, sides);
    }
    std::printf("%d of %d keys assigned.\n", keys.assigned(), num_keys);
    log_run_value("summary", "{\"assigned\": " + std::to_string(keys.assigned()) + ", \"keys\": " +
                                 std::to_string(num_keys) + "}");
}

int parse_field(kit_reader& in, record_values& rec, const side_names& sides, identif_t lhs)
{
    if (in.lex_text("."))
        return 0;
    value_t value = parse_rhs(in, lhs);
    if (value.type == err_ty)
        return malformed_value(in);
    bod_exec(in, rec, sides, lhs, value);
    return 0;
}

// A letter is a channel of its own, its index reported when it lies beyond H; a
// destination is looked up in the output patch.
static int channel_index(const kit_reader& in, const side_names& sides, outchan chan)
{
    if (chan.kind == chan_letter)
        return in_bounds(in, channel_id, chan.number);
    return sides.channel_of(chan, in.line_number());
}

// An unknown single name is reported and stored as -1; the run then writes no dump.
static void set_single(const kit_reader& in, record_values& rec, const side_names& sides, const value_t& rhs)
{
    if (rhs.type == string_ty)
        rec.settings.single = sides.single_of(rhs.dat.stringd, in.line_number());
    else
        rec.settings.single = in_bounds(in, single_id, rhs.dat.intd);
    rec.has_single = true;
}

// A key out of range leaves the current key as it was and blocks the record.
void bod_exec(kit_reader& in, record_values& rec, const side_names& sides, identif_t lhs, const value_t& rhs)
{
    if (!type_ok(in, lhs, rhs))
        return;
    int value = rhs.type == int_ty ? rhs.dat.intd : 0;
    key_settings& s = rec.settings;
    switch (lhs) {
    case key_id:
        in_bounds(in, key_id, value);
        if (within(key_id, value))
            rec.key = value - min_key;
        else
            rec.key_ok = false;
        break;
    case single_id:
        set_single(in, rec, sides, rhs);
        break;
    case pitch_id:
        s.pitch = in_bounds(in, pitch_id, value);
        break;
    case tune_id:
        s.tune = in_bounds(in, tune_id, value);
        break;
    case level_id:
        s.level = in_bounds(in, level_id, value);
        break;
    case channel_id:
        s.channel = channel_index(in, sides, rhs.type == outchan_ty ? rhs.dat.chan : chan_of_number(value));
        break;
    case midichan_id:
    case patchnum_id:
    case usecard_id:
    case name_id:
    case volume_id:
    case output_id:
    case singles_id:
    case transpose_id:
    case transfine_id:
    case err_id:
        wrong_section(in);
        break;
    }
}
