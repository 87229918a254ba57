#include "dump/listing.h"

#include <charconv>
#include <cstdint>
#include <cstring>

#include "dump/kitdump.h"
#include "dump/kittext.h"

static int field_at(const uchar* dump, identif_t id) { return field_value(id, dump[fields[id].dump_at]); }

// A block is in use where any of its bytes is not 0x00. Each block but the last is
// read as a word that runs on into the next, masked to the block's own bytes (memcpy
// places them, so the mask is right in either byte order); the last block would run
// past the dump's end, and is gathered on its own.
static_assert(block_len <= 8 && block_at(dump_keys - 1) + 8 > dump_size, "a key block fits in a word");
static std::uint64_t block_mask()
{
    uchar ones[8] = {};
    std::memset(ones, 0xFF, block_len);
    std::uint64_t mask;
    std::memcpy(&mask, ones, 8);
    return mask;
}

static int keys_in_use(const uchar* dump)
{
    static const std::uint64_t mask = block_mask();
    int used = 0;
    const uchar* block = dump + at_keys;
    for (int k = 0; k + 1 < dump_keys; k++, block += block_len) {
        std::uint64_t w;
        std::memcpy(&w, block, 8);
        used += (w & mask) != 0;
    }
    return used + !block_unused(block);
}

dump_listing list_dump(const uchar* dump)
{
    dump_listing d;
    d.card = field_at(dump, usecard_id) != 0;
    d.patch = field_at(dump, patchnum_id);
    d.midi_channel = field_at(dump, midichan_id);
    d.keys = keys_in_use(dump);
    const uchar* name = dump + fields[name_id].dump_at;
    int n = 0;
    for (; n < kit_name_max && name[n] != 0x00; n++)
        d.name[n] = char(name[n]);
    d.name[n] = '\0';
    return d;
}

static char* put(char* out, const char* text, size_t len)
{
    std::memcpy(out, text, len);
    return out + len;
}

template <size_t N>
static char* put(char* out, const char (&text)[N])
{
    return put(out, text, N - 1);
}

template <class N>
static char* put_number(char* out, N n)
{
    return std::to_chars(out, out + 24, n).ptr;
}

char* list_line(char* out, const char* file, size_t file_len, size_t offset, const dump_listing& d)
{
    const char* memory = memory_word(d.card);
    out = put(put(out, file, file_len), ": byte ");
    out = put(put_number(out, offset), ": ");
    out = put(put(out, memory, std::strlen(memory)), " patch ");
    out = put(put_number(out, d.patch), ", MIDI channel ");
    out = put(put_number(out, d.midi_channel), ", \"");
    out = put(put(out, d.name, std::strlen(d.name)), "\", ");
    out = put_number(out, d.keys);
    return d.keys == 1 ? put(out, " key, checksum ok\n") : put(out, " keys, checksum ok\n");
}
