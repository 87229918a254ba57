#include "read/assign.h"

#include <array>
#include <cstring>
#include <string>

#include "read/reader.h"

// Identifiers are compared exactly, case and all; their first bytes and lengths
// first, as most of them differ there. The body's come last in the table and are
// the most looked up (a kit may hold a million records), so the search starts there.
identif_t parse_lhs(kit_reader& in)
{
    static constexpr auto lengths = [] {
        std::array<size_t, err_id> n{};
        for (int id = 0; id < err_id; id++)
            n[size_t(id)] = std::char_traits<char>::length(identifs[id].name);
        return n;
    }();
    in.skipwhite();
    const char* word = in.lex_word();
    size_t len = in.word_length();
    for (int id = err_id - 1; id >= 0; id--)
        if (identifs[id].name[0] == word[0] && lengths[size_t(id)] == len &&
            std::memcmp(identifs[id].name, word, len) == 0)
            return identif_t(id);
    return err_id;
}

// An output channel: an individual output, else a letter. Each lexer starts where
// the one before left off.
static outchan lex_channel(kit_reader& in)
{
    outchan chan = in.lex_indi_out();
    return chan.kind != chan_none ? chan : in.lex_outchan();
}

// Tries the lexers the identifier allows, in a fixed order, each starting where the
// one before left off: a lexer that consumed input shapes what the next one sees.
value_t parse_rhs(kit_reader& in, identif_t lhs)
{
    value_t rhs;
    int allowed = identifs[lhs].types;
    int& oct = lhs == key_id ? in.key_octave : in.pitch_octave;
    if ((allowed & string_ty) && in.lex_string(rhs.dat.stringd) == 0) {
        rhs.type = string_ty;
        return rhs;
    }
    int value = int_err;
    if (allowed & int_ty)
        value = in.lex_int();
    if (value == int_err && (allowed & single_ty))
        value = in.lex_single();
    if (value == int_err && (allowed & outchan_ty)) {
        rhs.dat.chan = lex_channel(in);
        rhs.type = rhs.dat.chan.kind == chan_none ? err_ty : outchan_ty;
        return rhs;
    }
    if (value == int_err && (allowed & note_ty))
        value = in.lex_note(oct);
    rhs.type = value == int_err ? err_ty : int_ty;
    rhs.dat.intd = value;
    return rhs;
}

int parse_assignment(kit_reader& in, identif_t& lhs, value_t& rhs)
{
    lhs = parse_lhs(in);
    if (lhs == err_id) {
        line_error(in.line_number(), "unknown identifier.");
    } else if (!in.lex_text("=")) {
        line_error(in.line_number(), "missing \"=\".");
    } else {
        in.skipwhite();  // as every lexer does first: the value starts here
        text_place from = in.place();
        rhs = parse_rhs(in, lhs);
        rhs.from = from;
        rhs.to = in.place();
        if (rhs.type == err_ty)
            return malformed_value(in);
        return expect_semicolon(in);
    }
    in.skipline();
    return 1;
}

int malformed_value(kit_reader& in)
{
    line_error(in.line_number(), "malformed value.");
    in.skipline();
    return 1;
}

int expect_semicolon(kit_reader& in)
{
    if (in.lex_text(";"))
        return 0;
    line_error(in.line_number(), "missing semicolon.");
    in.skipline();
    return 1;
}

void wrong_section(const kit_reader& in) { line_error(in.line_number(), "unexpected name on left-hand side."); }

int in_bounds(const kit_reader& in, identif_t lhs, int value)
{
    return int_range(value, identifs[lhs].bounds.lo, identifs[lhs].bounds.hi, in.line_number());
}

bool type_ok(const kit_reader& in, identif_t lhs, const value_t& rhs)
{
    if (rhs.type & identifs[lhs].types)
        return true;
    line_error(in.line_number(), "type mismatch.");
    return false;
}
