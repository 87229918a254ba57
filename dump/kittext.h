// A checked kit dump written back as text: its kit file.
#ifndef ZEB_DUMP_KITTEXT_H
#define ZEB_DUMP_KITTEXT_H

#include <string>
#include <vector>

#include "dump/check.h"
#include "model/fields.h"

class string_dict;

// The memory a card flag names: "internal" or "card".
const char* memory_word(bool card);

// A header statement as the kit files written here say it: "patchnum = 3;".
std::string header_statement(identif_t id, const std::string& value);

// What puts a kit in a kit patch of a memory: each identifier with its value and its
// statement, and whether a kit file that does not set it needs the statement (use-card
// only for the card, as internal memory is its default).
struct slot_setting {
    identif_t id;
    std::string value;
    std::string statement;
    bool needed;
};
std::vector<slot_setting> slot_settings(int patch, bool card);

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

#endif
