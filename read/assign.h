// Assignments: identifier "=" value ";", in the header and in braced key records.
#ifndef ZEB_READ_ASSIGN_H
#define ZEB_READ_ASSIGN_H

#include "model/identifs.h"
#include "model/outchan.h"
#include "read/reader.h"

// A right-hand side as read: a number, a string or an output channel, or err_ty; and
// where it stands, from its first byte to the byte after it.
struct value_t {
    type_t type;
    text_place from;
    text_place to;
    union {
        int intd;
        char stringd[string_len];
        outchan chan;
    } dat;
};

identif_t parse_lhs(kit_reader& in);
value_t parse_rhs(kit_reader& in, identif_t lhs);
// 0 when a whole statement was read; 1 after an error, skipped past the next ";".
int parse_assignment(kit_reader& in, identif_t& lhs, value_t& rhs);

// Reads statements up to the literal end, consumed, and carries out each one read
// without error with exec(lhs, rhs); a statement with an error has been skipped and
// changes nothing.
template <class Exec>
void run_statements(kit_reader& in, const char* end, Exec exec)
{
    while (!in.lex_text(end)) {
        identif_t lhs;
        value_t rhs;
        rhs.type = err_ty;
        if (parse_assignment(in, lhs, rhs) == 0)
            exec(lhs, rhs);
    }
}

// Both report and skip past the next ";"; each returns 1 after an error.
int malformed_value(kit_reader& in);
int expect_semicolon(kit_reader& in);

// A header setting in a key record, or a key-record value in the header.
void wrong_section(const kit_reader& in);

// Reports a value outside the identifier's bounds and hands it back unchanged.
int in_bounds(const kit_reader& in, identif_t lhs, int value);

// The executors' guard: a value of a kind that the identifier does not take has no effect.
bool type_ok(const kit_reader& in, identif_t lhs, const value_t& rhs);

#endif
