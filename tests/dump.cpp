#include "dump.h"

#include <cstdio>

#include "kit/layout.h"

key_fields key(int single, int channel, int level, int pitch, int tune)
{
    key_fields k;
    k.single = single;
    k.channel = channel;
    k.level = level;
    k.pitch = pitch;
    k.tune = tune;
    return k;
}

// Placed by the dump layout, field by field, so that the builder and the writer
// share only the layout, not the code that fills it.
bytes make_dump(const dump_fields& f)
{
    bytes d(dump_size, 0);
    for (const fixed_byte& fb : dump_fixed)
        d[fb.offset] = fb.value;
    d[at_channel] = channel_byte(f.channel);
    d[at_memory] = f.card ? mem_card : mem_internal;
    d[at_patch] = patch_byte(f.patch);
    for (size_t n = 0; n < size_t(name_bytes) && n < f.name.size(); n++)
        d[at_name + n] = (unsigned char)f.name[n];
    d[at_volume] = (unsigned char)f.volume;
    d[at_outpatch] = (unsigned char)f.outpatch;
    for (const auto& kv : f.keys) {
        unsigned char* block = &d[block_at(kv.first - 21)];
        block[blk_single] = (unsigned char)(kv.second.single - 1);
        block[blk_channel] = (unsigned char)kv.second.channel;
        block[blk_level] = (unsigned char)kv.second.level;
        block[blk_pitch] = (unsigned char)kv.second.pitch;
        block[blk_tune] = (unsigned char)(kv.second.tune + 50);
    }
    d[at_checksum] = dump_checksum(d.data());
    return d;
}

static std::string field_of(size_t at)
{
    static const char* const head[] = {"start", "maker", "MIDI channel", "0x20", "0x00", "0x06",
                                       "card", "patch number"};
    char text[64];
    if (at < 8)
        return head[at];
    if (at < 18)
        std::snprintf(text, sizeof text, "name[%zu]", at - 8);
    else if (at == 18)
        return "volume";
    else if (at == 19)
        return "output patch";
    else if (at < 460)
        std::snprintf(text, sizeof text, "key %zu %s", (at - 20) / 5 + 21, block_fields[(at - 20) % 5].name);
    else if (at == 460)
        return "checksum";
    else
        return "end";
    return text;
}

std::string dump_diff(const bytes& expected, const bytes& actual)
{
    char text[160];
    if (expected.size() != actual.size()) {
        std::snprintf(text, sizeof text, "size: expected %zu, got %zu", expected.size(), actual.size());
        return text;
    }
    for (size_t n = 0; n < expected.size(); n++)
        if (expected[n] != actual[n]) {
            std::snprintf(text, sizeof text, "byte %zu (%s): expected 0x%02X, got 0x%02X", n,
                          field_of(n).c_str(), expected[n], actual[n]);
            return text;
        }
    return "";
}

std::string old_dump_text()
{
    dump_fields f;
    f.name = "old kit";
    bytes b = make_dump(f);
    return std::string(b.begin(), b.end());
}
