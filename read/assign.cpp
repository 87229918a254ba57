#include "read/assign.h"

#include <array>
#include <cstring>
#include <string>

#include "read/reader.h"

// Names are a few bytes long: a loop compares them sooner than a call.
static bool same_bytes(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; i++)
        if (a[i] != b[i])
            return false;
    return true;
}

// Identifiers are compared exactly, case and all, each only with the names of its first
// byte and its length: the body's identifiers are looked up a million times in a large kit.
identif_t parse_lhs(kit_reader& in)
{
    // By first byte, the last identifier of the table with it; by identifier, the one
    // before it with the same first byte; err_id where there is none.
    struct by_first_byte {
        std::array<identif_t, 256> last{};
        std::array<identif_t, err_id> before{};
        std::array<size_t, err_id> length{};
    };
    static constexpr by_first_byte names = [] {
        by_first_byte t{};
        for (auto& id : t.last)
            id = err_id;
        for (int id = 0; id < err_id; id++) {
            uchar first = uchar(fields[id].name[0]);
            t.before[size_t(id)] = t.last[first];
            t.last[first] = identif_t(id);
            t.length[size_t(id)] = std::char_traits<char>::length(fields[id].name);
        }
        return t;
    }();
    word_span word = in.lex_word();
    if (word.len == 0)
        return err_id;
    for (identif_t id = names.last[uchar(word.text[0])]; id != err_id; id = names.before[size_t(id)])
        if (names.length[size_t(id)] == word.len && same_bytes(fields[id].name, word.text, word.len))
            return id;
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
// Returns the kind of value read into rhs.
static type_t read_rhs(kit_reader& in, note_octaves& octaves, identif_t lhs, value_t& rhs)
{
    int allowed = fields[lhs].types;
    int& oct = lhs == key_id ? octaves.key : octaves.pitch;
    if ((allowed & string_ty) && in.lex_string(rhs.dat.stringd) == string_read)
        return string_ty;
    int value = int_err;
    if (allowed & int_ty)
        value = in.lex_int();
    if (value == int_err && (allowed & single_ty))
        value = in.lex_single();
    if (value == int_err && (allowed & outchan_ty)) {
        rhs.dat.chan = lex_channel(in);
        return rhs.dat.chan.kind == chan_none ? err_ty : outchan_ty;
    }
    if (value == int_err && (allowed & note_ty))
        value = in.lex_note(oct);
    rhs.dat.intd = value;
    return value == int_err ? err_ty : int_ty;
}

void parse_rhs(kit_reader& in, note_octaves& octaves, identif_t lhs, value_t& rhs)
{
    in.skipwhite();  // as every lexer does first: the value starts here
    rhs.from = in.place();
    rhs.type = read_rhs(in, octaves, lhs, rhs);
    rhs.to = in.place();
}

// The statement's place for its own messages: from its identifier to where reading stands.
bool parse_assignment(kit_reader& in, note_octaves& octaves, identif_t& lhs, value_t& rhs)
{
    in.skipwhite();
    text_place start = in.place();
    lhs = parse_lhs(in);
    text_place name_end = in.place();
    if (lhs == err_id) {
        report_at(error_sev, kit_span(in.line_number(), start, name_end), "unknown identifier.");
    } else if (!in.lex_text("=")) {
        report_at(error_sev, kit_span(in.line_number(), start, in.place()), "missing \"=\".");
    } else {
        parse_rhs(in, octaves, lhs, rhs);
        rhs.name_from = start;
        rhs.name_to = name_end;
        if (rhs.type == err_ty)
            return malformed_value(in, rhs.from);
        return expect_semicolon(in, start);
    }
    in.skipline();
    return false;
}

bool malformed_value(kit_reader& in, text_place from)
{
    report_at(error_sev, kit_span(in.line_number(), from, in.place()), "malformed value.");
    in.skipline();
    return false;
}

bool expect_semicolon(kit_reader& in, text_place from)
{
    if (in.lex_text(";"))
        return true;
    report_at(error_sev, kit_span(in.line_number(), from, in.place()), "missing semicolon.");
    in.skipline();
    return false;
}

void wrong_section(const kit_reader& in, const value_t& rhs)
{
    report_at(error_sev, kit_span(in.line_number(), rhs.name_from, rhs.name_to), "unexpected name on left-hand side.");
}

// The place is made only for the message: most values are in bounds.
int in_bounds(const kit_reader& in, identif_t lhs, int value, const value_t& rhs)
{
    if (within(lhs, value))
        return value;
    return int_range(value, fields[lhs].bounds.lo, fields[lhs].bounds.hi, rhs.where(in));
}

bool type_ok(const kit_reader& in, identif_t lhs, const value_t& rhs)
{
    if (rhs.type & fields[lhs].types)
        return true;
    report_at(error_sev, rhs.where(in), "type mismatch.");
    return false;
}
