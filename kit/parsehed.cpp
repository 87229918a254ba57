// The kit header: settings up to the word "keys:".
#include <cstring>

#include "driver/errors.h"
#include "kit/kit.h"

// Ends at "keys:" exactly; the end of the file before it is fatal.
void kit_t::parse_header()
{
    while (!lex_text("keys:")) {
        identif_t lhs;
        value_t rhs;
        rhs.type = err_ty;
        if (parse_assignment(lhs, rhs) == 0)
            hdr_exec(lhs, rhs);
    }
}

// The name keeps its first 10 characters. A byte of 128 or more would be a
// status byte inside the sysex message, so such a name is refused.
void kit_t::set_name(const char* text)
{
    for (const char* p = text; *p; p++)
        if (static_cast<unsigned char>(*p) >= 0x80) {
            error("line %d: kit name must be ASCII.", lineno);
            return;
        }
    size_t n = std::strlen(text);
    if (n > size_t(name_len - 1))
        n = name_len - 1;
    std::memcpy(name, text, n);
    name[n] = '\0';
}

// Out-of-range values are reported and stored; the run then writes no dump.
void kit_t::hdr_exec(identif_t lhs, value_t rhs)
{
    if (!type_ok(lhs, rhs))
        return;
    int value = rhs.type == int_ty ? rhs.dat.intd : 0;
    switch (lhs) {
    case midichan_id:
        midi_channel = int_range(value, 1, 16, lineno);
        break;
    case patchnum_id:
        kit_patchno = int_range(value, 1, 16, lineno);
        break;
    case usecard_id:
        int_vs_card = int_range(value, 0, 1, lineno) == 0 ? 1 : 0;
        break;
    case name_id:
        set_name(rhs.dat.stringd);
        break;
    case volume_id:
        volume = uchar(int_range(value, 0, 100, lineno));
        break;
    case output_id:
        output_patch = uchar(int_range(value, 1, 16, lineno) - 1);
        if (value >= 1 && value <= 16)  // no file is tried for a patch that cannot exist
            read_outpatch(output_patch);
        break;
    case singles_id:
        read_singles(rhs.dat.stringd);
        break;
    case transpose_id:
        transpose = int_range(value, -115, 115, lineno);
        break;
    case transfine_id:
        transp_fine = int_range(value, -100, 100, lineno);
        break;
    default:
        error("line %d: unexpected name on left-hand side.", lineno);
    }
}
