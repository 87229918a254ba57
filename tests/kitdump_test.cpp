// The dump's writer and reader: a kit in kit-file units goes to the bytes the tests'
// own builder places by the layout, and comes back from them as it was.
#include "dump/kitdump.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dump.h"

// Distinct values in every field and key, so that a shifted block or field shows.
static void fill(kit_value& k, dump_fields& f)
{
    k.header.midi_channel = f.channel = 16;
    k.header.card = f.card = true;
    k.header.patch = f.patch = 9;
    std::strcpy(k.header.name, "Ten chars!");
    f.name = k.header.name;
    k.header.volume = f.volume = 77;
    k.header.output = 16;
    f.outpatch = 15;
    for (int n = 0; n < dump_keys; n += 1 + n % 3) {  // some keys stay unused
        key_fields kf{n % 64 + 1, n % 8, 100 - n, 115 - n, n % 101 - 50};
        f.keys[n + min_key] = kf;
        key_settings s;
        s[single_id] = kf.single;
        s[pitch_id] = kf.pitch;
        s[tune_id] = kf.tune;
        s[level_id] = kf.level;
        s[channel_id] = kf.channel;
        k.keys.store(n, s, 1);
    }
}

TEST(KitDump, WrittenByTheLayoutAndReadBackInMirror)
{
    kit_value k, back;
    dump_fields f;
    fill(k, f);
    bytes d(dump_size, 0xFF);
    write_dump(k, d.data());
    EXPECT_EQ(dump_diff(make_dump(f), d), "");
    read_dump(d.data(), back);
    EXPECT_EQ(back.header.midi_channel, k.header.midi_channel);
    EXPECT_EQ(back.header.card, k.header.card);
    EXPECT_EQ(back.header.patch, k.header.patch);
    EXPECT_STREQ(back.header.name, k.header.name);
    EXPECT_EQ(back.header.volume, k.header.volume);
    EXPECT_EQ(back.header.output, k.header.output);
    for (int n = 0; n < dump_keys; n++) {
        SCOPED_TRACE("key index " + std::to_string(n));
        const key_settings &a = k.keys.at(n), &b = back.keys.at(n);
        EXPECT_EQ(b.used, a.used);
        if (a.used) {
            EXPECT_EQ(std::vector<int>(b.values, b.values + num_settings),
                      std::vector<int>(a.values, a.values + num_settings));
        }
    }
    EXPECT_EQ(back.keys.assigned(), int(f.keys.size()));
}

// A key that a record sets to the values that all store 0x00 cannot be told from an
// unused one; it reads back as unused and writes the same five bytes.
TEST(KitDump, AKeyOfAllZeroBytesReadsAsUnused)
{
    kit_value k;
    k.header.midi_channel = k.header.patch = k.header.output = 1;
    k.header.volume = 0;
    key_settings s;
    s[single_id] = 1;
    s[tune_id] = -50;
    k.keys.store(0, s, 1);
    bytes d(dump_size);
    write_dump(k, d.data());
    EXPECT_EQ(dump_diff(make_dump(dump_fields{1, 1, false, "", 0, 0, {}}), d), "");
    kit_value back;
    read_dump(d.data(), back);
    EXPECT_FALSE(back.keys.at(0).used);
}

// Every field the dump holds: each value in its bounds goes to a byte below 0x80 and
// comes back as itself; the bounds give the dump's range, as the checker takes it.
TEST(KitDump, EachFieldsCodingMirrorsAndKeepsItsBytesBelow0x80)
{
    struct row {
        identif_t id;
        int lo_byte, hi_byte;
    };
    const row rows[] = {
        {usecard_id, 0x00, 0x02}, {patchnum_id, 0x40, 0x4F}, {midichan_id, 0x00, 0x0F}, {volume_id, 0, 100},
        {output_id, 0, 15},       {single_id, 0, 63},        {pitch_id, 0, 115},       {tune_id, 0, 100},
        {level_id, 0, 100},       {channel_id, 0, 7},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(fields[r.id].name);
        EXPECT_EQ(dump_range(r.id).lo, r.lo_byte);
        EXPECT_EQ(dump_range(r.id).hi, r.hi_byte);
        for (int v = fields[r.id].bounds.lo; v <= fields[r.id].bounds.hi; v++) {
            uchar b = field_byte(r.id, v);
            EXPECT_LT(b, 0x80);
            EXPECT_EQ(field_value(r.id, b), v);
        }
    }
}
