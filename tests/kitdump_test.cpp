// The dump's writer and reader: a kit in kit-file units goes to the bytes the tests'
// own builder places by the layout, and comes back from them as it was.
#include "dump/kitdump.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dump.h"

// Distinct values in every field and key, so that a shifted block or field shows.
static void fill(kit_dump& k, dump_fields& f)
{
    k = {};
    k.midi_channel = f.channel = 16;
    k.card = f.card = true;
    k.patch = f.patch = 9;
    std::strcpy(k.name, "Ten chars!");
    f.name = k.name;
    k.volume = f.volume = 77;
    k.output = 16;
    f.outpatch = 15;
    for (int n = 0; n < dump_keys; n += 1 + n % 3) {  // some keys stay unused
        key_fields kf{n % 64 + 1, n % 8, 100 - n, 115 - n, n % 101 - 50};
        f.keys[n + min_key] = kf;
        k.keys[n] = {true, kf.single, kf.pitch, kf.tune, kf.level, kf.channel};
    }
}

TEST(KitDump, WrittenByTheLayoutAndReadBackInMirror)
{
    kit_dump k, back;
    dump_fields f;
    fill(k, f);
    bytes d(dump_size, 0xFF);
    write_dump(k, d.data());
    EXPECT_EQ(dump_diff(make_dump(f), d), "");
    read_dump(d.data(), back);
    EXPECT_EQ(back.midi_channel, k.midi_channel);
    EXPECT_EQ(back.card, k.card);
    EXPECT_EQ(back.patch, k.patch);
    EXPECT_STREQ(back.name, k.name);
    EXPECT_EQ(back.volume, k.volume);
    EXPECT_EQ(back.output, k.output);
    for (int n = 0; n < dump_keys; n++) {
        SCOPED_TRACE("key index " + std::to_string(n));
        const key_settings &a = k.keys[n], &b = back.keys[n];
        EXPECT_EQ(b.used, a.used);
        if (a.used) {
            EXPECT_EQ(std::vector<int>({b.single, b.channel, b.level, b.pitch, b.tune}),
                      std::vector<int>({a.single, a.channel, a.level, a.pitch, a.tune}));
        }
    }
    EXPECT_EQ(used_keys(back), int(f.keys.size()));
}

// A key that a record sets to the values that all store 0x00 cannot be told from an
// unused one; it reads back as unused and writes the same five bytes.
TEST(KitDump, AKeyOfAllZeroBytesReadsAsUnused)
{
    kit_dump k = {};
    k.midi_channel = k.patch = k.output = 1;
    k.keys[0] = {true, 1, 0, -50, 0, 0};
    bytes d(dump_size);
    write_dump(k, d.data());
    EXPECT_EQ(dump_diff(make_dump(dump_fields{1, 1, false, "", 0, 0, {}}), d), "");
    kit_dump back;
    read_dump(d.data(), back);
    EXPECT_FALSE(back.keys[0].used);
}
