#include "dump.h"

#include <cstdio>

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

bytes make_dump(const dump_fields& f)
{
    bytes d = {0xF0, 0x40, (unsigned char)(f.channel - 1), 0x20, 0x00, 0x06,
               (unsigned char)(f.card ? 0x02 : 0x00), (unsigned char)(f.patch + 63)};
    for (size_t n = 0; n < 10; n++)
        d.push_back(n < f.name.size() ? (unsigned char)f.name[n] : 0);
    d.push_back((unsigned char)f.volume);
    d.push_back((unsigned char)f.outpatch);
    for (int k = 21; k <= 108; k++) {
        auto it = f.keys.find(k);
        if (it == f.keys.end()) {
            d.insert(d.end(), 5, 0);
            continue;
        }
        const key_fields& kf = it->second;
        d.push_back((unsigned char)(kf.single - 1));
        d.push_back((unsigned char)kf.channel);
        d.push_back((unsigned char)kf.level);
        d.push_back((unsigned char)kf.pitch);
        d.push_back((unsigned char)(kf.tune + 50));
    }
    unsigned sum = 0xA5;
    for (size_t n = 8; n < d.size(); n++)
        sum += d[n];
    d.push_back((unsigned char)(sum & 0x7F));
    d.push_back(0xF7);
    return d;
}

static std::string field_of(size_t at)
{
    static const char* const head[] = {"start", "maker", "MIDI channel", "0x20", "0x00", "0x06",
                                       "card", "patch number"};
    static const char* const block[] = {"single", "channel", "level", "pitch", "tune"};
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
        std::snprintf(text, sizeof text, "key %zu %s", (at - 20) / 5 + 21, block[(at - 20) % 5]);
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
