// The kit dump: one 462-byte sysex message for one kit patch. Its frame lives here
// once, and its fields' places in the table of fields, for the dump's writer and reader
// (kitdump.cpp), the dump checker and the tests' dump builder alike.
#ifndef ZEB_DUMP_LAYOUT_H
#define ZEB_DUMP_LAYOUT_H

#include <cstddef>

#include "midi/status.h"
#include "model/fields.h"
#include "text/utils.h"

// Offsets of the dump's bytes, counted from its first byte. The fields' own offsets
// come from their rows in the table of fields.
enum dump_offset {
    at_start = 0,      // 0xF0
    at_maker = 1,      // 0x40
    at_channel = fields[midichan_id].dump_at,  // MIDI channel - 1
    at_model = 3,      // 0x20 0x00 0x06: a kit dump
    at_memory = fields[usecard_id].dump_at,    // mem_internal or mem_card
    at_patch = fields[patchnum_id].dump_at,    // patch number + 63
    at_name = fields[name_id].dump_at,         // 10 name bytes, 0x00 from the name's end on
    at_volume = fields[volume_id].dump_at,
    at_outpatch = fields[output_id].dump_at,   // output patch number - 1
    at_keys = 20,      // 88 key blocks of block_len bytes
    at_checksum = at_keys + 88 * block_len,
    at_end = at_checksum + 1,  // 0xF7
};
const int dump_size = at_end + 1;  // 462
static_assert(at_maker < at_channel && at_channel < at_model && at_model + 3 == at_memory && at_memory < at_patch &&
                  at_patch < at_name && at_name + kit_name_max == at_volume && at_volume < at_outpatch &&
                  at_outpatch < at_keys,
              "the header's fields stand apart, between the model bytes and the key blocks");

const int data_start = at_name;       // the checksum covers data_start..data_end
const int data_end = at_checksum - 1;
const int name_bytes = at_volume - at_name;
const int dump_keys = 88;
static_assert(name_bytes == kit_name_max, "the dump holds a kit name whole");
static_assert(dump_keys == num_keys, "the dump has a key block for every key");

const uchar mem_internal = 0x00;
const uchar mem_card = 0x02;

// The bytes every kit dump holds: start, maker, the kit-dump model bytes, end.
struct fixed_byte {
    int offset;
    uchar value;
};
const int num_fixed = 6;
extern const fixed_byte dump_fixed[num_fixed];

// Offset of the block of key index k (key number k + 21).
constexpr int block_at(int k) { return at_keys + block_len * k; }

// The one test of whether bytes are a kit dump, each caller taking what it needs: unzeb
// picks kit dumps among sysex messages by their start, zeb replaces only a file framed
// as one dump, and a dump as zeb writes it has no fault.
struct dump_form {
    bool kit_start;  // F0 40 <channel> 20 00 06 first, whatever the length
    bool framed;     // dump_size bytes, F0 first and F7 last
    // The first way the bytes differ from a dump as zeb writes it (its size, the fixed
    // bytes, every byte between start and end below 0x80, the checksum), told as "not 462
    // bytes" or "wrong checksum"; null when none does. Looked for only when asked, as it
    // reads every byte.
    const char* fault() const;

    dump_form(bool kit_start, bool framed, const uchar* bytes, size_t size)
        : kit_start(kit_start), framed(framed), bytes(bytes), size(size) {}

private:
    const uchar* bytes;
    size_t size;
};
dump_form form_of(const uchar* bytes, size_t size);

// The low 7 bits of 0xA5 plus the sum of the data bytes, each taken as 0..255.
uchar dump_checksum(const uchar* dump);

#endif
