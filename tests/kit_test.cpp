// The kit model: what a new kit brings to a dump, the end-of-file permission counter,
// and a kit file that cannot be opened.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "capture.h"
#include "dump.h"
#include "kit/kit.h"
#include "kit_run.h"

// What a kit file leaves unsaid comes from the new kit: volume 100, internal memory,
// no transposition, and every key but the one a record assigns left empty.
TEST(Kit, ANewKitsDefaultsReachTheDump)
{
    dump_fields f = std_fields();
    f.keys[36] = key(1, 0, 100, 60, 0);
    expect_converted(run_kit(std_header + std::string("keys:\nC1 1 C3 0 100 A;\n")), f, assigned(1));
}

TEST(Kit, StartsFromTheChannelItIsGiven)
{
    EXPECT_EQ(kit_t("", 5).value().header.midi_channel, 5);
    EXPECT_EQ(kit_t("", int_err).value().header.midi_channel, int_err);
}

// Two permissions are open; the file ends while one still is, and then none is.
TEST(Kit, EndOfFilePermissionsNestAndReportTheEnd)
{
    memory_reader k("x\n");
    k.in.eof_is_ok();
    k.in.eof_is_ok();
    EXPECT_EQ(k.in.eof_isnot_ok(), false);
    stdout_capture cap;
    EXPECT_EQ(k.word(), "x");
    k.in.skipwhite();  // reads past the last line: allowed, as one permission is open
    EXPECT_TRUE(k.in.at_end());
    EXPECT_EQ(k.in.eof_isnot_ok(), true);
    EXPECT_EQ(cap.text(), "");
}

TEST(KitDeathTest, TheEndOfTheFileWithNoPermissionOpenIsFatal)
{
    memory_reader k("x\n");
    k.in.eof_is_ok();
    EXPECT_EQ(k.in.eof_isnot_ok(), false);
    EXPECT_EQ(k.word(), "x");
    EXPECT_EXIT((stdout_to_stderr(), k.in.skipwhite()), ::testing::ExitedWithCode(1),
                whole("fatal: line 1: unexpected end-of-file.\n"));
}

TEST(Kit, ReadsTheFirstLineAsLine1)
{
    memory_reader k("\n\nbogus\n");
    stdout_capture cap;
    EXPECT_EQ(k.word(), "bogus");
    EXPECT_EQ(k.in.line_number(), 3);
}

TEST(KitDeathTest, AKitFileThatCannotBeOpenedIsFatal)
{
    char dir[] = "/tmp/zeb-kit-dir-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string missing = std::string(dir) + "/none.kit";
    for (const std::string& name : {missing, std::string(dir)}) {
        SCOPED_TRACE(name);
        reset_errors();
        kit_t kit("", int_err);
        EXPECT_EXIT((stdout_to_stderr(), kit.read_kit(name.c_str())), ::testing::ExitedWithCode(1),
                    "^fatal: can't open input file\\.\n$");
    }
    rmdir(dir);
}
