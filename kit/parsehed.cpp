// The kit header: settings up to the word "keys:".
#include <cstring>

#include "diag/errors.h"
#include "kit/kit.h"

// Ends at "keys:" exactly; the end of the file before it is fatal.
void kit_t::parse_header() { run_statements("keys:", &kit_t::hdr_exec); }

// The name keeps its first 10 characters; the cut is told unless the string itself
// was already reported as too long. A byte of 128 or more would be a status byte
// inside the sysex message, so such a name is refused.
void kit_t::set_name(const char* text)
{
    for (const char* p = text; *p; p++)
        if (static_cast<unsigned char>(*p) >= 0x80) {
            line_error(lineno, "kit name must be ASCII.");
            return;
        }
    size_t n = std::strlen(text);
    bool cut = n > size_t(name_bytes);
    if (cut)
        n = name_bytes;
    std::memcpy(name, text, n);
    name[n] = '\0';
    if (cut && !string_cut)
        line_warn(lineno, "kit name cut to 10 characters.");
}

// Whether a header value in range replaces a different one that a flag set.
static bool overrides(int flag, identif_t id, int value)
{
    return flag != int_err && within(id, value) && value != flag;
}

// Out-of-range values are reported and stored; the run then writes no dump.
// The header wins over the flags, but not silently.
void kit_t::hdr_exec(identif_t lhs, value_t rhs)
{
    if (!type_ok(lhs, rhs))
        return;
    if (lhs >= key_id) {
        wrong_section();
        return;
    }
    int value = rhs.type == int_ty ? in_bounds(lhs, rhs.dat.intd) : 0;
    switch (lhs) {
    case midichan_id:
        if (overrides(flag_channel, lhs, value))
            line_warn(lineno, "MIDI-channel = %d overrides -c %d.", value, flag_channel);
        midi_channel = value;
        break;
    case patchnum_id:
        if (overrides(flag_patchno, lhs, value))
            line_warn(lineno, "patchnum = %d overrides -n %d.", value, flag_patchno);
        kit_patchno = value;
        break;
    case usecard_id:
        if (overrides(flag_card, lhs, value))
            line_warn(lineno, "use-card = %d overrides -x.", value);
        int_vs_card = value == 0 ? 1 : 0;
        break;
    case name_id:
        set_name(rhs.dat.stringd);
        break;
    case volume_id:
        volume = uchar(value);
        break;
    case output_id:
        output_patch = uchar(index_of(value));
        if (within(output_id, value))
            read_outpatch(output_patch);  // no file is tried for a patch that cannot exist
        break;
    case singles_id:
        read_singles(rhs.dat.stringd);
        break;
    case transpose_id:
        transpose = value;
        break;
    default:  // transfine_id
        transp_fine = value;
    }
}
