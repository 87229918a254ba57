#include "read/parse_header.h"

#include <cstring>

#include "diag/cap.h"
#include "diag/msglog.h"

void parse_header(kit_reader& in, note_octaves& octaves, kit_header& header, side_names& sides,
                  const setting_hook& told)
{
    message_cap names_cut{flood_limit};
    run_statements(in, octaves, "keys:", [&](identif_t lhs, const value_t& rhs) {
        if (hdr_exec(in, header, sides, lhs, rhs, told, names_cut) && message_log_on())
            log_run_member("header", fields[lhs].name, span_json(rhs.from, rhs.to));
    });
    // The reader stands just past "keys:", which lies whole on its line: an editor of
    // the text learns there where the body begins, also when it holds no record.
    if (message_log_on()) {
        text_place end = in.place();
        log_run_value("body", span_json({end.line, end.column - int(std::strlen("keys:"))}, end));
    }
}

// The name keeps its first 10 characters; the cut is told unless the string itself
// was already reported as too long. A byte of 128 or more would be a status byte
// inside the sysex message, so such a name is refused.
static void set_name(const kit_reader& in, kit_header& header, const value_t& rhs, message_cap& names_cut)
{
    const char* text = rhs.dat.stringd;
    for (const char* p = text; *p; p++)
        if (static_cast<unsigned char>(*p) >= 0x80) {
            report_at(error_sev, rhs.where(in), "kit name must be ASCII.");
            return;
        }
    size_t n = std::strlen(text);
    bool cut = n > size_t(kit_name_max);
    if (cut)
        n = kit_name_max;
    std::memcpy(header.name, text, n);
    header.name[n] = '\0';
    cap_turn turn = cut && !in.string_was_cut() ? names_cut.next() : cap_silent;
    if (turn == cap_tell)
        report_at(warning_sev, rhs.where(in), "kit name cut to 10 characters.");
    else if (turn == cap_further)
        report_at(warning_sev, rhs.where(in), "further kit names are cut without a warning.");
}

// Out-of-range numbers are reported and stored; the run then writes no dump. The hook
// hears of every number set, so that the driver can tell where the header overrides a
// flag.
bool hdr_exec(kit_reader& in, kit_header& header, side_names& sides, identif_t lhs, const value_t& rhs,
              const setting_hook& told, message_cap& names_cut)
{
    if (!type_ok(in, lhs, rhs))
        return false;
    if (is_key_field(lhs) || lhs == err_id) {
        wrong_section(in, rhs);
        return false;
    }
    if (lhs == name_id) {
        set_name(in, header, rhs, names_cut);
        return true;
    }
    if (lhs == singles_id) {
        sides.read_singles(rhs.dat.stringd, rhs.where(in));
        return true;
    }
    int value = in_bounds(in, lhs, rhs.dat.intd, rhs);
    if (told)
        told(lhs, value, rhs.where(in));
    set_header_number(header, lhs, value);
    if (lhs == output_id && within(output_id, value))
        sides.read_outpatch(value);  // no file is tried for a patch that cannot exist
    return true;
}
