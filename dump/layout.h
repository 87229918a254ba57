// The kit dump: one 462-byte sysex message for one kit patch. Its layout lives here
// once, for the dump's writer and reader (kitdump.cpp), the dump checker and the
// tests' dump builder alike.
#ifndef ZEB_DUMP_LAYOUT_H
#define ZEB_DUMP_LAYOUT_H

#include <cstddef>

#include "midi/status.h"
#include "model/identifs.h"
#include "text/utils.h"

const int dump_size = 462;

// Offsets of the dump's fields, counted from its first byte.
enum dump_offset {
    at_start = 0,      // 0xF0
    at_maker = 1,      // 0x40
    at_channel = 2,    // MIDI channel - 1
    at_model = 3,      // 0x20 0x00 0x06: a kit dump
    at_memory = 6,     // mem_internal or mem_card
    at_patch = 7,      // patch number + 63
    at_name = 8,       // 10 name bytes, 0x00 from the name's end on
    at_volume = 18,
    at_outpatch = 19,  // output patch number - 1
    at_keys = 20,      // 88 key blocks of 5 bytes
    at_checksum = 460,
    at_end = 461,      // 0xF7
};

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

// A byte field and the values it may hold.
struct dump_field {
    const char* name;
    int lo;
    int hi;
};

// Header fields after the fixed bytes, by offset: channel, patch, volume, output patch.
extern const dump_field channel_field;
extern const dump_field patch_field;
extern const dump_field volume_field;
extern const dump_field outpatch_field;

// The five bytes of a key block, in dump order.
enum block_field { blk_single, blk_channel, blk_level, blk_pitch, blk_tune, block_len };
extern const dump_field block_fields[block_len];

const int tune_bias = 50;  // a key block holds a tune of -50..50 as 0..100

// Offset of the block of key index k (key number k + 21).
constexpr int block_at(int k) { return at_keys + block_len * k; }

static_assert(block_at(dump_keys) == at_checksum, "the key blocks end where the checksum stands");
static_assert(at_end + 1 == dump_size, "the end byte is the dump's last");

// Dump bytes from kit values: channels and patches are counted from 1 in a kit file.
constexpr uchar channel_byte(int midi_channel) { return uchar(midi_channel - 1); }
constexpr uchar patch_byte(int patchno) { return uchar(patchno + 63); }
constexpr int byte_channel(uchar b) { return b + 1; }
constexpr int byte_patch(uchar b) { return b - 63; }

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
