// Output-patch and singles files end to end, observed through lookups in key records.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "dump.h"
#include "harness.h"
#include "kit_run.h"

namespace {

// Runs whole kit conversions against small output-patch and singles files and checks which channel
// or single number key 36 ends up with in the dump. A table row holds the side files, the
// looked-up value and the expected messages; check_lookup builds a one-record kit around the
// value, runs it, and then expects either a failure or an exact dump. Tests that need several
// keys, or messages after the summary, build their kit themselves. The position of a line in a
// side file is what the lookups return: output channels count from 0, singles from 1.
const char* const outpatch = "-7\n-3\n0\n+3\n7\nI1\ni2\nI 3\n";

// One key record at key 36 names either its output channel or its single.
enum lookup_t { channel_lookup, single_lookup };

// Rows are filled by position, so the order of the members matters, and header and env can be left
// off when their defaults fit. In a row that expects an error, found is not compared with
// anything; many such rows hold -1 there.
struct lookup_row {
    const char* what;
    text_map files;
    const char* value;     // right-hand side of the looked-up field
    std::string messages;  // stdout before the summary
    int found;             // output channel index or single number of key 36, when no error
    std::string header = "output = 3;";
    text_map env = {};
};

// Builds the record that puts the value under test in one field. A channel lookup gives the single
// as the plain number 1, which needs no singles file, so only the output patch can cause messages.
// A single lookup leaves the channel out, so it works even where the output-patch file is missing.
std::string record(lookup_t kind, const char* value)
{
    if (kind == channel_lookup)
        return std::string("{ key = 36; single = 1; channel = ") + value + "; }\n";
    return std::string("{ key = 36; single = ") + value + "; }\n";
}

// Runs the row's kit; a row whose messages hold an error must fail, any other must convert.
void check_lookup(const lookup_row& c, lookup_t kind)
{
    SCOPED_TRACE(c.what);
    run_result r = run_kit("name = \"k\"; MIDI-channel = 1; patchnum = 1;\n" + c.header + "\nkeys:\n" +
                               record(kind, c.value),
                           {{}, c.files, c.env});
    // The summary counts key 36 even when its lookup fails, so one assigned key is expected in
    // every row.
    std::string out = c.messages + assigned(1);
    // The expected text itself decides the outcome: a row with nothing but "warning: " messages
    // must still convert. No dump is compared for an error row, so there the messages are the
    // whole check.
    if (c.messages.find("error: ") != std::string::npos) {
        expect_failed(r, out);
        return;
    }
    dump_fields f;
    f.name = "k";
    // The dump counts output patches from 0, so output = 3 is expected as 2. Rows whose header
    // ends with another output statement all expect an error and return before this point.
    f.outpatch = 2;
    key_fields k;
    // Just the looked-up field is set; the other keeps its key_fields default, which has to agree
    // with what the record gives or leaves out.
    if (kind == channel_lookup)
        k.channel = c.found;
    else
        k.single = c.found;
    f.keys[36] = k;
    expect_converted(r, f, out);
}

// Puts one key on each line of the output patch, keys 36 to 43 for channels 0 to 7, so a single
// run shows that the lines map to channels in file order.
TEST(OutputPatch, EachLineFormGivesItsOutputChannel)
{
    // Several spellings differ from the file on purpose: "3" must find the line "+3", "+7" the
    // line "7", "I2" the line "i2" and "I3" the line "I 3". The sign, the case of the letter and a
    // blank after it therefore make no difference to a match.
    const char* const values[] = {"-7", "-3", "0", "3", "+7", "I1", "I2", "I3"};
    std::string kit = "name = \"k\"; MIDI-channel = 1; patchnum = 1; output = 3;\nkeys:\n";
    for (int n = 0; n < 8; n++)
        kit += std::string("{ key = ") + std::to_string(36 + n) + "; single = 1; channel = " +
               values[n] + "; }\n";
    dump_fields f;
    f.name = "k";
    f.outpatch = 2;
    for (int n = 0; n < 8; n++) {
        key_fields k;
        k.channel = n;
        f.keys[36 + n] = k;
    }
    expect_converted(run_kit(kit, {{}, {{"output03.dat", outpatch}}}), f, assigned(8));
}

TEST(OutputPatch, LinesAndLookups)
{
    const std::string long_blank(200, ' ');
    const lookup_row rows[] = {
        {"comment after the number", {{"output03.dat", "3 // left\n-3\n0\n+1\n7\nI1\nI2\nI3\n"}},
         "+3", "", 0},
        {"white space before the number, text after it",
         {{"output03.dat", "-7\n-3\n0\n 3abc\n7\nI1\nI2\nI3\n"}}, "3", "", 3},
        {"line that is only a comment",
         {{"output03.dat", "// left\n-3\n0\n+3\n7\nI1\nI2\nI3\n"}}, "-3",
         "error: output03.dat line 1: expected stereo position or indi-out.\n", 1},
        {"empty line", {{"output03.dat", "-7\n-3\n\n+3\n7\nI1\nI2\nI3\n"}}, "-3",
         "error: output03.dat line 3: expected stereo position or indi-out.\n", 1},
        {"white space before I", {{"output03.dat", "-7\n-3\n0\n+3\n7\nI1\n I2\nI3\n"}}, "I2",
         "error: output03.dat line 7: expected stereo position or indi-out.\n"
         "error: destination not in output patch: \"I2\".\n",
         -1},
        // An out-of-range position is reported and still stored, so the lookup finds it.
        {"position 8", {{"output03.dat", "8\n-3\n0\n+3\n7\nI1\nI2\nI3\n"}}, "8",
         "error: output03.dat line 1: 8 not in [-7,7].\n", 0},
        {"I7 is reported and stored", {{"output03.dat", "-7\n-3\n0\n+3\n7\nI7\nI2\nI3\n"}}, "I7",
         "error: output03.dat line 6: invalid individual output.\n"
         "error: line 4: bogus individual output.\n",
         5},
        {"I without a number gives no destination",
         {{"output03.dat", "-7\n-3\n0\n+3\n7\nI\nI2\nI3\n"}}, "I1",
         "error: output03.dat line 6: invalid individual output.\n"
         "error: destination not in output patch: \"I1\".\n",
         -1},
        {"five lines", {{"output03.dat", "-7\n-3\n0\n+3\n7\n"}}, "I1",
         "warning: expected 8 lines in output03.dat; found 5.\n"
         "error: destination not in output patch: \"I1\".\n",
         -1},
        {"five lines, a position read", {{"output03.dat", "-7\n-3\n0\n+3\n7\n"}}, "7",
         "warning: expected 8 lines in output03.dat; found 5.\n", 4},
        {"last line without a line end", {{"output03.dat", "-7\n-3\n0\n+3\n7\nI1\nI2\nI3"}}, "I3",
         "", 7},
        {"ninth and later lines are never read",
         {{"output03.dat", "-7\n-3\n0\n+3\n7\nI1\nI2\nI3\n-1\nnonsense\n"}}, "-1",
         "warning: output03.dat has text after line 8; it is ignored.\n"
         "error: destination not in output patch: \"-1\".\n", -1},
        {"a repeated destination finds the lower channel",
         {{"output03.dat", "-7\n+3\n0\n3\n7\nI1\nI2\nI3\n"}}, "+3", "", 1},
        {"a long line is one line", {{"output03.dat", "+1" + long_blank + "\n-3\n0\n+3\n7\nI1\nI2\nI3\n"}},
         "-3", "", 1},
        {"channel 0 is +0", {{"output03.dat", outpatch}}, "0", "", 2},
        {"channel -2", {{"output03.dat", "-7\n-2\n0\n+3\n7\nI1\nI2\nI3\n"}}, "-2", "", 1},
        {"channel value 117 is I2", {{"output03.dat", outpatch}}, "117", "", 6},
        {"a stereo position of 117 is not I2, whose channel value is 117",
         {{"output03.dat", "-7\n-3\n0\n117\n7\nI1\nI3\nI4\n"}}, "117",
         "error: output03.dat line 4: 117 not in [-7,7].\n"
         "error: destination not in output patch: \"I2\".\n", -1},
        {"channel value 50 is +50", {{"output03.dat", outpatch}}, "50",
         "error: destination not in output patch: \"+50\".\n", -1},
        {"a letter needs no output-patch file", {}, "C", "warning: can't open output-patch file.\n",
         2},
        {"missing file", {}, "+3",
         "warning: can't open output-patch file.\n"
         "error: destination not in output patch: \"+3\".\n",
         -1},
        {"the file comes from the data directory",
         {{"kits/output03.dat", "-7\n-3\n0\n+3\n7\n"}, {"output03.dat", "I1\n"}}, "7",
         "warning: expected 8 lines in output03.dat; found 5.\n", 4, "output = 3;",
         {{"zeb_dir", "kits/"}}},
        {"a second output statement replaces the destinations",
         {{"output03.dat", outpatch}, {"output04.dat", "I1\nI2\nI3\nI4\nI5\nI6\n-1\n-2\n"}}, "+3",
         "error: destination not in output patch: \"+3\".\n", -1, "output = 3; output = 4;"},
        {"a second output statement whose file is missing", {{"output03.dat", outpatch}}, "+3",
         "warning: can't open output-patch file.\n"
         "error: destination not in output patch: \"+3\".\n",
         -1, "output = 3; output = 5;"},
        // No file is tried for 17; the destinations of output patch 3 stay.
        {"output 17 keeps the destinations",
         {{"output03.dat", outpatch}, {"output17.dat", "I1\nI1\nI1\nI1\nI1\nI1\nI1\nI1\n"}}, "+3",
         "error: line 2: value out of range (1 to 16).\n", 3, "output = 3; output = 17;"},
    };
    for (const lookup_row& c : rows)
        check_lookup(c, channel_lookup);
}

// Does not use the table, because here an error follows the summary: the failed lookup is reported
// at its record, the lacking output patch only after the count of keys.
TEST(OutputPatch, LookupBeforeAnyOutputStatementFails)
{
    run_spec spec;
    spec.args = {"kit", "k"};
    spec.files = {{"k.kit", "name = \"k\"; MIDI-channel = 1; patchnum = 1;\nkeys:\n"
                            "{ key = 36; single = 1; channel = +3; }\n"}};
    run_result r = run_zeb(spec);
    EXPECT_EQ(r.out,
              "error: destination not in output patch: \"+3\".\n1 of 88 keys assigned.\n"
              "error: kit needs an output patch.\n");
    EXPECT_EQ(r.status, 1);
    // The kit file must be the only file left, so the failed run may not leave a dump behind.
    EXPECT_EQ(r.files, std::vector<std::string>{"k.kit"});
}

// A full name of at most 127 characters is opened; a longer one counts as missing.
TEST(OutputPatch, FullNameLongerThan127CharactersIsNotOpened)
{
    // "output03.dat" has 12 characters, so a directory of 115 gives a full name of 127, which is
    // opened, and one of 116 gives 128, which is not.
    for (int dirlen : {115, 116}) {
        SCOPED_TRACE(dirlen);
        // The slash counts towards the length, hence one letter less than dirlen.
        std::string dir = std::string(size_t(dirlen - 1), 'd') + "/";
        // The full name cut to 127 characters must never be opened in its place.
        text_map files = {{dir + "output03.dat", outpatch}, {dir + "output03.da", outpatch}};
        lookup_row c{"", files, "+3", "", 3, "output = 3;", {{"zeb_dir", dir}}};
        // Both files hold a line "+3", so opening the cut name by mistake would make the lookup
        // succeed and the expected error would be absent.
        if (dirlen == 116)
            c.messages = "warning: can't open output-patch file.\n"
                         "error: destination not in output patch: \"+3\".\n";
        check_lookup(c, channel_lookup);
    }
}

TEST(Singles, FilesAndLookups)
{
    const std::string head = "output = 3; singles = \"drums\";";
    // Single lookups never use these destinations; the file is there so that the output statement
    // gives no warning of its own among the singles messages.
    const text_map patch = {{"output03.dat", outpatch}};
    // Adds the output-patch file to a row's own files. It lands outside any data directory, so a
    // row that sets zeb_dir either supplies kits/output03.dat as well or expects the warning.
    auto with = [&](text_map files) {
        files.insert(patch.begin(), patch.end());
        return files;
    };
    // Every line takes a number, even a blank one or a comment: after "Kick", a comment and an
    // empty line, "Snare" is single 4, and the 60 numbered lines bring the file to 64 without a
    // warning. Names are cut to 11 characters when the file is read, but the name in the kit is
    // not, so the 12-character spelling fails where its first 11 characters succeed. In the row
    // with two singles statements, more.dat ends at "S63", so finding "S64" would mean that names
    // from drums.dat had survived.
    const lookup_row rows[] = {
        {"64 lines, first", with({{"drums.dat", numbered_singles(64)}}), "\"S1\"", "", 1, head},
        {"64 lines, last", with({{"drums.dat", numbered_singles(64)}}), "\"S64\"", "", 64, head},
        {"20 lines", with({{"drums.dat", numbered_singles(20)}}), "\"S20\"",
         "warning: expected 64 lines in singles file; found 20.\n", 20, head},
        {"lines after the 64th are never read", with({{"drums.dat", numbered_singles(70)}}), "\"S65\"",
         "warning: singles file has text after line 64; it is ignored.\n"
         "error: unknown single name: \"S65\".\n", -1, head},
        {"comment and empty lines take their numbers",
         with({{"drums.dat", "Kick\n// nothing\n\nSnare\n" + numbered_singles(60)}}), "\"Snare\"",
         "", 4, head},
        {"inner blanks kept, outer white space and comment cut",
         with({{"drums.dat", "  Tom Hi 1 \t// low\n" + numbered_singles(63)}}), "\"Tom Hi 1\"", "",
         1, head},
        {"case is exact", with({{"drums.dat", "Kick\n" + numbered_singles(63)}}), "\"kick\"",
         "error: unknown single name: \"kick\".\n", -1, head},
        {"a duplicate finds the first", with({{"drums.dat", "S2\n" + numbered_singles(63)}}), "\"S2\"",
         "", 1, head},
        {"last line without a line end", with({{"drums.dat", "Kick\nSnare"}}), "\"Snare\"",
         "warning: expected 64 lines in singles file; found 2.\n", 2, head},
        // Each line is one entry, whatever its length.
        {"a comment does not split a line", with({{"drums.dat", "Kick // bass\nSnare\n"}}),
         "\"Snare\"", "warning: expected 64 lines in singles file; found 2.\n", 2, head},
        {"no phantom single from a split line", with({{"drums.dat", "Kick // bass\nSnare\n"}}),
         "\"ss\"",
         "warning: expected 64 lines in singles file; found 2.\n"
         "error: unknown single name: \"ss\".\n",
         -1, head},
        {"10 characters are one entry", with({{"drums.dat", "Tom Hi 123\nSnare\n"}}), "\"Snare\"",
         "warning: expected 64 lines in singles file; found 2.\n", 2, head},
        {"11 characters are kept whole", with({{"drums.dat", "ABCDEFGHIJK\nSnare\n"}}),
         "\"ABCDEFGHIJK\"", "warning: expected 64 lines in singles file; found 2.\n", 1, head},
        {"12 characters are cut to 11", with({{"drums.dat", "ABCDEFGHIJKL\nSnare\n"}}),
         "\"ABCDEFGHIJK\"",
         "warning: \"ABCDEFGHIJKL\" truncated to 11 characters.\n"
         "warning: expected 64 lines in singles file; found 2.\n",
         1, head},
        {"a cut name is not found whole", with({{"drums.dat", "ABCDEFGHIJKL\n" + numbered_singles(63)}}),
         "\"ABCDEFGHIJKL\"",
         "warning: \"ABCDEFGHIJKL\" truncated to 11 characters.\n"
         "error: unknown single name: \"ABCDEFGHIJKL\".\n",
         -1, head},
        {"a name with an extension keeps it",
         with({{"drums.txt", numbered_singles(64)}, {"drums.txt.dat", "Other\n"}}), "\"S3\"", "", 3,
         "output = 3; singles = \"drums.txt\";"},
        {"missing file names its full name", with({}), "\"S1\"",
         "error: can't open singles file \"drums.dat\".\n"
         "error: unknown single name: \"S1\".\n",
         -1, head},
        {"missing file in the data directory", with({{"drums.dat", numbered_singles(64)}}), "\"S1\"",
         "warning: can't open output-patch file.\n"
         "error: can't open singles file \"kits/drums.dat\".\n"
         "error: unknown single name: \"S1\".\n",
         -1, head, {{"zeb_dir", "kits/"}}},
        {"the data directory in front",
         with({{"kits/drums.dat", numbered_singles(64)}, {"kits/output03.dat", outpatch},
               {"drums.dat", "Other\n"}}),
         "\"S5\"", "", 5, head, {{"zeb_dir", "kits/"}}},
        {"a second singles statement replaces the names",
         with({{"drums.dat", numbered_singles(64)}, {"more.dat", "Kick\n" + numbered_singles(63)}}),
         "\"S64\"", "error: unknown single name: \"S64\".\n", -1,
         "output = 3; singles = \"drums\"; singles = \"more\";"},
        {"a lookup before any singles statement", with({}), "\"S1\"",
         "error: unknown single name: \"S1\".\n", -1},
        {"a number needs no singles file", with({}), "7", "", 7},
    };
    for (const lookup_row& c : rows)
        check_lookup(c, single_lookup);
}

// The full name is the data directory, the name and ".dat": 127 characters are opened,
// 128 are refused with the name as the kit file gives it, and nothing shorter is tried.
TEST(Singles, FullNameLongerThan127CharactersIsRefused)
{
    // The directory has 100 characters with its slash; 23 for the name and 4 for ".dat" make 127,
    // and a name of 24 makes 128.
    const std::string dir = std::string(99, 'd') + "/";
    const std::string fits(23, 'n'), too_long(24, 'n');
    // The name cut to 127 characters, which must never be opened in its place.
    const std::string cut = dir + too_long + ".da";
    // The output patch must lie in the long directory too, since zeb_dir applies to both kinds of
    // side file; otherwise its warning would join the expected messages.
    text_map files = {{dir + "output03.dat", outpatch},
                      {dir + fits + ".dat", numbered_singles(64)},
                      {cut, numbered_singles(64)}};
    lookup_row c{"fits", files, "\"S9\"", "", 9, "output = 3; singles = \"" + fits + "\";",
                 {{"zeb_dir", dir}}};
    check_lookup(c, single_lookup);
    // The second case reuses the row with its files and directory. The file under the cut name
    // also contains "S9", so opening it would make the lookup succeed; found keeps its 9 but is
    // not looked at once an error is expected.
    c.what = "too long";
    c.header = "output = 3; singles = \"" + too_long + "\";";
    c.messages = "error: singles file name too long: \"" + too_long + "\".\n"
                 "error: unknown single name: \"S9\".\n";
    check_lookup(c, single_lookup);
}

}  // namespace
