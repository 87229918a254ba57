// How a run ends, end to end: standard output that cannot be written, and the
// environment decided before the command line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "dump.h"
#include "harness.h"

namespace {

const std::string kit_text = "name = \"kit\"; MIDI-channel = 1; patchnum = 1; output = 1;\nkeys:\n";
const std::string outpatch = "-7\n-3\n0\n+3\n7\nI1\nI2\nI3\n";

// Every way a run ends reports a lost standard output with status 1; a dump that
// was written stays.
// Standard output goes to a full device of the test's own.
void to_full_device(run_spec& spec)
{
    spec.stdout_path = "full";
    spec.setup = [](const std::string& dir) { ASSERT_TRUE(make_private_device(dir + "/full", full_device)); };
}

TEST(RunEnd, StandardOutputThatCannotBeWrittenFailsTheRun)
{
    if (!can_make_devices())
        GTEST_SKIP() << "only root may make the private full device this test writes to";
    struct row {
        const char* name;
        std::vector<std::string> args;
        std::string kit;
        bool dump_written;
    };
    const row rows[] = {
        {"after the tagline", {"kit", "k"}, kit_text, true},
        {"after a fatal message", {"kit", "missing"}, kit_text, false},
        {"after the usage text", {"help"}, kit_text, false},
        {"after errors in the kit file", {"kit", "k"}, kit_text + "C1 1 C3 0 120 A;\n", false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        run_spec spec;
        spec.args = r.args;
        spec.files = {{"k.kit", r.kit}, {"output01.dat", outpatch}};
        spec.output = "k.bin";
        to_full_device(spec);
        run_result res = run_zeb(spec);
        EXPECT_EQ(res.err, "zeb: can't write to standard output.\n");
        EXPECT_EQ(res.status, 1);
        EXPECT_EQ(res.dump.has_value(), r.dump_written);
        if (r.dump_written && res.dump) {
            EXPECT_EQ(dump_diff(make_dump(dump_fields()), *res.dump), "");
        }
    }
}

// unzeb's listing and a kit file on standard output are lost the same way, and said once.
TEST(RunEnd, UnzebReportsAStandardOutputThatCannotBeWritten)
{
    if (!can_make_devices())
        GTEST_SKIP() << "only root may make the private full device this test writes to";
    bytes dump = make_dump(dump_fields());
    const std::vector<std::string> rows[] = {{"-t", "k.syx"}, {"k.syx", "-"}};
    for (const auto& args : rows) {
        SCOPED_TRACE(args[0]);
        run_spec spec;
        spec.program = UNZEB_BINARY;
        spec.args = args;
        spec.files = {{"k.syx", std::string(dump.begin(), dump.end())}};
        to_full_device(spec);
        run_result res = run_zeb(spec);
        EXPECT_EQ(res.err, "unzeb: can't write to standard output.\n");
        EXPECT_EQ(res.status, 1);
        EXPECT_EQ(res.files, (std::vector<std::string>{"full", "k.syx"}));
    }
}

TEST(RunEnd, AZebDirOfMoreThan127CharactersIsFatal)
{
    struct row {
        size_t length;
        std::string out;
        int status;
    };
    // 127 characters are used as they are: with a file name after them no side file
    // fits, so the output-patch file is not found.
    const row rows[] = {
        {127, "warning: can't open output-patch file.\n0 of 88 keys assigned.\n" + std::string(tagline_text), 0},
        {128, "fatal: environment variable zeb_dir is too long.\n", 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.length);
        for (const std::vector<std::string>& args : {std::vector<std::string>{"kit", "k"}, {"help"}}) {
            run_spec spec;
            spec.args = args;
            spec.files = {{"k.kit", kit_text}};
            spec.env = {{"zeb_dir", std::string(r.length - 1, 'd') + "/"}};
            run_result res = run_zeb(spec);
            if (args[0] == "kit") {
                EXPECT_EQ(res.out, r.out);
                EXPECT_EQ(res.status, r.status);
            } else {
                // Decided before the command line: the usage text is not printed either.
                EXPECT_EQ(res.out, r.status ? r.out : std::string(usage_text));
                EXPECT_EQ(res.status, 1);
            }
        }
    }
}

}  // namespace
