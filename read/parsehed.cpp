#include "read/parsehed.h"

#include <cstring>

#include "diag/msglog.h"

void parse_header(kit_reader& in, kit_header& header, side_names& sides)
{
    run_statements(in, "keys:", [&](identif_t lhs, const value_t& rhs) {
        if (hdr_exec(in, header, sides, lhs, rhs) && message_log_on())
            log_run_member("header", identifs[lhs].name, span_json(rhs.from, rhs.to));
    });
}

// The name keeps its first 10 characters; the cut is told unless the string itself
// was already reported as too long. A byte of 128 or more would be a status byte
// inside the sysex message, so such a name is refused.
static void set_name(const kit_reader& in, kit_header& header, const char* text)
{
    for (const char* p = text; *p; p++)
        if (static_cast<unsigned char>(*p) >= 0x80) {
            line_error(in.line_number(), "kit name must be ASCII.");
            return;
        }
    size_t n = std::strlen(text);
    bool cut = n > size_t(kit_name_max);
    if (cut)
        n = kit_name_max;
    std::memcpy(header.name, text, n);
    header.name[n] = '\0';
    if (cut && !in.string_was_cut())
        line_warn(in.line_number(), "kit name cut to 10 characters.");
}

// Whether a header value in range replaces a different one that a flag set.
static bool overrides(int flag, identif_t id, int value)
{
    return flag != int_err && within(id, value) && value != flag;
}

// Out-of-range values are reported and stored; the run then writes no dump.
// The header wins over the flags, but not silently.
bool hdr_exec(kit_reader& in, kit_header& header, side_names& sides, identif_t lhs, const value_t& rhs)
{
    if (!type_ok(in, lhs, rhs))
        return false;
    int line = in.line_number();
    const kit_flags& flags = header.flags;
    // A setting's number, reported when it is out of range; a string has none.
    auto bounded = [&] { return rhs.type == int_ty ? in_bounds(in, lhs, rhs.dat.intd) : 0; };
    int value;
    switch (lhs) {
    case midichan_id:
        value = bounded();
        if (overrides(flags.channel, lhs, value))
            line_warn(line, "MIDI-channel = %d overrides -c %d.", value, flags.channel);
        header.midi_channel = value;
        return true;
    case patchnum_id:
        value = bounded();
        if (overrides(flags.patch, lhs, value))
            line_warn(line, "patchnum = %d overrides -n %d.", value, flags.patch);
        header.patch = value;
        return true;
    case usecard_id:
        value = bounded();
        if (overrides(flags.card, lhs, value))
            line_warn(line, "use-card = %d overrides -x.", value);
        header.card = value != 0;
        return true;
    case name_id:
        set_name(in, header, rhs.dat.stringd);
        return true;
    case volume_id:
        header.volume = bounded();
        return true;
    case output_id:
        value = bounded();
        header.output = static_cast<unsigned char>(index_of(value));
        if (within(output_id, value))
            sides.read_outpatch(value);  // no file is tried for a patch that cannot exist
        return true;
    case singles_id:
        sides.read_singles(rhs.dat.stringd, line);
        return true;
    case transpose_id:
        header.transpose = bounded();
        return true;
    case transfine_id:
        header.transfine = bounded();
        return true;
    case key_id:
    case single_id:
    case pitch_id:
    case tune_id:
    case level_id:
    case channel_id:
    case err_id:
        wrong_section(in);
        return false;
    }
    return false;
}
