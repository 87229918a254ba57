// Assignments: identifier "=" value ";", in the header and in braced key records.
#ifndef ZEB_READ_ASSIGN_H
#define ZEB_READ_ASSIGN_H

#include "model/fields.h"
#include "model/outchan.h"
#include "read/reader.h"

// The octave a note without one takes, for keys and for pitches: the last one written,
// header and body alike.
struct note_octaves {
    int key = 0;
    int pitch = 3;
};

// A right-hand side as read: a number, a string or an output channel, or err_ty; where
// it stands, from its first byte to the byte after it; and where the identifier it was
// assigned to stands (nowhere, line 0, for a field of a field record).
struct value_t {
    type_t type = err_ty;
    text_place from = {0, 0};
    text_place to = {0, 0};
    text_place name_from = {0, 0};
    text_place name_to = {0, 0};
    union {
        int intd;
        char stringd[string_len];
        outchan chan;
    } dat;

    // The value as a message about it gives its place: its line and columns.
    msg_where where(const kit_reader& in) const { return kit_span(in.line_number(), from, to); }
};

identif_t parse_lhs(kit_reader& in);
// Reads the value assigned to lhs into rhs.
void parse_rhs(kit_reader& in, note_octaves& octaves, identif_t lhs, value_t& rhs);
// True when a whole statement was read; after an error, false, skipped past the next ";".
bool parse_assignment(kit_reader& in, note_octaves& octaves, identif_t& lhs, value_t& rhs);

// Reads statements up to the literal end, consumed, and carries out each one read
// without error with exec(lhs, rhs); a statement with an error has been skipped and
// changes nothing.
template <class Exec>
void run_statements(kit_reader& in, note_octaves& octaves, const char* end, Exec exec)
{
    while (!in.lex_text(end)) {
        identif_t lhs;
        value_t rhs;
        rhs.type = err_ty;
        if (parse_assignment(in, octaves, lhs, rhs))
            exec(lhs, rhs);
    }
}

// Both report and skip past the next ";"; each returns false after an error. from is
// where the statement or field began.
bool malformed_value(kit_reader& in, text_place from);
bool expect_semicolon(kit_reader& in, text_place from);

// A header setting in a key record, or a key-record value in the header.
void wrong_section(const kit_reader& in, const value_t& rhs);

// Reports a value outside the identifier's bounds, at rhs, and hands it back unchanged.
int in_bounds(const kit_reader& in, identif_t lhs, int value, const value_t& rhs);

// The executors' guard: a value of a kind that the identifier does not take has no effect.
bool type_ok(const kit_reader& in, identif_t lhs, const value_t& rhs);

#endif
