#include "read/parse_body.h"

#include <cstdio>
#include <string>

#include "diag/cap.h"
#include "diag/msglog.h"
#include "model/notes.h"
#include "read/quick_record.h"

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

// The record's entry in the run object: its key, its form, its span, the span of each
// field it writes, and for each setting it carries over, the line of the record that gave it.
static std::string record_json(const kit_reader& in, const record_values& rec)
{
    std::string text = "{\"note\": \"" + note_name(rec.key + min_key) + "\", \"form\": \"" +
                       (rec.braced ? "braced" : "fields") + "\", " + span_members(rec.start, in.place());
    std::string written, carried;
    for (int f = 0; f < num_key_fields; f++) {
        std::string name = std::string("\"") + fields[key_id + f].name + "\": ";
        if (rec.field_from[f].line > 0)
            written += (written.empty() ? "" : ", ") + name + span_json(rec.field_from[f], rec.field_to[f]);
        if (!rec.gave[f] && f > 0 && rec.set_on[f] > 0)  // a record without a key takes the next free one
            carried += (carried.empty() ? "" : ", ") + name + std::to_string(rec.set_on[f]);
    }
    return text + ", \"fields\": {" + written + "}, \"carried_from\": {" + carried + "}}";
}

// A record with a bad key, or with no single yet, is not stored. One that takes a key
// an earlier record stored replaces it, which is told: two records for one key are
// more often a typing slip than a wish.
static void store_key(const kit_reader& in, key_table& keys, const record_values& rec, message_cap& reassigned)
{
    if (!rec.key_ok)
        return;
    int line = in.line_number();
    msg_where record_at = kit_span(line, rec.start, in.place());
    if (!rec.has_single) {
        report_at(error_sev, record_at, "key has no single.");
        return;
    }
    if (int earlier = keys.assigned_on(rec.key)) {
        cap_turn turn = reassigned.next();
        if (turn == cap_tell)
            report_at(warning_sev, record_at, "key %s was assigned on line %d; this record replaces it.",
                      note_name(rec.key + min_key).c_str(), earlier);
        else if (turn == cap_further)
            report_at(warning_sev, record_at, "further keys assigned again are replaced without a warning.");
    }
    keys.store(rec.key, rec.settings, line);
    if (message_log_on())
        log_run_member("keys", std::to_string(rec.key + min_key), record_json(in, rec));
}

static void read_braced_record(kit_reader& in, note_octaves& octaves, key_table& keys, record_values& rec,
                               const side_names& sides, message_cap& reassigned)
{
    if (!quick_record(in, octaves, rec, sides))
        run_statements(in, octaves, "}", [&](identif_t lhs, const value_t& rhs) { bod_exec(in, rec, sides, lhs, rhs); });
    store_key(in, keys, rec, reassigned);
}

// A failing field skips past the next ";" and loses the record; the fields
// before it have already changed the current values.
static void read_field_record(kit_reader& in, note_octaves& octaves, key_table& keys, record_values& rec,
                              const side_names& sides, message_cap& reassigned)
{
    if (quick_record(in, octaves, rec, sides)) {
        store_key(in, keys, rec, reassigned);
        return;
    }
    for (int id = key_id; id < err_id; id++)
        if (!parse_field(in, octaves, rec, sides, identif_t(id)))
            return;
    if (expect_semicolon(in, rec.start))
        store_key(in, keys, rec, reassigned);
}

void parse_body(kit_reader& in, note_octaves& octaves, key_table& keys, const side_names& sides)
{
    record_values rec;
    message_cap reassigned{max_reassign_warnings};
    while (!in.at_end()) {
        if (!find_free_key(keys, rec)) {
            report_at(warning_sev, kit_line(in.line_number()), "no more room in kit patch.");
            return;
        }
        in.eof_is_ok();  // the file may end only where a record could begin
        in.skipwhite();  // as lex_text does first: the record starts here
        rec.start = in.place();
        rec.braced = in.lex_text("{");
        if (in.eof_isnot_ok())
            break;
        rec.key_ok = true;
        for (int f = 0; f < num_key_fields; f++) {
            rec.field_from[f] = rec.field_to[f] = {0, 0};
            rec.gave[f] = false;
        }
        if (rec.braced)
            read_braced_record(in, octaves, keys, rec, sides, reassigned);
        else
            read_field_record(in, octaves, keys, rec, sides, reassigned);
    }
    std::printf("%d of %d keys assigned.\n", keys.assigned(), num_keys);
    log_run_value("summary", "{\"assigned\": " + std::to_string(keys.assigned()) + ", \"keys\": " +
                                 std::to_string(num_keys) + "}");
}

bool parse_field(kit_reader& in, note_octaves& octaves, record_values& rec, const side_names& sides, identif_t lhs)
{
    in.skipwhite();
    text_place from = in.place();
    if (in.lex_text(".")) {
        rec.field_from[lhs - key_id] = from;
        rec.field_to[lhs - key_id] = in.place();
        return true;
    }
    value_t value;
    parse_rhs(in, octaves, lhs, value);
    if (value.type == err_ty)
        return malformed_value(in, value.from);
    bod_exec(in, rec, sides, lhs, value);
    return true;
}

// A letter is a channel of its own, its index reported when it lies beyond H; a
// destination is looked up in the output patch.
static int channel_index(const kit_reader& in, const side_names& sides, outchan chan, const value_t& rhs)
{
    if (chan.kind == chan_letter)
        return in_bounds(in, channel_id, chan.number, rhs);
    return sides.channel_of(chan, rhs.where(in));
}

// An unknown single name is reported and stored as -1; the run then writes no dump.
static int single_number(const kit_reader& in, const side_names& sides, const value_t& rhs)
{
    if (rhs.type == string_ty)
        return sides.single_of(rhs.dat.stringd, rhs.where(in));
    return in_bounds(in, single_id, rhs.dat.intd, rhs);
}

// A key out of range leaves the current key as it was and blocks the record. Each
// value read is where the record writes its field, and the record the field's value
// now comes from.
void bod_exec(kit_reader& in, record_values& rec, const side_names& sides, identif_t lhs, const value_t& rhs)
{
    if (!type_ok(in, lhs, rhs))
        return;
    if (!is_key_field(lhs)) {
        wrong_section(in, rhs);
        return;
    }
    int f = lhs - key_id;
    rec.field_from[f] = rhs.from;
    rec.field_to[f] = rhs.to;
    rec.gave[f] = true;
    rec.set_on[f] = rec.start.line;
    int value = rhs.type == int_ty ? rhs.dat.intd : 0;
    key_settings& s = rec.settings;
    switch (lhs) {
    case key_id:
        in_bounds(in, key_id, value, rhs);
        if (within(key_id, value))
            rec.key = value - min_key;
        else
            rec.key_ok = false;
        break;
    case single_id:
        s[single_id] = single_number(in, sides, rhs);
        rec.has_single = true;
        break;
    case channel_id:
        s[channel_id] = channel_index(in, sides, rhs.type == outchan_ty ? rhs.dat.chan : chan_of_number(value), rhs);
        break;
    default:  // a number, or a note's number
        s[lhs] = in_bounds(in, lhs, value, rhs);
        break;
    }
}
