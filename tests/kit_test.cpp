// The kit model: what a new kit holds, the end-of-file permission counter, and a kit
// file that cannot be opened.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "capture.h"
#include "driver/setup.h"
#include "kit/kit.h"

TEST(Kit, StartsWithItsDefaults)
{
    init();
    kit_t kit;
    EXPECT_EQ(kit.midi_channel, int_err);
    EXPECT_EQ(kit.kit_patchno, int_err);
    EXPECT_EQ(kit.int_vs_card, 1);
    EXPECT_EQ(kit.volume, 100);
    EXPECT_EQ(kit.output_patch, uchar_err);
    EXPECT_EQ(kit.transpose, 0);
    EXPECT_EQ(kit.transp_fine, 0);
    EXPECT_STREQ(kit.name, "");
    EXPECT_STREQ(kit.line, "");
    EXPECT_EQ(kit.curr, kit.line);
    EXPECT_EQ(kit.lineno, 0);
    EXPECT_EQ(kit.eofp, 0);
    EXPECT_EQ(kit.eof_ok, 0);
    EXPECT_EQ(kit.key_oct, 0);
    EXPECT_EQ(kit.pitch_oct, 3);
    EXPECT_EQ(kit.chan_dests, nullptr);
    EXPECT_EQ(kit.single_names, nullptr);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(kit.keyarr);
    for (size_t n = 0; n < num_keys * sizeof(single_key); n++)
        ASSERT_EQ(bytes[n], 0) << "keyarr byte " << n;
}

TEST(Kit, TakesItsChannelFromTheEnvironment)
{
    init();
    default_channel = 5;
    kit_t kit;
    EXPECT_EQ(kit.midi_channel, 5);
    init();
}

TEST(Kit, EndOfFilePermissionsNestAndReportTheEnd)
{
    init();
    kit_t kit;
    kit.eof_is_ok();
    kit.eof_is_ok();
    EXPECT_EQ(kit.eof_ok, 2);
    EXPECT_EQ(kit.eof_isnot_ok(), 0);
    EXPECT_EQ(kit.eof_ok, 1);
    kit.eofp = 1;
    EXPECT_NE(kit.eof_isnot_ok(), 0);
    EXPECT_EQ(kit.eof_ok, 0);
}

TEST(Kit, ReadsTheFirstLineAsLine1)
{
    kit_reader k("\n\nbogus\n");
    stdout_capture cap;
    EXPECT_EQ(std::string(k.kit.lex_word()), "bogus");
    EXPECT_EQ(k.kit.lineno, 3);
}

TEST(KitDeathTest, AKitFileThatCannotBeOpenedIsFatal)
{
    char dir[] = "/tmp/zeb-kit-dir-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string missing = std::string(dir) + "/none.kit";
    for (const std::string& name : {missing, std::string(dir)}) {
        SCOPED_TRACE(name);
        init();
        kit_t kit;
        EXPECT_EXIT((stdout_to_stderr(), kit.read_kit(name.c_str())), ::testing::ExitedWithCode(1),
                    "^fatal: can't open input file\\.\n$");
    }
    rmdir(dir);
}
