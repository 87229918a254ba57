#include "dump/layout.h"

#include <cstdint>
#include <cstring>

const fixed_byte dump_fixed[num_fixed] = {
    {at_start, sysex_start}, {at_maker, 0x40}, {at_model, 0x20},
    {at_model + 1, 0x00},    {at_model + 2, 0x06}, {at_end, sysex_end},
};

// Eight bytes at a time: the even and the odd bytes of each word add up in 16-bit
// lanes, which hold the sum of 128 words of bytes of 255 without a carry.
static_assert(data_end - data_start < 8 * 128, "the checksum's lanes do not carry");
uchar dump_checksum(const uchar* dump)
{
    const std::uint64_t low_bytes = 0x00FF00FF00FF00FFULL;
    std::uint64_t lanes = 0;
    int n = data_start;
    for (; n + 8 <= data_end + 1; n += 8) {
        std::uint64_t w;
        std::memcpy(&w, dump + n, 8);
        lanes += (w & low_bytes) + ((w >> 8) & low_bytes);
    }
    unsigned sum = 0xA5;
    for (; lanes; lanes >>= 16)
        sum += unsigned(lanes & 0xFFFF);
    for (; n <= data_end; n++)
        sum += dump[n];
    return uchar(sum & 0x7F);
}

// Tested in the order of the bytes.
const char* dump_form::fault() const
{
    const uchar* dump = bytes;
    // Comes first because the tests below index up to at_end.
    if (size != size_t(dump_size))
        return "not 462 bytes";
    for (const fixed_byte& f : dump_fixed)
        if (dump[f.offset] != f.value)
            return "a fixed byte differs";
    for (int n = at_start + 1; n < at_end; n++)
        if (dump[n] >= 0x80)
            return "a byte has its top bit set";
    // Null speaks for the form only; field ranges are check_dump's work.
    return dump[at_checksum] == dump_checksum(dump) ? nullptr : "wrong checksum";
}

// The channel byte between the maker and the model is no fixed byte.
static bool kit_start(const uchar* bytes, size_t size)
{
    // The size test precedes the read, so input shorter than the header gives false. Nothing from
    // at_memory on is looked at, so a dump cut short later still counts as a start.
    for (const fixed_byte& fixed : dump_fixed)
        if (fixed.offset < at_memory && (size_t(fixed.offset) >= size || bytes[fixed.offset] != fixed.value))
            return false;
    return true;
}

dump_form form_of(const uchar* bytes, size_t size)
{
    // The length is compared first, so empty input is never indexed. The form keeps the pointer,
    // so the bytes must outlive it.
    bool framed = size == size_t(dump_size) && bytes[at_start] == sysex_start && bytes[at_end] == sysex_end;
    return {kit_start(bytes, size), framed, bytes, size};
}
