// The kit header: settings up to the word "keys:".
#ifndef ZEB_READ_PARSEHED_H
#define ZEB_READ_PARSEHED_H

#include "model/header.h"
#include "read/assign.h"
#include "read/reader.h"
#include "read/sidefiles.h"

// Reads statements into header up to "keys:" exactly; the end of the file before it is
// fatal. "output" and "singles" read their side file into sides at once.
void parse_header(kit_reader& in, kit_header& header, side_names& sides);

// Carries out one header statement read without error; false when it set nothing (a
// key-record value, or a value of a kind the identifier does not take).
bool hdr_exec(kit_reader& in, kit_header& header, side_names& sides, identif_t lhs, const value_t& rhs);

#endif
