// The writer and the reader of a dump's fields, one beside the other: each field
// goes to and comes from the place its row in the table of fields gives it.
#include "dump/kitdump.h"

#include <cstring>

// The bounds are not tested here. A MIDI channel of 16 gives 0x0F and a tune of -50 gives 0x00,
// while a tune of -51 would wrap to 0xFF.
uchar field_byte(identif_t id, int value)
{
    switch (fields[id].coding) {
    case from_one_code:
        return uchar(value - 1);
    case patch_code:
        return uchar(value + 63);
    case tune_code:
        return uchar(value + 50);
    case memory_code:
        return value ? mem_card : mem_internal;
    case same_code:
    case name_code:
    case no_code:
        break;
    }
    return uchar(value);
}

// Undoes field_byte coding by coding, so a formula changed in one must change in the other, or a
// kit read back would differ from the kit written.
int field_value(identif_t id, uchar byte)
{
    switch (fields[id].coding) {
    case from_one_code:
        return byte + 1;
    case patch_code:
        return byte - 63;
    case tune_code:
        return byte - 50;
    case memory_code:
        return byte == mem_card;
    case same_code:
    case name_code:
    case no_code:
        break;
    }
    return byte;
}

// Coding the two bounds is enough because the numeric codings keep the order of values. The memory
// byte has just two values, 0x00 and 0x02, and a range would let 0x01 through, so check_memory
// compares it with both instead.
byte_range dump_range(identif_t id)
{
    return {field_byte(id, fields[id].bounds.lo), field_byte(id, fields[id].bounds.hi)};
}

// A short name is padded with 0x00 from its terminator on.
static void write_name(const char* name, uchar* field)
{
    bool ended = false;
    for (int n = 0; n < name_bytes; n++) {
        // Once the terminator is met, name is not read again, so whatever follows it never reaches
        // the dump. A name of ten characters fills the field with no 0x00.
        ended = ended || name[n] == '\0';
        field[n] = ended ? 0x00 : uchar(name[n]);
    }
}

// name needs room for name_bytes + 1 characters, as a full field carries no terminator of its own.
static void read_name(const uchar* field, char* name)
{
    int n = 0;
    for (; n < name_bytes && field[n] != 0x00; n++)
        name[n] = char(field[n]);
    name[n] = '\0';
}

static void write_block(const key_settings& k, uchar* block)
{
    // Zeroing first leaves an unused key as the all-0x00 block that block_unused looks for.
    std::memset(block, 0, block_len);
    if (!k.used)
        return;
    // For key fields dump_at counts from the start of the block, not of the dump.
    for (int id = first_setting; id < err_id; id++)
        if (fields[id].dump_at != not_in_dump)
            block[fields[id].dump_at] = field_byte(identif_t(id), k[identif_t(id)]);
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
    k.used = !block_unused(block);
    // An unused block is decoded too, its zero tune byte giving -50, so the settings mean
    // something only when used is set.
    for (int id = first_setting; id < err_id; id++)
        if (fields[id].dump_at != not_in_dump)
            k[identif_t(id)] = field_value(identif_t(id), block[fields[id].dump_at]);
}

void write_dump(const kit_value& k, uchar* dump)
{
    const kit_header& h = k.header;
    for (const fixed_byte& f : dump_fixed)
        dump[f.offset] = f.value;
    dump[at_channel] = field_byte(midichan_id, h.midi_channel);
    dump[at_memory] = field_byte(usecard_id, h.card);
    dump[at_patch] = field_byte(patchnum_id, h.patch);
    write_name(h.name, dump + at_name);
    dump[at_volume] = field_byte(volume_id, h.volume);
    dump[at_outpatch] = field_byte(output_id, h.output);
    for (int n = 0; n < dump_keys; n++)
        write_block(k.keys.at(n), dump + block_at(n));
    // Comes last because it sums the name, the header values and the key blocks written above.
    dump[at_checksum] = dump_checksum(dump);
}

void read_dump(const uchar* dump, kit_value& k)
{
    kit_header& h = k.header;
    h.midi_channel = field_value(midichan_id, dump[at_channel]);
    h.card = field_value(usecard_id, dump[at_memory]) != 0;
    h.patch = field_value(patchnum_id, dump[at_patch]);
    read_name(dump + at_name, h.name);
    h.volume = field_value(volume_id, dump[at_volume]);
    h.output = field_value(output_id, dump[at_outpatch]);
    for (int n = 0; n < dump_keys; n++) {
        key_settings s;
        read_block(dump + block_at(n), s);
        // Unused keys are skipped, not cleared, so k should come in with no keys set, as
        // found_after_check passes it.
        if (s.used)
            k.keys.store(n, s, 0);
    }
}
