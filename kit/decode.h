// Kit dumps checked against the dump layout and written back as kit files.
#ifndef ZEB_KIT_DECODE_H
#define ZEB_KIT_DECODE_H

#include <string>

#include "diag/errors.h"
#include "kit/kitdump.h"
#include "kit/midiread.h"

class string_dict;

// Messages about the byte at offset byte among the MIDI bytes of file: "F: byte N",
// then " (label)" when label is not null, then ": " and the text. This is the one
// place a dump message gets its place.
void dump_warn(const char* file, size_t byte, const char* label, const char* format, ...) ZEB_PRINTF(4, 5);
void dump_error(const char* file, size_t byte, const char* label, const char* format, ...) ZEB_PRINTF(4, 5);

// Reports every way the kit dump msg, found in file, differs from the dumps zeb writes,
// and warns of an empty name; true when it is sound. Offsets in the messages count
// from the start of the file's MIDI bytes.
bool check_dump(const char* file, const sysex_msg& msg);

// A kit dump found in a file: where its F0 stands, whether it passed every check,
// and, when it did, what it holds.
struct found_dump {
    size_t offset;
    bool sound;
    kit_dump kit;  // filled only when sound
};

// check_dump, and the dump's fields when it is sound.
found_dump read_checked_dump(const char* file, const sysex_msg& msg);

// The dump's memory as unzeb's messages, lines and JSON name it: "internal" or "card".
const char* memory_word(const kit_dump& k);

// A note number as unzeb writes it: C3 is 60, sharps for the black keys.
std::string note_name(int n);

// A single 1..64 in bank form, A1 to D16.
std::string bank_form(int single);

// True when text can stand between the quotes of a kit-file string and reads back as itself.
bool kit_string_ok(const char* text);

// The singles file a kit file names, as written after "singles =", and its names.
struct kit_singles {
    const char* file;
    const string_dict* names;
};

// The kit file of a sound dump: it converts back to the same bytes. Singles are
// written by name where singles (may be null) gives one that zeb finds again.
std::string kit_text(const char* file, const found_dump& d, const kit_singles* singles);

// What -t prints of a sound dump, without a line end; appended to line.
std::string dump_summary(const char* file, const found_dump& d);
void append_dump_summary(std::string& line, const char* file, const found_dump& d);

#endif
