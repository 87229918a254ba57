// The dump layout: its checksum rule and the ranges it takes from the kit file's bounds.
#include <gtest/gtest.h>

#include <vector>

#include "dump.h"
#include "dump/layout.h"

namespace {

// All bytes are zero, the fixed ones included, so a caller must set whatever its check depends on.
std::vector<uchar> empty_dump() { return std::vector<uchar>(dump_size, 0); }

TEST(Layout, ChecksumIsTheLow7BitsOfA5PlusTheDataBytes)
{
    struct row {
        const char* name;
        std::vector<std::pair<int, uchar>> bytes;  // offset, value
        uchar sum;
    };
    std::vector<std::pair<int, uchar>> all_high;  // the largest sum the data can make
    for (int n = data_start; n <= data_end; n++)
        all_high.push_back({n, 0xFF});
    // The start value 0xA5 alone leaves 0xA5 & 0x7F = 0x25, so rows that touch no data expect
    // 0x25. The demo row adds 0x64 + 0x65 + 0x6D + 0x6F + 0x64 = 521 to 165, and 686 & 0x7F is 46,
    // or 0x2E. The row with 1 and 2 at the two ends gives 0x28, so a sum that misses either end
    // fails.
    const row rows[] = {
        {"no data", {}, 0x25},
        {"the demo kit", {{8, 0x64}, {9, 0x65}, {10, 0x6D}, {11, 0x6F}, {18, 0x64}}, 0x2E},
        {"bytes outside the data do not count", {{0, 0xF0}, {7, 0x4F}, {460, 0x7F}, {461, 0xF7}}, 0x25},
        {"the first and last data bytes count", {{data_start, 1}, {data_end, 2}}, 0x28},
        {"a high byte counts as 128 and more", {{8, 0xE9}, {9, 0xE9}}, uchar((0xA5 + 2 * 0xE9) & 0x7F)},
        {"every data byte 0xFF", all_high, uchar((0xA5 + (data_end - data_start + 1) * 0xFF) & 0x7F)},
        {"odd and even places", {{data_start + 1, 0x7F}, {data_start + 8, 0x7F}, {data_end - 1, 0x03}},
         uchar((0xA5 + 0x7F + 0x7F + 0x03) & 0x7F)},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        auto d = empty_dump();
        for (const auto& b : r.bytes)
            d[size_t(b.first)] = b.second;
        EXPECT_EQ(dump_checksum(d.data()), r.sum);
    }
}

TEST(Layout, KeyBlocksHoldEachSettingOnceAndFillTheirSpace)
{
    std::vector<int> at_of(block_len, -1);
    for (int at = 0; at < block_len; at++)
        at_of[size_t(at)] = block_field_at(at);
    // Comparing whole vectors also fixes block_len at 5.
    EXPECT_EQ(at_of, std::vector<int>({single_id, channel_id, level_id, pitch_id, tune_id}));
    EXPECT_EQ(dump_size, 462);  // the module's kit dump, whatever the table of fields says
    // Key blocks start at byte 20, so 88 keys of 5 bytes end just before 20 + 440 = 460; the end
    // byte follows at 461.
    EXPECT_EQ(at_checksum, 460);
}

// What a dump as zeb writes it must be; each row spoils one thing of a sound dump.
TEST(Layout, DumpFaultNamesWhatASpoiledDumpLacks)
{
    auto sound = empty_dump();
    for (const fixed_byte& f : dump_fixed)
        sound[size_t(f.offset)] = f.value;
    // Set once the fixed bytes are in place, so that each row starts from a dump with no fault and
    // its message comes from the one byte it changes.
    sound[at_checksum] = dump_checksum(sound.data());
    EXPECT_EQ(form_of(sound.data(), sound.size()).fault(), nullptr);
    struct row {
        const char* name;
        int at;
        uchar value;
        const char* fault;
    };
    // The expected texts also pin the order of the checks. 0x80 in the volume adds 128 to the sum
    // and leaves its low 7 bits as they were, so the checksum alone would miss it. 0x80 in the
    // checksum place is a wrong sum too, yet the top bit is named first.
    const row rows[] = {
        {"start byte", at_start, 0x00, "a fixed byte differs"},
        {"model byte", at_model + 2, 0x07, "a fixed byte differs"},
        {"top bit in the data", at_volume, 0x80, "a byte has its top bit set"},
        {"top bit in the checksum place", at_checksum, 0x80, "a byte has its top bit set"},
        {"data changed, checksum kept", at_volume, 0x01, "wrong checksum"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        auto d = sound;
        d[size_t(r.at)] = r.value;
        EXPECT_STREQ(form_of(d.data(), d.size()).fault(), r.fault);
    }
    EXPECT_STREQ(form_of(sound.data(), sound.size() - 1).fault(), "not 462 bytes");
}

// A failing dump comparison names the byte's field, so the row that broke is plain.
TEST(Layout, DumpDiffNamesTheFieldOfTheFirstDifference)
{
    // Block 0 is key 21, so block 1 is key 22 and starts at 20 + 5 = 25, with its channel one byte
    // in, at 26. The last tune lies at 20 + 87 * 5 + 4 = 459. The checksum comes from volume 100:
    // (0xA5 + 0x64) & 0x7F = 0x09.
    struct row {
        int at;
        const char* diff;
    } rows[] = {
        {at_channel, "byte 2 (MIDI channel): expected 0x00, got 0x7F"},
        {at_model + 1, "byte 4 (model byte 1): expected 0x00, got 0x7F"},
        {at_name + 9, "byte 17 (name[9]): expected 0x00, got 0x7F"},
        {at_outpatch, "byte 19 (output patch): expected 0x00, got 0x7F"},
        {block_at(1) + fields[channel_id].dump_at, "byte 26 (key 22 channel): expected 0x00, got 0x7F"},
        {block_at(87) + fields[tune_id].dump_at, "byte 459 (key 108 tune): expected 0x00, got 0x7F"},
        {at_checksum, "byte 460 (checksum): expected 0x09, got 0x7F"},
    };
    const bytes plain = make_dump(dump_fields{1, 1, false, "", 100, 0, {}});  // these bytes all 0x00
    for (const row& r : rows) {
        bytes d = plain;
        d[size_t(r.at)] = 0x7F;
        EXPECT_EQ(dump_diff(plain, d), r.diff);
    }
    EXPECT_EQ(dump_diff(plain, bytes(10)), "size: expected 462, got 10");
}

// What each caller asks of form_of: unzeb a kit dump's start at any length, zeb's
// replace guard only the frame of one dump, whatever lies inside it.
TEST(Layout, FormTellsAKitDumpsStartApartFromItsFrame)
{
    // The checksum place is left at 0 here, unlike in the fault test, so neither kit_start nor
    // framed may depend on the checksum.
    auto sound = empty_dump();
    for (const fixed_byte& f : dump_fixed)
        sound[size_t(f.offset)] = f.value;
    struct row {
        const char* name;
        std::vector<uchar> bytes;
        bool kit_start;
        bool framed;
    };
    std::vector<uchar> other_model = sound;
    other_model[at_model] = 0x21;
    std::vector<uchar> no_end = sound;
    no_end[at_end] = 0x00;
    const row rows[] = {
        {"a whole dump", sound, true, true},
        {"its first six bytes", std::vector<uchar>(sound.begin(), sound.begin() + 6), true, false},
        {"its first five bytes", std::vector<uchar>(sound.begin(), sound.begin() + 5), false, false},
        {"any channel byte", {0xF0, 0x40, 0x7F, 0x20, 0x00, 0x06}, true, false},
        {"another model, framed as one dump", other_model, false, true},
        {"no F7 last", no_end, true, false},
        {"a byte short", std::vector<uchar>(sound.begin(), sound.end() - 1), true, false},
        {"nothing", {}, false, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // For the empty row data() may be null, so form_of has to go by the size before it reads a
        // byte.
        dump_form form = form_of(r.bytes.data(), r.bytes.size());
        EXPECT_EQ(form.kit_start, r.kit_start);
        EXPECT_EQ(form.framed, r.framed);
    }
}

}  // namespace
