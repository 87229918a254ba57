// The command line, the environment and the file names, run through the real program:
// each row gives the arguments and environment and expects stdout, the exit status,
// the files left behind and, where one is written, the dump's bytes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "dump.h"
#include "harness.h"
#include "kit_run.h"

namespace fs = std::filesystem;

namespace {

// Runs the program on tables of rows and compares what it prints, its exit status and the files
// left behind with what each row expects. A row becomes a run_spec of arguments, environment and
// starting files. run_zeb turns that into a run_result, whose dump holds the bytes of the file
// named in spec.output. files_after works out the expected directory listing, so a stray or absent
// file fails a row as surely as a wrong message does. full_kit carries its own channel and patch
// for tests about names and refusals, while open_kit leaves both to flags or environment.
typedef std::vector<std::string> strings;

// A kit that needs its channel and patch number from elsewhere.
const std::string open_kit = "name = \"demo\"; output = 1;\nkeys:\n";
// A kit that converts on its own: channel 1, patch 1.
const std::string full_kit = std_header + std::string("keys:\n");
const std::string converted = assigned(0) + tagline_text;

// Starts from the standard fields and replaces just the three that flags and environment can set,
// so a difference in any other byte of the dump still shows up.
bytes demo_dump(int channel, int patch, bool card = false)
{
    dump_fields f = std_fields();
    f.channel = channel;
    f.patch = patch;
    f.card = card;
    return make_dump(f);
}

// The files of a run: the given ones, the directories they imply, and extra ones.
strings files_after(const text_map& given, const strings& extra = {})
{
    strings all = extra;
    for (const auto& kv : given) {
        all.push_back(kv.first);
        // Walks up through each parent, so "d/output01.dat" also yields "d". The names must be
        // relative: their parents end in an empty path, while the parent of "/" is "/" itself and
        // the loop would not end.
        for (fs::path p = fs::path(kv.first).parent_path(); !p.empty(); p = p.parent_path())
            all.push_back(p.string());
    }
    // Files in one directory each add that directory, and unique drops only neighbouring equals,
    // so the sort has to come first. The result is compared element by element with res.files,
    // which makes the order part of the contract.
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    return all;
}

// A run that converted full_kit into spec.output and left only that file beside its own.
void expect_full_kit_written(const run_result& res, const run_spec& spec)
{
    expect_converted(res, std_fields());
    // The output file is passed as an extra because it did not exist before the run. A file
    // written under any other name, or a leftover beside it, makes the lists differ.
    EXPECT_EQ(res.files, files_after(spec.files, {spec.output}));
}

}  // namespace

TEST(Usage, EveryMisuseGetsTheUsageTextAndNothingElse)
{
    struct row {
        const char* name;
        strings args;
    };
    // A value that reads as 0 counts as no value at all, and an attached one sends the program on
    // to the next argument. With "-c0" that argument is "kit", which is no number either, so the
    // usage text follows. Numbers outside the range other than 0 get a fatal message instead,
    // which a later test covers.
    const row rows[] = {
        {"bare program", {}},
        {"help", {"help"}},
        {"HELP", {"HELP"}},
        {"template", {"template", "k"}},
        {"flags before help", {"-c5", "help"}},
        {"flags before template", {"-n3", "-x", "template", "k"}},
        {"other word", {"kits", "k"}},
        {"part of the word", {"ki", "k"}},
        {"kit without a file", {"kit"}},
        {"flags and kit without a file", {"-c5", "-n2", "kit"}},
        {"only flags", {"-c5", "-x"}},
        {"-x with nothing after", {"-x"}},
        {"unknown flag", {"-q", "kit", "k"}},
        {"lone dash", {"-", "kit", "k"}},
        {"-c with nothing after", {"-c"}},
        {"-c 0", {"-c", "0", "kit", "k"}},
        {"-c0 then the command word", {"-c0", "kit", "k"}},
        {"-n without digits", {"-nx", "kit", "k"}},
        {"-c with a word for value", {"-c", "kit", "k"}},
        {"-n 0 after a good -c", {"-c5", "-n", "0", "kit", "k"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        run_spec spec;
        spec.args = r.args;
        // Both files needed for a conversion are present, so a row that got past the argument
        // check would convert and show up in the output and the file list.
        spec.files = {{"k.kit", full_kit}, {"output01.dat", std_outpatch}};
        run_result res = run_zeb(spec);
        EXPECT_EQ(res.out, usage_text);
        EXPECT_EQ(res.status, 1);
        EXPECT_EQ(res.files, files_after(spec.files));
        // The usage text belongs on stdout even though the status is 1; stderr must stay empty.
        EXPECT_EQ(res.err, "");
    }
}

// The tagline closes a conversion and names the version the project is built as, so a
// new version number cannot reach the build without reaching the program's output.
TEST(Usage, AConversionEndsWithTheTaglineOfThisVersion)
{
    run_result r = run_kit(full_kit);
    EXPECT_EQ(r.status, 0);
    // Spelled out in full instead of built from assigned() and tagline_text, so it also pins the
    // text those helpers stand for. ZEB_VERSION must be a string literal, since it is joined to
    // its neighbours at compile time.
    EXPECT_EQ(r.out, "0 of 88 keys assigned.\nzeb " ZEB_VERSION ": kit files to XD-5 sysex dumps.\n");
}

TEST(Flags, SetChannelPatchAndCardInAnyForm)
{
    struct row {
        strings args;
        int channel, patch;
        bool card;
    };
    // Numbers are read up to the first character that does not fit: "5x" gives 5, " 4" gives 4 and
    // "+2" gives 2. "-c0" followed by "10" gives channel 10, because an attached 0 makes the
    // program take the next argument. For the card flag just the letter after the dash matters, so
    // "-Xyz" works like "-x".
    const row rows[] = {
        {{"-c7", "-n3", "kit", "k"}, 7, 3, false},
        {{"-c", "7", "-n", "3", "kit", "k"}, 7, 3, false},
        {{"-C7", "-N3", "kit", "k"}, 7, 3, false},
        {{"-c0", "10", "-n16", "kit", "k"}, 10, 16, false},
        {{"-c5x", "-n", " 4", "kit", "k"}, 5, 4, false},
        {{"-c+2", "-n1", "kit", "k"}, 2, 1, false},
        {{"-c16", "-n16", "kit", "k"}, 16, 16, false},
        {{"-c3", "-c9", "-n1", "-n2", "kit", "k"}, 9, 2, false},  // the later value holds
        {{"-x", "-c1", "-n1", "kit", "k"}, 1, 1, true},
        {{"-Xyz", "-c1", "-n1", "kit", "k"}, 1, 1, true},
        {{"-c1", "-n1", "KIT", "k"}, 1, 1, false},
        {{"-c1", "-n1", "Kit", "k"}, 1, 1, false},
        {{"-c1", "-n1", "kIt", "k"}, 1, 1, false},
    };
    for (const row& r : rows) {
        std::string name;
        for (const std::string& a : r.args)
            name += "[" + a + "]";
        // The brackets keep the arguments apart in a failure message: [-c7] and [-c][7] would
        // otherwise be hard to tell from each other, and the blank in [ 4] would be lost.
        SCOPED_TRACE(name);
        run_spec spec;
        spec.args = r.args;
        // open_kit sets neither channel nor patch, so the values found in the dump can have come
        // from nowhere but the flags.
        spec.files = {{"k.kit", open_kit}, {"output01.dat", std_outpatch}};
        spec.output = "k.bin";
        run_result res = run_zeb(spec);
        EXPECT_EQ(res.out, converted);
        EXPECT_EQ(res.status, 0);
        // ASSERT leaves the test function here, which keeps the next line from dereferencing an
        // absent dump. The price is that the rows after a failing one are not run.
        ASSERT_TRUE(res.dump);
        EXPECT_EQ(dump_diff(demo_dump(r.channel, r.patch, r.card), *res.dump), "");
    }
}

TEST(Flags, ChannelAndPatchOutsideOneToSixteenAreFatal)
{
    struct row {
        strings args;
        std::string out;
    };
    // Negative numbers are read as numbers and fail the range test, so "-c-1" is reported as -1
    // and the "-3" after "-n" is taken as its value, not as another flag.
    const row rows[] = {
        {{"-c", "17", "kit", "k"}, "fatal: MIDI channel 17 is not between 1 and 16.\n"},
        {{"-c-1", "kit", "k"}, "fatal: MIDI channel -1 is not between 1 and 16.\n"},
        {{"-n17", "kit", "k"}, "fatal: patch number 17 is not between 1 and 16.\n"},
        {{"-c5", "-n", "-3", "kit", "k"}, "fatal: patch number -3 is not between 1 and 16.\n"},
        {{"-n99999", "kit", "k"}, "fatal: patch number 99999 is not between 1 and 16.\n"},
        // Tested as soon as the value is read, before the command word.
        {{"-c17", "template", "k"}, "fatal: MIDI channel 17 is not between 1 and 16.\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.out);
        run_spec spec;
        spec.args = r.args;
        // full_kit has a valid channel and patch of its own, which shows that a bad flag is fatal
        // even when the kit could do without it.
        spec.files = {{"k.kit", full_kit}, {"output01.dat", std_outpatch}};
        run_result res = run_zeb(spec);
        EXPECT_EQ(res.out, r.out);
        EXPECT_EQ(res.status, 1);
        EXPECT_EQ(res.files, files_after(spec.files));
    }
}

TEST(Environment, ChannelIsLayeredUnderFlagsAndHeader)
{
    const std::string header_12 = "name = \"demo\"; MIDI-channel = 12; output = 1;\nkeys:\n";
    struct row {
        const char* name;
        text_map env;
        strings flags;
        std::string kit;
        int channel;
    };
    // The last row would be fatal if the upper-case variable were read, since "abc" is no channel.
    // It gives "-c3" because open_kit still needs a channel from somewhere.
    const std::vector<row> rows = {
        {"environment alone", {{"zeb_channel", "5"}}, {}, open_kit, 5},
        {"16", {{"zeb_channel", "16"}}, {}, open_kit, 16},
        {"leading blank", {{"zeb_channel", " 7"}}, {}, open_kit, 7},
        {"trailing letters", {{"zeb_channel", "7x"}}, {}, open_kit, 7},
        {"flag over environment", {{"zeb_channel", "5"}}, {"-c", "9"}, open_kit, 9},
        {"upper-case name is not read", {{"ZEB_CHANNEL", "abc"}}, {"-c3"}, open_kit, 3},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        run_spec spec;
        spec.args = r.flags;
        // The patch flag is added to every row because open_kit has no patch number. It goes in
        // after the row's own flags and before "kit", as flags must precede the command word.
        spec.args.insert(spec.args.end(), {"-n2", "kit", "k"});
        spec.env = r.env;
        spec.files = {{"k.kit", r.kit}, {"output01.dat", std_outpatch}};
        spec.output = "k.bin";
        run_result res = run_zeb(spec);
        EXPECT_EQ(res.out, converted);
        EXPECT_EQ(res.status, 0);
        ASSERT_TRUE(res.dump);
        EXPECT_EQ(dump_diff(demo_dump(r.channel, 2), *res.dump), "");
    }
}

TEST(Environment, ABadChannelStopsEveryRun)
{
    const char* const values[] = {"0", "17", "-1", "abc", "", " ", "-"};
    for (const char* value : values) {
        // The three argument lists are a conversion with a good channel flag, a bare call and a
        // call for help. All must give the same fatal message, so the variable has to be tested
        // before the arguments can override it or bring up the usage text.
        for (const strings& args : {strings{"-c1", "-n1", "kit", "k"}, strings{}, strings{"help"}}) {
            SCOPED_TRACE(std::string("zeb_channel=\"") + value + "\", " + std::to_string(args.size()) + " args");
            run_spec spec;
            spec.args = args;
            spec.env = {{"zeb_channel", value}};
            spec.files = {{"k.kit", full_kit}, {"output01.dat", std_outpatch}};
            run_result res = run_zeb(spec);
            // The message writes the variable in upper case although the program reads the
            // lower-case name. It does not quote the value, so one expected text serves every row.
            // A 0 is fatal here, whereas the same value after a flag gives the usage text.
            EXPECT_EQ(res.out, "fatal: environment variable ZEB_CHANNEL is not between 1 and 16.\n");
            EXPECT_EQ(res.status, 1);
            EXPECT_EQ(res.files, files_after(spec.files));
        }
    }
}

TEST(Environment, SysexExtensionNamesTheOutput)
{
    struct row {
        text_map env;
        strings args;
        std::string output;
    };
    // One leading dot is dropped, at most three characters of the rest are kept, and the program
    // puts its own dot in front. So ".abcd" becomes "abcd", then "abc", and the file is
    // disco666.abc; "..x" loses one dot and gives disco666..x. The variable fills in for an absent
    // extension only: "out" becomes out.syx, but "out.bin" keeps its own.
    const std::vector<row> rows = {
        {{{"zeb_sysex", ".syx"}}, {"disco666"}, "disco666.syx"},
        {{{"zeb_sysex", "syx"}}, {"disco666"}, "disco666.syx"},
        {{{"zeb_sysex", ""}}, {"disco666"}, "disco666.bin"},  // empty counts as unset
        {{{"zeb_sysex", "."}}, {"disco666"}, "disco666."},
        {{{"zeb_sysex", "abcd"}}, {"disco666"}, "disco666.abc"},
        {{{"zeb_sysex", ".abcd"}}, {"disco666"}, "disco666.abc"},
        {{{"zeb_sysex", "..x"}}, {"disco666"}, "disco666..x"},
        {{{"zeb_sysex", "syx"}}, {"disco666", "out"}, "out.syx"},
        {{{"zeb_sysex", "syx"}}, {"disco666", "out.bin"}, "out.bin"},
        {{{"ZEB_SYSEX", "syx"}}, {"disco666"}, "disco666.bin"},
    };
    for (const row& r : rows) {
        // Takes the first environment entry without a check, so each row must set at least one
        // variable.
        SCOPED_TRACE(r.env.begin()->first + "=\"" + r.env.begin()->second + "\" -> " + r.output);
        run_spec spec;
        spec.args = {"kit"};
        spec.args.insert(spec.args.end(), r.args.begin(), r.args.end());
        spec.env = r.env;
        spec.files = {{"disco666.kit", full_kit}, {"output01.dat", std_outpatch}};
        spec.output = r.output;
        run_result res = run_zeb(spec);
        expect_full_kit_written(res, spec);
    }
}

// Three output-patch files put the destination +3 on channels A, E and H; the
// channel of the one key shows which file was read.
TEST(Environment, DataDirectoryIsUsedAsItStands)
{
    // Adds one record for key C1: single 1, pitch C3, tune 0, level 100 and destination +3. The
    // destination is looked up in the output patch, so the channel in the dump depends on which
    // file was found.
    const std::string kit = full_kit + "C1 1 C3 0 100 +3;\n";
    struct row {
        const char* zeb_dir;  // null: not set
        int channel;
    };
    const row rows[] = {
        {nullptr, 7}, {"", 7}, {"d/", 4}, {".d/", 0},  // a leading "." is kept
        {"./d/", 4},  {"./", 7},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.zeb_dir ? r.zeb_dir : "(unset)");
        run_spec spec;
        spec.args = {"kit", "k"};
        // A null pointer leaves the variable out of the environment altogether, which a row with a
        // string cannot express.
        if (r.zeb_dir)
            spec.env = {{"zeb_dir", r.zeb_dir}};
        spec.files = {{"k.kit", kit},
                      {"output01.dat", "-7\n-3\n0\n-1\n7\nI1\nI2\n+3\n"},
                      {"d/output01.dat", "-7\n-3\n0\n-1\n+3\nI1\nI2\n7\n"},
                      {".d/output01.dat", "+3\n-3\n0\n-1\n-7\nI1\nI2\n7\n"}};
        spec.output = "k.bin";
        run_result res = run_zeb(spec);
        EXPECT_EQ(res.out, "1 of 88 keys assigned.\n" + std::string(tagline_text));
        EXPECT_EQ(res.status, 0);
        ASSERT_TRUE(res.dump);
        dump_fields f;
        f.name = "demo";
        // C1 is key 36. Indexing creates the key with its default fields, which have to match the
        // record's single, pitch, tune and level; just the channel is set by the row.
        f.keys[36].channel = r.channel;
        EXPECT_EQ(dump_diff(make_dump(f), *res.dump), "");
    }
}

TEST(FileNames, KitAndOutputNamesFollowTheExtensionRule)
{
    struct row {
        strings args;         // after "kit"
        std::string kitfile;  // the kit file as it lies in the directory
        std::string output;   // the sysex file written
    };
    // An extension starts at the last dot after the last slash or backslash. The dot in
    // "kits.old/disco666" therefore does not count and ".kit" is added, while "drums.v2" already
    // has the extension "v2" and is opened as it is. A final dot counts as an extension too:
    // "disco666." is opened unchanged and its output is disco666.bin. The backslash ends a
    // directory part for this rule, although here the file system treats it as a plain character
    // of the name.
    const std::vector<row> rows = {
        {{"disco666"}, "disco666.kit", "disco666.bin"},
        {{"disco666.kit"}, "disco666.kit", "disco666.bin"},
        {{"disco666.txt"}, "disco666.txt", "disco666.bin"},
        {{"disco666", "out"}, "disco666.kit", "out.bin"},
        {{"disco666", "out.syx"}, "disco666.kit", "out.syx"},
        {{"disco666", "out."}, "disco666.kit", "out."},
        {{"sub/../kits/disco666"}, "kits/disco666.kit", "kits/disco666.bin"},
        {{"kits.old/disco666"}, "kits.old/disco666.kit", "kits.old/disco666.bin"},
        {{"./disco666"}, "disco666.kit", "disco666.bin"},
        {{"disco666."}, "disco666.", "disco666.bin"},
        {{"kits\\disco666.kit"}, "kits\\disco666.kit", "kits\\disco666.bin"},
        {{"v.2\\disco666"}, "v.2\\disco666.kit", "v.2\\disco666.bin"},
        // The output drops the kit file's extension only, however many dots it has.
        {{"drums.v2.kit"}, "drums.v2.kit", "drums.v2.bin"},
        {{"a.b.c"}, "a.b.c", "a.b.bin"},
        {{"drums.v2"}, "drums.v2", "drums.bin"},
        {{"disco666", "out.v2"}, "disco666.kit", "out.v2"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.args[0] + (r.args.size() > 1 ? " " + r.args[1] : "") + " -> " + r.output);
        run_spec spec;
        spec.args = {"kit"};
        spec.args.insert(spec.args.end(), r.args.begin(), r.args.end());
        // The file in sub is there for its directory: "sub/../kits/disco666" can be opened only if
        // sub exists, as the system resolves the path step by step.
        spec.files = {{r.kitfile, full_kit}, {"output01.dat", std_outpatch}, {"sub/x", ""}};
        spec.output = r.output;
        run_result res = run_zeb(spec);
        expect_full_kit_written(res, spec);
    }
}

TEST(FileNames, OnlyTheDerivedKitFileIsOpened)
{
    struct row {
        std::string arg;
        std::string present;  // the only kit-like file there
    };
    // Each row puts a valid kit under a name close to the one that should be opened. A program
    // that tried a second spelling would find it and convert instead of failing. The upper-case
    // row relies on a file system that tells case apart.
    const row rows[] = {
        {"disco666", "disco666"},         // the argument gets ".kit"
        {"disco666.txt", "disco666.kit"},  // an extension is kept
        {"DISCO666", "disco666.kit"},
        {"disco666.", "disco666.kit"},
        {"kits", "kits.kit/inside"},  // a directory is no kit file
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.arg);
        run_spec spec;
        spec.args = {"kit", r.arg};
        spec.files = {{r.present, full_kit}, {"output01.dat", std_outpatch}};
        run_result res = run_zeb(spec);
        EXPECT_EQ(res.out, "fatal: can't open input file.\n");
        EXPECT_EQ(res.status, 1);
        EXPECT_EQ(res.files, files_after(spec.files));
    }
}

TEST(FileNames, NamesTooLongForTheirBufferAreRefused)
{
    // The limit is 127 characters, which with the closing NUL fill a 128-byte buffer. A
    // four-character extension such as ".kit" takes these two stems to exactly 127 and 128.
    const std::string a123(123, 'a'), a124(124, 'a');
    struct row {
        const char* name;
        strings args;               // after "kit"
        std::string kitfile;        // "" when the kit file cannot be named
        std::string output;         // "" when refused
        std::string too_long;       // the argument named in the message
    };
    // Input and output names are measured separately. The 124 letters with ".k" make 126
    // characters and fit, but the output derived from them has ".bin" and comes to 128, so the run
    // is refused. The message quotes the argument as typed, not the derived name that is too long.
    const std::vector<row> rows = {
        {"127 characters with .kit", {a123}, a123 + ".kit", a123 + ".bin", ""},
        {"127 characters given", {a123 + ".kit"}, a123 + ".kit", a123 + ".bin", ""},
        {"output of 127 characters", {"k", a123 + ".syx"}, "k.kit", a123 + ".syx", ""},
        {"128 characters with .kit", {a124}, "", "", a124},
        {"128 characters given", {a124 + ".kit"}, "", "", a124 + ".kit"},
        {"derived output of 128", {a124 + ".k"}, a124 + ".k", "", a124 + ".k"},
        {"output of 128 with .bin", {"k", a124}, "k.kit", "", a124},
        {"output argument of 128", {"k", a124 + ".bin"}, "k.kit", "", a124 + ".bin"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        run_spec spec;
        spec.args = {"kit"};
        spec.args.insert(spec.args.end(), r.args.begin(), r.args.end());
        spec.files = {{"output01.dat", std_outpatch}};
        // Without this test, indexing with an empty kitfile would add a file without a name to the
        // run.
        if (!r.kitfile.empty())
            spec.files[r.kitfile] = full_kit;
        spec.output = r.output;
        run_result res = run_zeb(spec);
        if (r.too_long.empty()) {
            expect_full_kit_written(res, spec);
        } else {
            // Refused before the kit file is read: no summary line, nothing written.
            EXPECT_EQ(res.out, "fatal: file name too long: \"" + r.too_long + "\".\n");
            EXPECT_EQ(res.status, 1);
            EXPECT_EQ(res.files, files_after(spec.files));
        }
    }
}

TEST(FileNames, TheOutputNeverReplacesTheKitFile)
{
    struct row {
        const char* name;
        text_map env;
        strings args;  // after "kit"
        // Gets the run's directory and adds links to it. It has to be called after the files are
        // in place, because a hard link can be made only to a file that exists; null means there
        // is nothing to add.
        std::function<void(const std::string&)> setup;
    };
    // The first two rows give the very name of the kit file, the first by adding the extension
    // "kit" to "drums". The other three reach the same file by another name, so comparing names as
    // text would let them through. The symbolic link's target is relative to the link's own
    // directory, while the hard link needs the full path to both names.
    const std::vector<row> rows = {
        {"sysex extension kit", {{"zeb_sysex", "kit"}}, {"drums"}, nullptr},
        {"same name", {}, {"drums", "drums.kit"}, nullptr},
        {"other spelling", {}, {"drums", "./drums.kit"}, nullptr},
        {"symbolic link", {}, {"drums", "link.bin"},
         [](const std::string& dir) { fs::create_symlink("drums.kit", dir + "/link.bin"); }},
        {"hard link", {}, {"drums", "hard.bin"},
         [](const std::string& dir) { fs::create_hard_link(dir + "/drums.kit", dir + "/hard.bin"); }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        run_spec spec;
        spec.args = {"kit"};
        spec.args.insert(spec.args.end(), r.args.begin(), r.args.end());
        spec.env = r.env;
        spec.files = {{"drums.kit", full_kit}, {"output01.dat", std_outpatch}};
        spec.setup = r.setup;
        // Names the kit file as the output in every row, even where the argument is a link, so
        // that res.dump brings back the kit's bytes and the last check can show they are
        // unchanged.
        spec.output = "drums.kit";
        run_result res = run_zeb(spec);
        EXPECT_EQ(res.out, "fatal: output file would replace the kit file.\n");
        EXPECT_EQ(res.status, 1);
        ASSERT_TRUE(res.dump);
        EXPECT_EQ(text_of(*res.dump), full_kit);
    }
}

// Not the kit file itself, but a text file all the same: it is kept.
TEST(FileNames, AnEqualCopyOfTheKitFileIsKept)
{
    run_spec spec;
    spec.args = {"kit", "drums", "copy.kit"};
    spec.files = {{"drums.kit", full_kit}, {"copy.kit", full_kit}, {"output01.dat", std_outpatch}};
    // The existing copy is read back after the run. Its message differs from the one for the kit
    // file itself: this is another file, refused for its content and not for its identity.
    spec.output = "copy.kit";
    run_result r = run_zeb(spec);
    EXPECT_EQ(r.out, "fatal: output file \"copy.kit\" is not a kit dump; not replaced.\n");
    EXPECT_EQ(r.status, 1);
    ASSERT_TRUE(r.dump);
    EXPECT_EQ(std::string(r.dump->begin(), r.dump->end()), full_kit);
}

// Extra arguments stay ignored, but not silently: the warning comes before the kit
// file is read.
TEST(FileNames, ArgumentsAfterTheOutputFileAreToldOnce)
{
    // In the second row "-x" stands after the output file, so it is an ignored argument and no
    // flag: the dump expected below is the same for both rows.
    const std::vector<strings> rows = {
        {"out", "extra1", "extra2"},
        {"out", "-x"},
    };
    for (const strings& extra : rows) {
        SCOPED_TRACE(extra.back());
        run_spec spec;
        spec.args = {"kit", "disco666"};
        spec.args.insert(spec.args.end(), extra.begin(), extra.end());
        spec.files = {{"disco666.kit", full_kit}, {"output01.dat", std_outpatch}};
        spec.output = "out.bin";
        run_result res = run_zeb(spec);
        // Two extra arguments still give one warning, and it stands ahead of the key count.
        expect_converted(res, std_fields(), "warning: arguments after the output file are ignored.\n" + assigned(0));
        EXPECT_EQ(res.files, files_after(spec.files, {spec.output}));
    }
    // Told before the kit file is read: a missing one is fatal after the warning.
    run_spec missing;
    // This run starts with no files at all, so the empty list expected at the end also shows that
    // no output file was begun.
    missing.args = {"kit", "nothere", "out", "extra"};
    run_result res = run_zeb(missing);
    EXPECT_EQ(res.out, "warning: arguments after the output file are ignored.\nfatal: can't open input file.\n");
    EXPECT_EQ(res.files, strings{});
}

// A flag after "kit" would name the output file: refused before anything is read or
// written, and before the extra arguments are told.
TEST(FileNames, AnOutputArgumentBeginningWithADashIsRefused)
{
    // The first row has an argument left over after "-n", yet no warning about it may appear. The
    // last names a kit that does not exist, and the dash must still be what is reported. A lone
    // "-" is refused like the rest and does not mean stdout.
    const std::vector<strings> rows = {
        {"mine", "-n", "3"},
        {"disco666", "-c5"},
        {"disco666", "-"},
        {"nothere", "-x"},
    };
    for (const strings& args : rows) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        run_spec spec;
        spec.args = {"kit"};
        spec.args.insert(spec.args.end(), args.begin(), args.end());
        // The named kits exist for the first three rows, so the dash is the one thing that stops
        // them from converting.
        spec.files = {{"mine.kit", full_kit}, {"disco666.kit", full_kit}, {"output01.dat", std_outpatch}};
        run_result res = run_zeb(spec);
        EXPECT_EQ(res.out, "fatal: output file \"" + args[1] + "\" begins with \"-\"; flags go before \"kit\".\n");
        EXPECT_EQ(res.status, 1);
        EXPECT_EQ(res.files, files_after(spec.files));
    }
}
