// Assignments: identifier "=" value ";", in the header and in braced key records.
#include <array>
#include <cstring>
#include <string>

#include "diag/errors.h"
#include "kit/kit.h"
#include "text/utils.h"

// Identifiers are compared exactly, case and all; their first bytes and lengths
// first, as most of them differ there.
identif_t kit_t::parse_lhs()
{
    static constexpr auto lengths = [] {
        std::array<size_t, err_id> n{};
        for (int id = 0; id < err_id; id++)
            n[size_t(id)] = std::char_traits<char>::length(identifs[id].name);
        return n;
    }();
    skipwhite();
    const char* word = lex_word();
    for (int id = 0; id < err_id; id++)
        if (identifs[id].name[0] == word[0] && lengths[size_t(id)] == word_len &&
            std::memcmp(identifs[id].name, word, word_len) == 0)
            return identif_t(id);
    return err_id;
}

// Tries the lexers the identifier allows, in a fixed order, each starting where the
// one before left off: a lexer that consumed input shapes what the next one sees.
value_t kit_t::parse_rhs(identif_t lhs)
{
    int allowed = identifs[lhs].types;
    int& oct = lhs == key_id ? key_oct : pitch_oct;
    if ((allowed & string_ty) && lex_string(hrhs.dat.stringd) == 0) {
        hrhs.type = string_ty;
        return hrhs;
    }
    int value = int_err;
    if (allowed & int_ty)
        value = lex_int();
    if (value == int_err && (allowed & single_ty))
        value = lex_single();
    if (value == int_err && (allowed & outchan_ty))
        value = lex_indi_out();
    if (value == int_err && (allowed & outchan_ty))
        value = lex_outchan();
    if (value == int_err && (allowed & note_ty))
        value = lex_note(oct);
    if (value == int_err) {
        hrhs.type = err_ty;
        return hrhs;
    }
    hrhs.type = int_ty;
    hrhs.dat.intd = value;
    return hrhs;
}

// 0 when a whole statement was read; 1 after an error, skipped past the next ";".
int kit_t::parse_assignment(identif_t& lhs, value_t& rhs)
{
    lhs = parse_lhs();
    if (lhs == err_id) {
        line_error(lineno, "unknown identifier.");
    } else if (!lex_text("=")) {
        line_error(lineno, "missing \"=\".");
    } else {
        rhs = parse_rhs(lhs);
        if (rhs.type == err_ty)
            return malformed_value();
        return expect_semicolon();
    }
    skipline();
    return 1;
}

// Reads statements up to the literal end, consumed, and carries out each one read
// without error; a statement with an error has been skipped and changes nothing.
void kit_t::run_statements(const char* end, void (kit_t::*exec)(identif_t, value_t))
{
    while (!lex_text(end)) {
        identif_t lhs;
        value_t rhs;
        rhs.type = err_ty;
        if (parse_assignment(lhs, rhs) == 0)
            (this->*exec)(lhs, rhs);
    }
}

// Both report and skip past the next ";"; each returns 1 after an error.
int kit_t::malformed_value()
{
    line_error(lineno, "malformed value.");
    skipline();
    return 1;
}

int kit_t::expect_semicolon()
{
    if (lex_text(";"))
        return 0;
    line_error(lineno, "missing semicolon.");
    skipline();
    return 1;
}

// A header setting in a key record, or a key-record value in the header.
void kit_t::wrong_section() { line_error(lineno, "unexpected name on left-hand side."); }

int int_range(int val, int min, int max, int lineno)
{
    if (val < min || val > max)
        line_error(lineno, "value out of range (%d to %d).", min, max);
    return val;
}

// Reports a value outside the identifier's bounds and hands it back unchanged.
int kit_t::in_bounds(identif_t lhs, int value)
{
    return int_range(value, identifs[lhs].bounds.lo, identifs[lhs].bounds.hi, lineno);
}

// The executors' guard: a value of a kind that the identifier does not take has no effect.
int kit_t::type_ok(identif_t lhs, const value_t& rhs)
{
    if (rhs.type & identifs[lhs].types)
        return 1;
    line_error(lineno, "type mismatch.");
    return 0;
}
