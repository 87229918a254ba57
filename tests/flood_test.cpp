// A message that a line, a record, a statement, a side file's line or a dump can give
// again and again is told at most 100 times, then once that the rest go untold, so
// that a flood of it cannot bury the rest: zeb's in one run, unzeb's in one file.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dump.h"
#include "dump/layout.h"
#include "harness.h"

namespace {

// Maps a file's name in the run's directory to its contents. A name can occur only once, so
// zeb_run can tell whether a caller has already given output01.dat.
typedef std::map<std::string, std::string> file_map;

// The copies are joined with nothing between them, so a statement or line must bring its own
// newline. A count of zero gives an empty string.
std::string repeat(const std::string& text, int times)
{
    std::string all;
    for (int n = 0; n < times; n++)
        all += text;
    return all;
}

// The newlines are dropped, so the results compare equal to a flood's further line, which is
// written without one. A final newline adds no empty line, and a last line without a newline still
// counts.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The sizes are compared first because the subtraction is unsigned: with a tail longer than s it
// would wrap, and compare would throw out_of_range.
bool ends_with(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// One flood: a run, what each told line of the flood holds, and the one line that
// follows the 100th.
struct flood {
    // Names the case in the trace of a failed check; nothing is matched against it.
    const char* what;
    run_spec spec;
    // Sought anywhere in a line, since the text around it, such as a line number, can differ from
    // one message to the next.
    std::string told;
    // Compared with the whole line, so a wrong line number or file name in it fails the check.
    std::string further;
};

// The messages hold exactly 100 lines of the flood, then its further line, and none
// of the flood after that.
void expect_capped(const std::string& messages, const flood& f)
{
    std::vector<std::string> lines = lines_of(messages);
    // With 105 faults, the first 100 lines count as told, the 101st fault gives the further line,
    // and the last four must give nothing. A flood line seen after the further line goes to
    // told_after. If the further line never comes, told keeps counting and reaches 105.
    int told = 0, further = 0, told_after = 0;
    // Lines that match neither text are passed over, so the key count, the tagline or another
    // message may stand among the flood without upsetting the counts.
    for (const std::string& line : lines) {
        if (line == f.further)
            further++;
        else if (line.find(f.told) != std::string::npos)
            (further ? told_after : told)++;
    }
    EXPECT_EQ(told, 100);
    // A failure shows only the last 2000 characters, where the further line belongs; the size test
    // keeps the unsigned subtraction from wrapping on shorter text.
    EXPECT_EQ(further, 1) << messages.substr(messages.size() > 2000 ? messages.size() - 2000 : 0);
    EXPECT_EQ(told_after, 0);
}

const std::string outpatch = "-7\n-3\n0\n+3\n7\nI1\nI2\nI3\n";
const std::string record = "keys:\nC1 A1 C3 0 100 A;\n";

// Flags go before the command, as in "-c 3 -n 3 kit k". The files are taken by value because the
// kit and a default output-patch file are added to them.
run_spec zeb_run(const std::string& kit, file_map files = {}, std::vector<std::string> flags = {})
{
    run_spec spec;
    spec.args = flags;
    spec.args.push_back("kit");
    spec.args.push_back("k");
    // emplace leaves an entry that is already there, so a flood's own faulty output01.dat is kept
    // and the sound one only fills a gap.
    files.emplace("output01.dat", outpatch);
    files["k.kit"] = kit;
    spec.files = files;
    return spec;
}

// A kit whose header reads its side files once for each of its statements.
run_spec reading(const std::string& statement, int times, const file_map& files)
{
    return zeb_run("name = \"k\";\nMIDI-channel = 1;\npatchnum = 1;\noutput = 1;\n" + repeat(statement, times) + record,
                   files);
}

// Numbers run from 1 to count, which makes each line different: "S" with an empty suffix and 64
// gives S1 to S64.
std::string numbered_lines(const std::string& prefix, const std::string& suffix, int count)
{
    std::string text;
    for (int n = 1; n <= count; n++)
        text += prefix + std::to_string(n) + suffix + "\n";
    return text;
}

const std::string head = "name = \"k\";\nMIDI-channel = 1;\npatchnum = 1;\noutput = 1;\n";

std::vector<flood> zeb_floods()
{
    return {
        // Lines 7 to 111; the 101st is line 107.
        {"kit lines with a NUL byte", zeb_run(head + record + repeat(std::string("//\0x\n", 5), 105)),
         ": text after a NUL byte is ignored.",
         "warning: line 107: further text after NUL bytes is ignored without a warning."},
        // Two in each record from line 6 on: the 101st is the first of line 56.
        {"characters a value leaves of its word",
         zeb_run(head + "keys:\nC1 A1x C3x 0 100 A;\n" + repeat(". A1x C3x 0 100 A;\n", 52)),
         ": ignored \"x\" in \"",
         "warning: line 56: further characters that values leave of their words are ignored without a warning."},
        {"kit names cut", zeb_run(head + repeat("name = \"ABCDEFGHIJKL\";\n", 105) + record),
         ": kit name cut to 10 characters.", "warning: line 105: further kit names are cut without a warning."},
        {"MIDI-channel over -c", zeb_run("name = \"k\";\noutput = 1;\n" + repeat("MIDI-channel = 5;\n", 105) + record, {},
                                         {"-c", "3", "-n", "3"}),
         ": MIDI-channel = 5 overrides -c 3.",
         "warning: line 103: further MIDI-channel settings override -c without a warning."},
        {"patchnum over -n", zeb_run("name = \"k\";\noutput = 1;\n" + repeat("patchnum = 5;\n", 105) + record, {},
                                     {"-c", "3", "-n", "3"}),
         ": patchnum = 5 overrides -n 3.", "warning: line 103: further patchnum settings override -n without a warning."},
        {"use-card over -x", zeb_run("name = \"k\";\noutput = 1;\n" + repeat("use-card = 0;\n", 105) + record, {},
                                     {"-c", "3", "-n", "3", "-x"}),
         ": use-card = 0 overrides -x.", "warning: line 103: further use-card settings override -x without a warning."},
        // Eight a reading, the head's own first: the 101st is line 5 of the 13th.
        {"output-patch lines with a NUL byte",
         reading("output = 1;\n", 13, {{"output01.dat", repeat(std::string("0\0x\n", 4), 8)}}),
         ": text after a NUL byte is ignored.",
         "warning: output01.dat line 5: further text after NUL bytes is ignored without a warning."},
        {"output-patch files that cannot be opened", reading("output = 2;\n", 105, {}),
         "warning: can't open output-patch file.",
         "warning: further output-patch files that can't be opened are passed over without a warning."},
        {"UTF-16 output-patch files", reading("output = 1;\n", 105, {{"output01.dat", "\xFF\xFEx\n"}}),
         "warning: output01.dat is UTF-16; save it as UTF-8 or ASCII.",
         "warning: further UTF-16 output-patch files are passed over without a warning."},
        {"short output-patch files", reading("output = 1;\n", 105, {{"output01.dat", "-7\n"}}),
         "warning: expected 8 lines in output01.dat; found 1.",
         "warning: further output-patch files of fewer than 8 lines are read without a warning."},
        {"output-patch files with text after line 8", reading("output = 1;\n", 105, {{"output01.dat", outpatch + "0\n"}}),
         "warning: output01.dat has text after line 8; it is ignored.",
         "warning: further output-patch files with text after line 8 are read without a warning."},
        // 64 a reading: the 101st is line 37 of the second.
        {"singles lines with a NUL byte",
         reading("singles = \"s\";\n", 2, {{"s.dat", numbered_lines("S", std::string("\0x", 2), 64)}}),
         ": text after a NUL byte is ignored.",
         "warning: singles file line 37: further text after NUL bytes is ignored without a warning."},
        {"single names cut", reading("singles = \"s\";\n", 2, {{"s.dat", numbered_lines("LongSingle", "Name", 64)}}),
         "\" truncated to 11 characters.",
         "warning: further single names are truncated to 11 characters without a warning."},
        {"short singles files", reading("singles = \"s\";\n", 105, {{"s.dat", "S1\n"}}),
         "warning: expected 64 lines in singles file; found 1.",
         "warning: further singles files of fewer than 64 lines are read without a warning."},
        {"singles files with text after line 64",
         reading("singles = \"s\";\n", 105, {{"s.dat", numbered_lines("S", "", 64) + "S65\n"}}),
         "warning: singles file has text after line 64; it is ignored.",
         "warning: further singles files with text after line 64 are read without a warning."},
    };
}

TEST(Floods, ZebTellsEachMessageAHundredTimesAtMostInARun)
{
    for (const flood& f : zeb_floods()) {
        SCOPED_TRACE(f.what);
        run_result r = run_zeb(f.spec);
        // zeb prints its warnings on standard output, so the flood is looked for there and not in
        // r.err.
        expect_capped(r.out, f);
        // These floods are warnings only: the kit is still converted and the run succeeds.
        EXPECT_EQ(r.status, 0);
        // The number of keys differs between the kits, so only the text after it is compared. It
        // must still end the output, after all the warnings.
        EXPECT_TRUE(ends_with(r.out, " of 88 keys assigned.\n" + std::string(tagline_text))) << r.out.substr(0, 300);
    }
}

// The dump "Rock" with one byte changed and its checksum made good again.
std::string rock_with(int at, int value, bool fix_sum = true)
{
    // Starts from a sound dump, so the byte set below is the one thing changed by hand.
    bytes d = make_dump(rock());
    d[at] = uchar(value);
    // The checksum is worked out after the change, or each dump would also be reported for a wrong
    // sum. To set the checksum byte itself, pass false, as otherwise the value given is
    // overwritten here.
    if (fix_sum)
        d[at_checksum] = dump_checksum(d.data());
    return text_of(d);
}

// The names in args must match the keys of files, because the program runs inside the directory
// where those files are written.
run_spec unzeb_run(std::vector<std::string> args, const file_map& files)
{
    run_spec spec;
    spec.program = UNZEB_BINARY;
    spec.args = std::move(args);
    spec.files = files;
    return spec;
}

// A bank of 105 dumps, each with the same fault, checked with -t.
run_spec checking(const std::string& dump)
{
    // 105 copies are five more than the limit: 100 are told, one brings the further line and four
    // stay silent. This holds only if a dump gives the message in question once.
    return unzeb_run({"-t", "b.syx"}, {{"b.syx", repeat(dump, 105)}});
}

// The order matters: the test below takes the out-of-range value by its index, 6, so a case put in
// before it moves that index.
std::vector<flood> unzeb_floods()
{
    // A sound dump is 462 bytes long. Its first 100 bytes make one that lacks its F7; its first
    // 461 and two more bytes make one of 463 that does end in F7.
    std::string rock_text = rock_dump();
    return {
        {"dumps cut short", checking(rock_text.substr(0, 100)), "before its F7.",
         "unzeb: b.syx: further kit dumps cut short are checked without a message."},
        {"dumps of another length", checking(rock_text.substr(0, 461) + "\x01\xF7"), "bytes long, not 462.",
         "unzeb: b.syx: further kit dumps of another length are checked without a message."},
        {"a channel byte out of range", checking(rock_with(fields[midichan_id].dump_at, 0x7F)),
         "(MIDI channel): 0x7F is not between",
         "unzeb: b.syx: further channel and patch bytes out of range are checked without a message."},
        {"a memory byte of no memory", checking(rock_with(at_memory, 0x05)), "(memory): 0x05 is neither",
         "unzeb: b.syx: further memory bytes of no memory are checked without a message."},
        {"a name byte that is not printable", checking(rock_with(at_name, 0x01)), "0x01 is not printable ASCII",
         "unzeb: b.syx: further name bytes that are not printable are checked without a message."},
        {"a name byte after its end", checking(rock_with(at_name + 8, 'x')), "after the name's end, where",
         "unzeb: b.syx: further name bytes after the name's end are checked without a message."},
        {"a value out of range", checking(rock_with(fields[volume_id].dump_at, 101)), "101 is not between 0 and 100.",
         "unzeb: b.syx: further values out of range are checked without a message."},
        {"a checksum that differs", checking(rock_with(at_checksum, 0x12, false)), "checksum is 0x12; the data give",
         "unzeb: b.syx: further checksums that differ are checked without a message."},
        {"an empty name", checking(rock_with(at_name, 0x00)), ": the name is empty; zeb needs one to convert the kit.",
         "unzeb: warning: b.syx: further empty names are checked without a warning."},
    };
}

// -t still lists every dump, sound or not, and the cap is each file's own.
TEST(Floods, UnzebTellsEachMessageAHundredTimesAtMostInAFile)
{
    for (const flood& f : unzeb_floods()) {
        SCOPED_TRACE(f.what);
        // run_zeb starts the program named in spec.program, which here is unzeb.
        run_result r = run_zeb(f.spec);
        // unzeb's messages are on standard error; standard output holds the list of dumps.
        expect_capped(r.err, f);
        // One line for each of the 105 dumps, so the limit on messages does not shorten the list.
        EXPECT_EQ(lines_of(r.out).size(), 105u);
    }
    // 101 dumps are just enough to reach the further line. If the count carried over from b.syx,
    // c.syx would begin with its 100 used up and none of its messages would be told.
    std::string bank = repeat(rock_with(fields[volume_id].dump_at, 101), 101);
    run_result r = run_zeb(unzeb_run({"-t", "b.syx", "c.syx"}, {{"b.syx", bank}, {"c.syx", bank}}));
    // Standard error is split where c.syx is first named, which relies on the files being checked
    // in the order given. The "unzeb: " left at the end of the first part matches neither text.
    expect_capped(r.err.substr(0, r.err.find("c.syx")), unzeb_floods()[6]);
    // The told text names no file and serves for both; only the further line has to be changed to
    // name c.syx.
    flood in_c = unzeb_floods()[6];
    in_c.further.replace(in_c.further.find("b.syx"), 5, "c.syx");
    // The first line here has lost its "unzeb: " but still counts, because told is matched inside
    // a line. If c.syx were never named, substr would throw and the test would fail.
    expect_capped(r.err.substr(r.err.find("c.syx")), in_c);
    // A value out of range makes the whole run end with status 1, even though its later messages
    // are held back.
    EXPECT_EQ(r.status, 1);
}

}  // namespace
