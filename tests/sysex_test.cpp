// The sysex writer: dumps assembled from kit dumps whose fields are set directly, a
// kit's dump written to its file, and the output file's fate when it cannot be written.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "diag/errors.h"
#include "dump.h"
#include "harness.h"
#include "kit_run.h"
#include "capture.h"
#include "dump/kitdump.h"
#include "dump/layout.h"
#include "kit/kit.h"

namespace fs = std::filesystem;

namespace {

const char* const demo_kit = "name = \"demo\"; MIDI-channel = 1; patchnum = 16; output = 1;\nkeys:\n";

// A kit as the reader leaves it after demo_kit: channel 1, patch 16, internal memory,
// volume 100, output patch 1, named "demo", no key assigned. Its dump's fields are
// set directly, or a kit is read from a kit text and written to its file.
class Writer : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_errors();
        char tmpl[] = "/tmp/zeb-sysex-XXXXXX";
        dir = mkdtemp(tmpl);
        out = dir + "/k.bin";
        kit = new kit_t("", int_err);
        read_quietly(*kit, demo_kit);
        dump = kit->value();
    }
    void TearDown() override
    {
        delete kit;
        fs::remove_all(dir);
    }

    // The kit file of text read into k, its messages (the missing output01.dat) kept apart.
    static void read_quietly(kit_t& k, const std::string& text)
    {
        stdout_capture cap;
        k.read_kit(memory_file(text));
    }

    bytes written()
    {
        bytes d(dump_size);
        write_dump(dump, d.data());
        return d;
    }

    bytes written_by(const kit_t& k)
    {
        k.write_kit(out.c_str());
        return read_bytes(out);
    }

    kit_t* kit = nullptr;
    kit_value dump;
    std::string dir, out;
};

// A key's settings in a key record's order: single, pitch, tune, level, channel.
key_settings settings(int single, int pitch, int tune, int level, int channel)
{
    key_settings s;
    s[single_id] = single;
    s[pitch_id] = pitch;
    s[tune_id] = tune;
    s[level_id] = level;
    s[channel_id] = channel;
    return s;
}

// The empty "demo" kit, byte for byte.
bytes demo_bytes()
{
    bytes d(dump_size, 0x00);
    const unsigned char head[20] = {0xF0, 0x40, 0x00, 0x20, 0x00, 0x06, 0x00, 0x4F, 0x64, 0x65,
                                    0x6D, 0x6F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x64, 0x00};
    std::memcpy(d.data(), head, sizeof head);
    d[460] = 0x2E;  // (0xA5 + 521) mod 128
    d[461] = 0xF7;
    return d;
}

}  // namespace

TEST_F(Writer, WritesTheEmptyKitByteForByte)
{
    EXPECT_EQ(dump_diff(demo_bytes(), written()), "");
}

TEST_F(Writer, WritesAKeyBlockInDumpOrder)
{
    dump.keys.store(0, settings(1, 60, 0, 100, 1), 1);
    bytes expected = demo_bytes();
    const unsigned char block[5] = {0x00, 0x01, 0x64, 0x3C, 0x32};
    std::memcpy(&expected[20], block, 5);
    expected[460] = 0x01;
    EXPECT_EQ(dump_diff(expected, written()), "");
}

TEST_F(Writer, PutsEveryKeyAtItsOffset)
{
    dump_fields f;
    f.channel = 10;
    f.patch = 3;
    f.card = true;
    f.name = "Disco 666";
    f.volume = 90;
    f.outpatch = 15;
    dump.header.midi_channel = 10;
    dump.header.patch = 3;
    dump.header.card = true;
    std::strcpy(dump.header.name, "Disco 666");
    dump.header.volume = 90;
    dump.header.output = 16;
    // Distinct values in every key so that a shifted block or field shows.
    for (int k = 0; k < num_keys; k++) {
        key_fields kf{k % 64 + 1, k % 8, 100 - k, 115 - k, k % 101 - 50};
        f.keys[k + min_key] = kf;
        dump.keys.store(k, settings(kf.single, kf.pitch, kf.tune, kf.level, kf.channel), 1);
    }
    EXPECT_EQ(dump_diff(make_dump(f), written()), "");
}

TEST_F(Writer, HeaderBytesFollowTheirFormulasUnclipped)
{
    struct row {
        int channel, patch, internal;  // internal: 0 is the card
        unsigned char byte2, byte6, byte7;
    };
    const row rows[] = {
        {1, 16, 1, 0x00, 0x00, 0x4F},
        {16, 1, 0, 0x0F, 0x02, 0x40},
        {int_err, int_err, 1, 0x0E, 0x00, 0x4E},  // unset: as channel 15, patch 15
        {17, 15, 7, 0x10, 0x00, 0x4E},
    };
    for (const row& r : rows) {
        SCOPED_TRACE("channel " + std::to_string(r.channel) + ", patch " + std::to_string(r.patch));
        dump.header.midi_channel = r.channel;
        dump.header.patch = r.patch;
        dump.header.card = r.internal == 0;
        bytes expected = demo_bytes();
        expected[2] = r.byte2;
        expected[6] = r.byte6;
        expected[7] = r.byte7;
        EXPECT_EQ(dump_diff(expected, written()), "");
    }
}

TEST_F(Writer, PadsTheNameWithZerosFromItsTerminator)
{
    struct row {
        const char* name;
        std::string buffer;  // the whole name buffer, terminator and what follows
        std::string bytes;   // offsets 8 to 17
    };
    const row rows[] = {
        {"ten chars", std::string("ABCDEFGHIJ\0", 11), "ABCDEFGHIJ"},
        {"one char", std::string("x\0", 2), std::string("x\0\0\0\0\0\0\0\0\0", 10)},
        {"empty", std::string(11, '\0'), std::string(10, '\0')},
        {"stale bytes after the end", std::string("ab\0GARBAGE\0", 11), std::string("ab\0\0\0\0\0\0\0\0", 10)},
        {"high byte copied", std::string("\xE9t\xE9\0", 4), std::string("\xE9t\xE9\0\0\0\0\0\0\0", 10)},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        std::memcpy(dump.header.name, r.buffer.data(), r.buffer.size());
        bytes d = written();
        ASSERT_EQ(d.size(), size_t(dump_size));
        EXPECT_EQ(std::string(d.begin() + 8, d.begin() + 18), r.bytes);
        EXPECT_EQ(d[at_checksum], dump_checksum(d.data()));
    }
}

TEST_F(Writer, TranspositionReachesNoByte)
{
    kit_t transposed("", int_err);
    read_quietly(transposed, std::string("transpose = -115; transfine = 100;\n") + demo_kit);
    EXPECT_EQ(dump_diff(demo_bytes(), written_by(transposed)), "");
}

TEST_F(Writer, ReplacesAnExistingFileWhole)
{
    write_file(out, std::string(1000, 'x'));
    EXPECT_EQ(dump_diff(demo_bytes(), written_by(*kit)), "");
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir))
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"k.bin"});  // no temporary file stays
}

// A linked output name keeps its link: the file it points at gets the new dump, and a
// replaced file keeps its access rights.
TEST_F(Writer, FollowsALinkAndKeepsAccessRights)
{
    const std::string target = dir + "/real.bin";
    write_file(target, "old dump");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("real.bin", out);
    kit->write_kit(out.c_str());
    EXPECT_TRUE(fs::is_symlink(out));
    EXPECT_EQ(dump_diff(demo_bytes(), read_bytes(target)), "");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir))
        left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"k.bin", "real.bin"}));
}

// End to end: an output file that cannot be created or written ends the run, keeps an
// existing file's old bytes, and leaves no temporary file.
TEST(WriteFailure, KeepsTheOldFileAndLeavesNoTemporary)
{
    const std::string kit_text = std_header + std::string("keys:\n");
    struct row {
        const char* name;
        std::vector<std::string> args;
        std::map<std::string, std::string> extra_files;
        long fsize_limit;
        std::string out;
        std::vector<std::string> files;  // besides k.kit and output01.dat
    };
    const std::vector<row> rows = {
        {"missing directory", {"kit", "k", "none/out"}, {}, -1, "fatal: can't open output file.\n", {}},
        {"parent is a regular file", {"kit", "k", "k.kit/out"}, {}, -1, "fatal: can't open output file.\n", {}},
        {"output is a directory", {"kit", "k", "out.bin"}, {{"out.bin/keep", "keep"}}, -1,
         "fatal: can't open output file.\n", {"out.bin", "out.bin/keep"}},
        {"file-size limit", {"kit", "k"}, {{"k.bin", old_dump_text()}}, 100, "fatal: can't write to output file.\n",
         {"k.bin"}},
        {"file-size limit, new file", {"kit", "k"}, {}, 100, "fatal: can't write to output file.\n", {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        run_spec spec = kit_spec(kit_text, {{}, r.extra_files});
        spec.args = r.args;
        spec.fsize_limit = r.fsize_limit;
        run_result res = run_zeb(spec);
        EXPECT_EQ(res.out, assigned(0) + r.out);
        EXPECT_EQ(res.status, 1);
        std::vector<std::string> files = r.files;
        files.insert(files.end(), {"k.kit", "output01.dat"});
        std::sort(files.begin(), files.end());
        EXPECT_EQ(res.files, files);
        if (r.extra_files.count("k.bin")) {
            ASSERT_TRUE(res.dump);
            EXPECT_EQ(std::string(res.dump->begin(), res.dump->end()), old_dump_text());
        }
    }
}

// A full device of the test's own, named and through a link; it stays a device.
TEST(WriteFailure, AFullDeviceFailsTheWrite)
{
    if (!can_make_devices())
        GTEST_SKIP() << "only root may make the private full device this test writes to";
    for (const char* name : {"full", "full.bin"}) {
        SCOPED_TRACE(name);
        run_spec spec = kit_spec(std_header + std::string("keys:\n"));
        spec.args = {"kit", "k", name};
        spec.output = "";
        spec.setup = [](const std::string& dir) {
            ASSERT_TRUE(make_private_device(dir + "/full", full_device));
            fs::create_symlink("full", dir + "/full.bin");
        };
        bool still_device = false;
        spec.inspect = [&](const std::string& dir) { still_device = is_char_device(dir + "/full"); };
        run_result r = run_zeb(spec);
        EXPECT_EQ(r.out, assigned(0) + "fatal: can't write to output file.\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(still_device);
        EXPECT_EQ(r.files, (std::vector<std::string>{"full", "full.bin", "k.kit", "output01.dat"}));
    }
}

TEST(WriteFailure, AnUnwritableDirectoryKeepsTheOldFile)
{
    run_spec spec = kit_spec(std_header + std::string("keys:\n"), {{}, {{"ro/k.bin", old_dump_text()}}});
    if (!as_user_not_root(spec))
        GTEST_SKIP() << not_root_skip;
    spec.args = {"kit", "k", "ro/k.bin"};
    spec.setup = [](const std::string& dir) { chmod((dir + "/ro").c_str(), 0555); };
    spec.inspect = [](const std::string& dir) { chmod((dir + "/ro").c_str(), 0755); };  // so that it can be removed
    spec.output = "ro/k.bin";
    run_result r = run_zeb(spec);
    EXPECT_EQ(r.out, assigned(0) + "fatal: can't open output file.\n");
    EXPECT_EQ(r.status, 1);
    ASSERT_TRUE(r.dump);
    EXPECT_EQ(std::string(r.dump->begin(), r.dump->end()), old_dump_text());
    EXPECT_EQ(r.files, (std::vector<std::string>{"k.kit", "output01.dat", "ro", "ro/k.bin"}));
}
