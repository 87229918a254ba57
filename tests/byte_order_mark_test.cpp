// A UTF-8 byte order mark at the very start of a kit file, a singles file or an
// output-patch file is no part of its text; the line it stands on is still line 1.
// A UTF-16 one names what the file is, in place of a NUL byte for every character.
#include <gtest/gtest.h>

#include <string>

#include "dump.h"
#include "harness.h"
#include "kit_run.h"

namespace {

const std::string mark = "\xEF\xBB\xBF";
const std::string kit = "name = \"k\"; MIDI-channel = 1; patchnum = 1; output = 1; singles = \"drums\";\n"
                        "keys:\n"
                        "{ key = C1; single = \"S2\"; channel = -3; }\n";
const std::string outpatch = "-7\n-3\n0\n+3\n7\nI1\nI2\nI3\n";


run_result convert(const std::string& kit_text, const std::string& singles, const std::string& out)
{
    run_spec spec;
    spec.args = {"kit", "k"};
    spec.files = {{"k.kit", kit_text}, {"drums.dat", singles}, {"output01.dat", out}};
    spec.output = "k.bin";
    return run_zeb(spec);
}

}  // namespace

TEST(ByteOrderMark, IsSkippedAtTheStartOfEachKindOfFile)
{
    run_result plain = convert(kit, numbered_singles(), outpatch);
    ASSERT_EQ(plain.out, std::string("1 of 88 keys assigned.\n") + tagline_text);
    ASSERT_TRUE(plain.dump);
    dump_fields f;
    f.name = "k";
    f.keys[36] = key(2, 1);
    EXPECT_EQ(dump_diff(make_dump(f), *plain.dump), "");

    struct row {
        const char* what;
        std::string kit, singles, outpatch;
    };
    const row rows[] = {
        {"kit file", mark + kit, numbered_singles(), outpatch},
        {"singles file", kit, mark + numbered_singles(), outpatch},
        {"output-patch file", kit, numbered_singles(), mark + outpatch},
        {"all three", mark + kit, mark + numbered_singles(), mark + outpatch},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.what);
        run_result r = convert(c.kit, c.singles, c.outpatch);
        EXPECT_EQ(r.out, plain.out);
        EXPECT_EQ(r.status, 0);
        ASSERT_TRUE(r.dump);
        EXPECT_EQ(dump_diff(*plain.dump, *r.dump), "");
    }
}

// The mark takes no line: what follows it keeps its line number. Elsewhere than at
// the very start the three bytes are text like any other.
TEST(ByteOrderMark, KeepsLineNumbersAndCountsOnlyAtTheStart)
{
    const std::string error_on_3 = "name = \"k\"; MIDI-channel = 1; patchnum = 1; output = 1;\n"
                                   "keys:\n"
                                   "{ key = C1; single = 1; level = 101; }\n";
    run_result r = convert(mark + error_on_3, numbered_singles(), outpatch);
    EXPECT_EQ(r.out, "error: line 3: value out of range (0 to 100).\n1 of 88 keys assigned.\n");
    EXPECT_EQ(r.status, 1);

    run_result second = convert("volume = 90;\n" + mark + kit, numbered_singles(), outpatch);
    EXPECT_EQ(second.out, "error: line 2: unknown identifier.\n1 of 88 keys assigned.\nerror: kit needs a name.\n");

    run_result only_mark = convert(kit, mark, outpatch);
    EXPECT_EQ(only_mark.out,
              "warning: expected 64 lines in singles file; found 0.\nerror: unknown single name: \"S2\".\n"
              "1 of 88 keys assigned.\n");
}

namespace {

// text as UTF-16 with its byte order mark, little-endian or big-endian.
std::string utf16(const std::string& text, bool little)
{
    std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
    for (char c : text)
        out += little ? std::string{c, '\0'} : std::string{'\0', c};
    return out;
}

}  // namespace

// Each file with the severity of its "can't open": the kit file's is fatal, the singles
// file's an error and the output patch's a warning; neither side file gives a name.
TEST(ByteOrderMark, AUtf16FileIsNamedAsSuch)
{
    const std::string letter_kit = "name = \"k\"; MIDI-channel = 1; patchnum = 1; output = 1;\n"
                                   "keys:\n{ key = C1; single = 2; channel = B; }\n";
    for (bool little : {true, false}) {
        struct row {
            const char* what;
            std::string kit, singles, outpatch;
            std::string out;
        };
        const row rows[] = {
            {"kit file", utf16(kit, little), numbered_singles(), outpatch,
             "fatal: kit file is UTF-16; save it as UTF-8 or ASCII.\n"},
            {"singles file", kit, utf16(numbered_singles(), little), outpatch,
             "error: singles file is UTF-16; save it as UTF-8 or ASCII.\n"
             "error: unknown single name: \"S2\".\n1 of 88 keys assigned.\n"},
            {"output-patch file", kit, numbered_singles(), utf16(outpatch, little),
             "warning: output01.dat is UTF-16; save it as UTF-8 or ASCII.\n"
             "error: destination not in output patch: \"-3\".\n1 of 88 keys assigned.\n"},
        };
        for (const row& c : rows) {
            SCOPED_TRACE(std::string(c.what) + (little ? ", little-endian" : ", big-endian"));
            run_result r = convert(c.kit, c.singles, c.outpatch);
            EXPECT_EQ(r.out, c.out);
            EXPECT_EQ(r.status, 1);
            EXPECT_FALSE(r.dump);
        }
        // Channel letters need no output-patch file.
        run_result letters = convert(letter_kit, numbered_singles(), utf16(outpatch, little));
        EXPECT_EQ(letters.out, "warning: output01.dat is UTF-16; save it as UTF-8 or ASCII.\n"
                               "1 of 88 keys assigned.\n" + std::string(tagline_text));
        EXPECT_EQ(letters.status, 0);
    }
}
