// A kit as its dump holds it, in kit-file units, and the pair of functions that turn
// it into a dump's bytes and back, field by field in the same order.
#ifndef ZEB_DUMP_KITDUMP_H
#define ZEB_DUMP_KITDUMP_H

#include "dump/layout.h"
#include "model/keys.h"

// The dump's header fields and its key blocks, by key index (key number - 21).
// The writer puts each value's low 8 bits into its byte, so a value outside its
// range gives the byte its formula gives, unclipped. The kit file's units become the
// dump's here, in the writer and the reader, and nowhere else.
struct kit_dump {
    int midi_channel;  // 1..16
    bool card;         // false: internal memory
    int patch;         // 1..16
    char name[name_bytes + 1];  // at most 10 characters
    int volume;        // 0..100
    int output;        // output patch 1..16
    key_settings keys[dump_keys];
};

// The 462 bytes of k, checksum included.
void write_dump(const kit_dump& k, uchar* dump);

// The fields of a dump that check_dump found sound.
void read_dump(const uchar* dump, kit_dump& k);

// Whether the key block at block is five 0x00 bytes: no record set the key.
bool block_unused(const uchar* block);

// The keys that records set.
int used_keys(const kit_dump& k);

#endif
