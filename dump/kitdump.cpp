// The writer and the reader of a dump's fields, one beside the other: each field
// goes to and comes from the offset the layout gives it.
#include "dump/kitdump.h"

#include <cstring>

// A short name is padded with 0x00 from its terminator on.
static void write_name(const char* name, uchar* field)
{
    // Once ended is set, name is not read again, so bytes past its terminator never reach the
    // dump. "ab" gives 0x61 0x62 and eight 0x00; a name of 10 characters fills the field with no
    // terminator.
    bool ended = false;
    for (int n = 0; n < name_bytes; n++) {
        ended = ended || name[n] == '\0';
        field[n] = ended ? 0x00 : uchar(name[n]);
    }
}

static void read_name(const uchar* field, char* name)
{
    // name needs name_bytes + 1 bytes: a full field has no 0x00, and the terminator then goes into
    // the last one.
    int n = 0;
    for (; n < name_bytes && field[n] != 0x00; n++)
        name[n] = char(field[n]);
    name[n] = '\0';
}

static void write_block(const key_settings& k, uchar* block)
{
    // Must return before the conversions below: a tune of 0 would be stored as tune_bias, and the
    // block would no longer read as unused.
    if (!k.used) {
        std::memset(block, 0, block_len);
        return;
    }
    block[blk_single] = uchar(index_of(k.single));
    block[blk_channel] = uchar(k.channel);
    block[blk_level] = uchar(k.level);
    block[blk_pitch] = uchar(k.pitch);
    block[blk_tune] = uchar(k.tune + tune_bias);
}

bool block_unused(const uchar* block)
{
    uchar any = 0;
    for (int f = 0; f < block_len; f++)
        any |= block[f];
    return any == 0x00;
}

static void read_block(const uchar* block, key_settings& k)
{
    // The other fields are filled even for an unused key, from zeros: single 1 and tune
    // -tune_bias. Callers must test used first.
    k.used = !block_unused(block);
    k.single = number_of(block[blk_single]);
    k.channel = block[blk_channel];
    k.level = block[blk_level];
    k.pitch = block[blk_pitch];
    k.tune = block[blk_tune] - tune_bias;
}

void write_dump(const kit_dump& k, uchar* dump)
{
    for (const fixed_byte& f : dump_fixed)
        dump[f.offset] = f.value;
    dump[at_channel] = channel_byte(k.midi_channel);
    dump[at_memory] = k.card ? mem_card : mem_internal;
    dump[at_patch] = patch_byte(k.patch);
    write_name(k.name, dump + at_name);
    dump[at_volume] = uchar(k.volume);
    dump[at_outpatch] = uchar(index_of(k.output));
    for (int n = 0; n < dump_keys; n++)
        write_block(k.keys[n], dump + block_at(n));
    // Has to come last, as the sum is taken over bytes already stored in dump.
    dump[at_checksum] = dump_checksum(dump);
}

void read_dump(const uchar* dump, kit_dump& k)
{
    k.midi_channel = byte_channel(dump[at_channel]);
    // Any byte but mem_card reads as internal; check_dump has already refused other values.
    k.card = dump[at_memory] == mem_card;
    k.patch = byte_patch(dump[at_patch]);
    read_name(dump + at_name, k.name);
    k.volume = dump[at_volume];
    k.output = number_of(dump[at_outpatch]);
    for (int n = 0; n < dump_keys; n++)
        read_block(dump + block_at(n), k.keys[n]);
}

int used_keys(const kit_dump& k)
{
    int count = 0;
    for (const key_settings& key : k.keys)
        count += key.used;
    return count;
}
