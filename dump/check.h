// Kit dumps checked against the dump layout, every fault told with its place.
#ifndef ZEB_DUMP_CHECK_H
#define ZEB_DUMP_CHECK_H

#include <cstddef>

#include "diag/cap.h"
#include "diag/errors.h"
#include "diag/msglog.h"
#include "dump/kitdump.h"
#include "midi/midiread.h"

// The byte at offset byte among the MIDI bytes of file, and the field label names (may
// be null), as a message shows it: "F: byte N (label): ". This is the one place a dump
// message gets its place.
msg_where dump_byte(const char* file, size_t byte, const char* label);

// The messages of the dumps of one file told so far, each kind on its own: a bank may
// hold a million dumps with the same fault.
struct dump_caps {
    message_cap cut_short{flood_limit};
    message_cap length{flood_limit};
    message_cap header_byte{flood_limit};
    message_cap memory{flood_limit};
    message_cap name_char{flood_limit};
    message_cap after_name{flood_limit};
    message_cap value{flood_limit};
    message_cap checksum{flood_limit};
    message_cap empty_name{flood_limit};
};

// Reports every way the kit dump msg (one whose form_of has kit_start), found in file,
// differs from the dumps zeb writes, and warns of an empty name, under caps; true when
// it is sound. Offsets in the messages count from the start of the file's MIDI bytes.
bool check_dump(const char* file, const sysex_msg& msg, dump_caps& caps);
// The same, for a dump on its own.
bool check_dump(const char* file, const sysex_msg& msg);

// The characters a kit-file string can carry and a dump name may hold.
bool name_char(int b);

// A kit dump found in a file: where its F0 stands, whether it passed every check,
// and, when it did, what it holds.
struct found_dump {
    size_t offset;
    bool passed_checks;
    kit_value kit;  // filled only when it passed
};

// check_dump, and the dump's fields when it is sound.
found_dump read_checked_dump(const char* file, const sysex_msg& msg, dump_caps& caps);
// The found dump of msg, which check_dump passed where sound says so.
found_dump found_after_check(const sysex_msg& msg, bool sound);
found_dump read_checked_dump(const char* file, const sysex_msg& msg);

#endif
