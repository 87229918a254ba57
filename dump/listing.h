// What -t lists of a checked kit dump, read straight from its bytes: a bank may hold a
// million dumps, and the line needs only a few of their fields.
#ifndef ZEB_DUMP_LISTING_H
#define ZEB_DUMP_LISTING_H

#include <cstddef>

#include "dump/layout.h"

// The fields the line shows of a dump that check_dump passed, in kit-file units.
struct dump_listing {
    bool card;
    int patch;
    int midi_channel;
    int keys;  // key blocks in use
    char name[kit_name_max + 1];
};

// Each field read where its row in the table of fields puts it and decoded by its
// coding; the keys counted in one pass over the key blocks.
dump_listing list_dump(const uchar* dump);

// The most bytes a line of list_line takes beyond the file's name.
const size_t listing_room = 160;

// The line -t prints of the dump at offset in file (its name as the line shows it, of
// file_len bytes), with its line end, written at out, which has room for file_len +
// listing_room bytes. Returns the end of what it wrote.
char* list_line(char* out, const char* file, size_t file_len, size_t offset, const dump_listing& d);

#endif
