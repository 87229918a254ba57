// The writer and the reader of a kit dump's bytes, in mirror: the kit in kit-file units
// becomes the dump's bytes, and a dump's bytes become the kit again.
#ifndef ZEB_DUMP_KITDUMP_H
#define ZEB_DUMP_KITDUMP_H

#include "dump/layout.h"
#include "model/kit_value.h"

// The byte that value of field id takes in the dump, and the value that a byte gives
// back, by the field's coding. These two, with the writer and the reader below, are the
// only place where the kit file's units become the dump's (a single and an output patch
// counted from 0, a MIDI channel too, the patch number + 63, the tune + 50, the memory
// byte). The byte is the value's low 8 bits, so a value out of range gives the byte its
// formula gives, unclipped.
uchar field_byte(identif_t id, int value);
int field_value(identif_t id, uchar byte);

// The bytes that the values within field id's bounds take, lowest and highest.
struct byte_range {
    int lo;
    int hi;
};
byte_range dump_range(identif_t id);

// The 462 bytes of k, checksum included.
void write_dump(const kit_value& k, uchar* dump);

// The fields of a dump that check_dump passed.
void read_dump(const uchar* dump, kit_value& k);

// Whether the key block at block is all 0x00 bytes: no record set the key.
bool block_unused(const uchar* block);

#endif
