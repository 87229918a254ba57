// What the readers leave unused is told, never dropped in silence: the characters of
// a word that a lexer does not use, the end of a long kit name, and the text after
// the last line that a side file uses. Each converts as it did before the warning.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "dump.h"
#include "harness.h"
#include "kit_run.h"

namespace {

typedef std::map<std::string, std::string> file_map;

const std::string outpatch = "-7\n-3\n0\n+3\n7\nI1\nI2\nI3\n";
const std::string assigned_1 = "1 of 88 keys assigned.\n";


// Converts a kit of the given name statement, further header and body (line 3 on
// when name and header hold no line end) with files beside it.
run_result convert(const std::string& name, const std::string& header, const std::string& body,
                   const file_map& files = {})
{
    run_spec spec;
    spec.args = {"kit", "k"};
    spec.files = files;
    spec.files.emplace("output01.dat", outpatch);
    spec.files["k.kit"] = "name = \"" + name + "\"; MIDI-channel = 1; patchnum = 1; output = 1; " +
                          header + "\nkeys:\n" + body;
    spec.output = "k.bin";
    return run_zeb(spec);
}

// A run that converted with exactly the messages given, into the dump of fields.
void expect_converted(const run_result& r, const std::string& messages, const dump_fields& fields)
{
    EXPECT_EQ(r.out, messages + assigned_1 + tagline_text);
    EXPECT_EQ(r.status, 0);
    ASSERT_TRUE(r.dump);
    EXPECT_EQ(dump_diff(make_dump(fields), *r.dump), "");
}

// The dump of a kit named k whose key C1 (36) holds k36.
dump_fields kit_with(const key_fields& k36, const std::string& name = "k")
{
    dump_fields f;
    f.name = name;
    f.keys[36] = k36;
    return f;
}

}  // namespace

// A word with unused characters converts as before, now with a warning naming them;
// the same record written cleanly converts to the same dump without one.
TEST(UnusedWordText, IsReportedAndTheValueStays)
{
    struct row {
        const char* record;
        const char* clean;  // the record as the lexer reads it
        const char* warning;
    };
    const row rows[] = {
        {"{ key = C4x; single = 1; }", "{ key = C4; single = 1; }", "line 3: ignored \"x\" in \"C4x\"."},
        {"{ key = DB1; single = 1; }", "{ key = D; single = 1; }", "line 3: ignored \"B1\" in \"DB1\"."},
        {"{ key = Dx4; single = 1; }", "{ key = D; single = 1; }", "line 3: ignored \"x4\" in \"Dx4\"."},
        {"{ key = C1; single = A5x; }", "{ key = C1; single = A5; }", "line 3: ignored \"x\" in \"A5x\"."},
        {"{ key = C1; single = Ax 5; }", "{ key = C1; single = A5; }", "line 3: ignored \"x\" in \"Ax\"."},
        {"{ key = C1; single = 1; channel = I2x; }", "{ key = C1; single = 1; channel = I2; }",
         "line 3: ignored \"x\" in \"I2x\"."},
        {"C4x 1 C3 0 100 A;", "C4 1 C3 0 100 A;", "line 3: ignored \"x\" in \"C4x\"."},
        // The warning names the line of the word, not that of the number read after it.
        {"{ key = C1; single = Ax\n5; }", "{ key = C1; single = A5; }", "line 3: ignored \"x\" in \"Ax\"."},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.record);
        run_result clean = convert("k", "", std::string(c.clean) + "\n");
        EXPECT_EQ(clean.out, assigned_1 + tagline_text);
        ASSERT_TRUE(clean.dump);
        run_result r = convert("k", "", std::string(c.record) + "\n");
        EXPECT_EQ(r.out, "warning: " + std::string(c.warning) + "\n" + assigned_1 + tagline_text);
        EXPECT_EQ(r.status, 0);
        ASSERT_TRUE(r.dump);
        EXPECT_EQ(dump_diff(*clean.dump, *r.dump), "");
    }
}

// Words used whole give no warning; a word its lexer reports gives only that error.
TEST(UnusedWordText, NoWarningForWholeWordsOrReportedOnes)
{
    struct row {
        const char* record;
        std::string out;
    };
    const std::string converted = assigned_1 + tagline_text;
    const row rows[] = {
        {"{ key = C#1; single = 1; }", converted},
        {"{ key = Cb3; single = 1; }", converted},
        {"{ key = A-1; single = 1; }", converted},
        {"{ key = C 4; single = 1; }", converted},
        {"{ key = C1; single = 1; channel = I 3; }", converted},
        {"{ key = C9x; single = 1; }",
         "error: line 3: value out of range (0 to 127).\nerror: line 3: value out of range (21 to 108).\n"
         "0 of 88 keys assigned.\n"},
        {"{ key = C1; single = A17x; }", "error: line 3: value out of range (1 to 16).\n" + assigned_1},
        {"{ key = C1; single = 1; channel = I7x; }",
         "error: line 3: bogus individual output.\nerror: destination not in output patch: \"I7\".\n" +
             assigned_1},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.record);
        run_result r = convert("k", "", std::string(c.record) + "\n");
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, c.out == converted ? 0 : 1);
    }
}

TEST(KitNameCut, IsReportedUnlessTheNameWasRefused)
{
    const key_fields k36 = key(1, 0);
    expect_converted(convert("Seventeen chars!!", "", "C1 1 C3 0 100 A;\n"),
                     "warning: line 1: kit name cut to 10 characters.\n", kit_with(k36, "Seventeen "));
    expect_converted(convert("Eleven char", "", "C1 1 C3 0 100 A;\n"),
                     "warning: line 1: kit name cut to 10 characters.\n", kit_with(k36, "Eleven cha"));
    expect_converted(convert("Ten chars!", "", "C1 1 C3 0 100 A;\n"), "", kit_with(k36, "Ten chars!"));

    run_result too_long = convert(std::string(130, 'n'), "", "C1 1 C3 0 100 A;\n");
    EXPECT_EQ(too_long.out, "error: line 1: string too long.\n" + assigned_1);
    EXPECT_EQ(too_long.status, 1);
    // 127 characters are a string of full length, not a cut one: its name is cut.
    run_result longest = convert(std::string(127, 'n'), "", "C1 1 C3 0 100 A;\n");
    EXPECT_EQ(longest.out, "warning: line 1: kit name cut to 10 characters.\n" + assigned_1 + tagline_text);
    run_result not_ascii = convert("Gr\xc3\xbc\xc3\x9f Gott, Kit", "", "C1 1 C3 0 100 A;\n");
    EXPECT_EQ(not_ascii.out, "error: line 1: kit name must be ASCII.\n" + assigned_1 + "error: kit needs a name.\n");
}

// One warning, at most, for text after the last line a side file uses; white space
// and comments there are not text.
TEST(SideFileTail, TextAfterTheLastUsedLineIsReportedOnce)
{
    const std::string singles_warning = "warning: singles file has text after line 64; it is ignored.\n";
    const std::string outpatch_warning = "warning: output01.dat has text after line 8; it is ignored.\n";
    const std::string long_comment = "// " + std::string(3000, 'c') + "\n";
    struct row {
        const char* what;
        file_map files;
        std::string messages;
        int single;  // the single that "S1" names
    };
    const row rows[] = {
        {"a comment line on top shifts every name", {{"drums.dat", "// my singles\n" + numbered_singles(64)}},
         singles_warning, 2},
        {"several text lines, one warning", {{"drums.dat", numbered_singles(70)}}, singles_warning, 1},
        {"blank and comment lines after the 64th",
         {{"drums.dat", numbered_singles(64) + "\n   \t\n// spare\n  // more\n" + long_comment}}, "", 1},
        {"text after a blank line", {{"drums.dat", numbered_singles(64) + "\n\n  S65 // x\n"}}, singles_warning, 1},
        {"a long line after the 64th", {{"drums.dat", numbered_singles(64) + std::string(3000, ' ') + "x\n"}},
         singles_warning, 1},
        {"63 names give only the short count", {{"drums.dat", numbered_singles(63)}},
         "warning: expected 64 lines in singles file; found 63.\n", 1},
        {"output patch with comment lines after the 8th",
         {{"output01.dat", outpatch + "// spare\n\n" + long_comment}, {"drums.dat", numbered_singles(64)}}, "", 1},
        {"output patch with text after the 8th",
         {{"output01.dat", outpatch + "\n+5\nI4\n"}, {"drums.dat", numbered_singles(64)}}, outpatch_warning, 1},
        // A NUL byte is no white space: it counts as text, also in a comment.
        {"a NUL byte after the 64th", {{"drums.dat", numbered_singles(64) + "\n" + std::string(1, '\0') + "\n"}},
         singles_warning, 1},
        {"a NUL byte in a comment after the 8th",
         {{"output01.dat", outpatch + "// x" + std::string(1, '\0') + "\n"}, {"drums.dat", numbered_singles(64)}},
         outpatch_warning, 1},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.what);
        run_result r = convert("k", "singles = \"drums\";", "{ key = C1; single = \"S1\"; }\n", c.files);
        expect_converted(r, c.messages, kit_with(key(c.single)));
    }
}

// A NUL byte in a side-file line is told once for its line; the text before it is
// the line's, the text after it is dropped. The lines after the 64th or 8th are not read,
// so they are not told.
TEST(SideFileNul, EachLineWithOneIsToldOnce)
{
    const std::string nul(1, '\0');
    file_map files = {{"drums.dat", "S1\nS2" + nul + "junk" + nul + "\n" + nul + "S3\n" + numbered_singles(64)},
                      {"output01.dat", "-7\n-3\n0" + nul + " 5\n+3\n7\nI1\nI2\nI3\n" + nul + "\n"}};
    run_result r = convert("k", "singles = \"drums\";", "{ key = C1; single = \"S2\"; channel = +0; }\n", files);
    expect_converted(r,
                     "warning: output01.dat line 3: text after a NUL byte is ignored.\n"
                     "warning: output01.dat has text after line 8; it is ignored.\n"
                     "warning: singles file line 2: text after a NUL byte is ignored.\n"
                     "warning: singles file line 3: text after a NUL byte is ignored.\n"
                     "warning: singles file has text after line 64; it is ignored.\n",
                     kit_with(key(2, 2)));
}
