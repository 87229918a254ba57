#include "dump/layout.h"

const fixed_byte dump_fixed[num_fixed] = {
    {at_start, sysex_start}, {at_maker, 0x40}, {at_model, 0x20},
    {at_model + 1, 0x00},    {at_model + 2, 0x06}, {at_end, sysex_end},
};

uchar dump_checksum(const uchar* dump)
{
    unsigned sum = 0xA5;
    for (int n = data_start; n <= data_end; n++)
        sum += dump[n];
    return uchar(sum & 0x7F);
}

// Tested in the order of the bytes.
const char* dump_form::fault() const
{
    const uchar* dump = bytes;
    if (size != size_t(dump_size))
        return "not 462 bytes";
    for (const fixed_byte& f : dump_fixed)
        if (dump[f.offset] != f.value)
            return "a fixed byte differs";
    for (int n = at_start + 1; n < at_end; n++)
        if (dump[n] >= 0x80)
            return "a byte has its top bit set";
    return dump[at_checksum] == dump_checksum(dump) ? nullptr : "wrong checksum";
}

// The channel byte between the maker and the model is no fixed byte.
static bool kit_start(const uchar* bytes, size_t size)
{
    for (const fixed_byte& fixed : dump_fixed)
        if (fixed.offset < at_memory && (size_t(fixed.offset) >= size || bytes[fixed.offset] != fixed.value))
            return false;
    return true;
}

dump_form form_of(const uchar* bytes, size_t size)
{
    bool framed = size == size_t(dump_size) && bytes[at_start] == sysex_start && bytes[at_end] == sysex_end;
    return {kit_start(bytes, size), framed, bytes, size};
}
