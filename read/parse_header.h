// The kit header: settings up to the word "keys:".
#ifndef ZEB_READ_PARSE_HEADER_H
#define ZEB_READ_PARSE_HEADER_H

#include <functional>

#include "diag/cap.h"

#include "model/header.h"
#include "read/assign.h"
#include "read/reader.h"
#include "read/sidefiles.h"

// Told of each number a header statement sets, in range or not, as it is set: its
// identifier, its value and where the value stands. The driver warns by it where the
// header overrides a flag of the command line.
typedef std::function<void(identif_t id, int value, const msg_where& where)> setting_hook;

// Reads statements into header up to "keys:" exactly; the end of the file before it is
// fatal. "output" and "singles" read their side file into sides at once.
void parse_header(kit_reader& in, note_octaves& octaves, kit_header& header, side_names& sides,
                  const setting_hook& told);

// Carries out one header statement read without error; false when it set nothing (a
// key-record value, or a value of a kind the identifier does not take).
// names_cut counts the names told of being cut, as a header may set its name any
// number of times.
bool hdr_exec(kit_reader& in, kit_header& header, side_names& sides, identif_t lhs, const value_t& rhs,
              const setting_hook& told, message_cap& names_cut);

#endif
