// The output file, end to end: what zeb may replace, output directories, links
// whose target is missing, and leftovers of killed runs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "dump.h"
#include "harness.h"

namespace fs = std::filesystem;

namespace {

// The keys section is empty, so a run that reads this kit reports 0 of 88 keys assigned, and a
// good run writes new_dump() byte for byte.
const std::string kit_text = "name = \"kit\"; MIDI-channel = 1; patchnum = 1; output = 1;\nkeys:\n";
const std::string outpatch = "-7\n-3\n0\n+3\n7\nI1\nI2\nI3\n";
// run_case also takes this text as the mark of success: a case that expects it must exit with 0, a
// case that expects anything else with 1.
const std::string converted = "0 of 88 keys assigned.\n" + std::string(tagline_text);
// The count line comes first here, so this is the failure met after the kit was read. A refusal
// made before the read prints its fatal line alone.
const std::string cant_open = "0 of 88 keys assigned.\nfatal: can't open output file.\n";

std::string new_dump()
{
    bytes b = make_dump(dump_fields());
    return std::string(b.begin(), b.end());
}

// The name is the one zeb was given or derived, so for a link it is the link's name, not its
// target's. No count line stands before it: the refusal comes before the kit is read.
std::string refused(const std::string& name)
{
    return "fatal: output file \"" + name + "\" is not a kit dump; not replaced.\n";
}

// A dump's size with other first or last bytes.
std::string dump_shaped(unsigned char first, unsigned char last)
{
    // The size and all bytes between the two ends stay those of a real dump, so a refusal of the
    // result must come from an end byte.
    std::string text = old_dump_text();
    text.front() = char(first);
    text.back() = char(last);
    return text;
}

// One run of zeb and the state it must leave behind. Rows are filled by position, and env comes
// last with a default so that a row may leave it out.
struct output_case {
    const char* name;
    std::vector<std::string> args;                 // after "kit"
    std::map<std::string, std::string> files;      // besides k.kit and output01.dat
    std::function<void(const std::string&)> setup;
    std::string out;
    std::string output;                            // the file to look at afterwards
    std::string expected;                          // its contents then
    std::vector<std::string> left;                 // every file and directory left
    std::map<std::string, std::string> env = {};
};

// Runs zeb on one case in a fresh set of files and checks what it printed, its status, the one
// file named in output and the names of everything left in the directory. An empty output means
// there is no file to look at.
void run_case(const output_case& c)
{
    SCOPED_TRACE(c.name);
    run_spec spec;
    spec.args = {"kit"};
    spec.args.insert(spec.args.end(), c.args.begin(), c.args.end());
    spec.files = {{"k.kit", kit_text}, {"output01.dat", outpatch}};
    // Insert keeps an entry that is already there, so a case cannot replace k.kit or output01.dat
    // by naming them in its files.
    spec.files.insert(c.files.begin(), c.files.end());
    spec.env = c.env;
    spec.setup = c.setup;
    spec.output = c.output;
    bool links_kept = true;
    std::vector<std::string> left;  // by their own names: links are not resolved
    // The directory iterator gives names in no set order, so they are sorted by byte value before
    // the comparison. A row's left list must be in that order too: "out", "out/keep",
    // "output01.dat", since a slash sorts before a letter.
    spec.inspect = [&](const std::string& dir) {
        for (const auto& e : fs::recursive_directory_iterator(dir))
            left.push_back(e.path().lexically_relative(dir).string());
        std::sort(left.begin(), left.end());
        // The word "link" in an expected name is what asks for this check: such an entry must
        // still be a symbolic link after the run, not a file put in its place. A case must not use
        // the word in the name of a plain file.
        for (const auto& name : c.left)
            if (name.find("link") != std::string::npos)
                links_kept = links_kept && fs::is_symlink(dir + "/" + name);
    };
    run_result r = run_zeb(spec);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, c.out == converted ? 0 : 1);
    EXPECT_EQ(r.err, "");
    if (!c.output.empty()) {
        // The assertion guards the dereference below it. When it fails it leaves run_case only, so
        // the loop in the test goes on with the next case.
        ASSERT_TRUE(r.dump);
        EXPECT_EQ(std::string(r.dump->begin(), r.dump->end()), c.expected);
    }
    EXPECT_EQ(left, c.left);
    EXPECT_TRUE(links_kept);
}

TEST(OutputFile, OnlyNothingAnEmptyFileOrAKitDumpIsReplaced)
{
    const std::string singles = "Kick\nSnare\n";
    // In the refused rows the expected contents are the ones the file began with. The bank begins
    // with F0 and ends with F7 like a dump, so only its double length gives it away. In the link
    // rows the file looked at is the target: a good run writes old.bin through link.bin and leaves
    // the link standing.
    const output_case cases[] = {
        {"another kit file", {"a.kit", "b.kit"}, {{"a.kit", kit_text}, {"b.kit", kit_text}}, {}, refused("b.kit"),
         "b.kit", kit_text, {"a.kit", "b.kit", "k.kit", "output01.dat"}},
        {"a singles file", {"k", "drums.dat"}, {{"drums.dat", singles}}, {}, refused("drums.dat"), "drums.dat",
         singles, {"drums.dat", "k.kit", "output01.dat"}},
        {"a text file", {"k", "notes.txt"}, {{"notes.txt", "notes\n"}}, {}, refused("notes.txt"), "notes.txt",
         "notes\n", {"k.kit", "notes.txt", "output01.dat"}},
        {"462 bytes not beginning with F0", {"k", "x.syx"}, {{"x.syx", dump_shaped(0xF1, 0xF7)}}, {},
         refused("x.syx"), "x.syx", dump_shaped(0xF1, 0xF7), {"k.kit", "output01.dat", "x.syx"}},
        {"462 bytes not ending with F7", {"k", "x.syx"}, {{"x.syx", dump_shaped(0xF0, 0x00)}}, {},
         refused("x.syx"), "x.syx", dump_shaped(0xF0, 0x00), {"k.kit", "output01.dat", "x.syx"}},
        {"a bank of two dumps", {"k", "bank.syx"}, {{"bank.syx", old_dump_text() + old_dump_text()}}, {},
         refused("bank.syx"), "bank.syx", old_dump_text() + old_dump_text(), {"bank.syx", "k.kit", "output01.dat"}},
        {"the derived name", {"k"}, {{"k.bin", "notes\n"}}, {}, refused("k.bin"), "k.bin", "notes\n",
         {"k.bin", "k.kit", "output01.dat"}},
        {"a link to a text file", {"k", "link.bin"}, {{"notes.txt", "notes\n"}},
         [](const std::string& dir) { fs::create_symlink("notes.txt", dir + "/link.bin"); }, refused("link.bin"),
         "notes.txt", "notes\n", {"k.kit", "link.bin", "notes.txt", "output01.dat"}},
        {"an empty file", {"k"}, {{"k.bin", ""}}, {}, converted, "k.bin", new_dump(),
         {"k.bin", "k.kit", "output01.dat"}},
        {"an old kit dump", {"k"}, {{"k.bin", old_dump_text()}}, {}, converted, "k.bin", new_dump(),
         {"k.bin", "k.kit", "output01.dat"}},
        {"a link to an old kit dump", {"k", "link.bin"}, {{"old.bin", old_dump_text()}},
         [](const std::string& dir) { fs::create_symlink("old.bin", dir + "/link.bin"); }, converted, "old.bin",
         new_dump(), {"k.kit", "link.bin", "old.bin", "output01.dat"}},
    };
    for (const output_case& c : cases)
        run_case(c);
}

// Permissions do not stop root: as root, zeb runs as a user who is not.
TEST(OutputFile, AnUnreadableFileIsKept)
{
    run_spec spec;
    if (!as_user_not_root(spec))
        GTEST_SKIP() << not_root_skip;
    spec.args = {"kit", "k"};
    spec.files = {{"k.kit", kit_text}, {"output01.dat", outpatch}, {"k.bin", old_dump_text()}};
    // With write permission alone, zeb could open the file for writing but cannot read it to see
    // that it is a dump. It must then refuse it like a file that is none, although the contents
    // are a whole old dump.
    spec.setup = [](const std::string& dir) { fs::permissions(dir + "/k.bin", fs::perms::owner_write); };
    std::string after;
    spec.inspect = [&](const std::string& dir) {
        // The test may not be able to read the file either until its mode is changed, so the
        // contents are fetched here, after the change, and not through spec.output.
        fs::permissions(dir + "/k.bin", fs::perms::owner_read);
        bytes b = read_bytes(dir + "/k.bin");
        after.assign(b.begin(), b.end());
    };
    run_result r = run_zeb(spec);
    EXPECT_EQ(r.out, refused("k.bin"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(after, old_dump_text());
    EXPECT_EQ(r.files, (std::vector<std::string>{"k.bin", "k.kit", "output01.dat"}));
}

TEST(OutputFile, AnArgumentEndingInASlashNamesADirectory)
{
    const std::string dir121(121, 'd');
    // Here the built name has 122 + 1 + 5 = 128 characters. The message quotes the argument with
    // its slash, not the built name, and comes without a count line.
    const std::string dir122(122, 'd');
    // The keep files are there so that their folders exist before the run. Only the kit's base
    // name is carried over, so kits/rock.kit becomes out/rock.bin, and only its last extension is
    // replaced, by bin or by what zeb_sysex holds: rock.v2.kit becomes rock.v2.syx.
    const output_case cases[] = {
        {"kit file in a folder", {"kits/rock.kit", "out/"}, {{"kits/rock.kit", kit_text}, {"out/keep", ""}}, {},
         converted, "out/rock.bin", new_dump(),
         {"k.kit", "kits", "kits/rock.kit", "out", "out/keep", "out/rock.bin", "output01.dat"}},
        {"its last extension replaced", {"rock.v2.kit", "out/"}, {{"rock.v2.kit", kit_text}, {"out/keep", ""}}, {},
         converted, "out/rock.v2.syx", new_dump(),
         {"k.kit", "out", "out/keep", "out/rock.v2.syx", "output01.dat", "rock.v2.kit"}, {{"zeb_sysex", "syx"}}},
        {"what is there is checked", {"k", "out/"}, {{"out/k.bin", "notes\n"}}, {}, refused("out/k.bin"),
         "out/k.bin", "notes\n", {"k.kit", "out", "out/k.bin", "output01.dat"}},
        {"a missing directory", {"k", "nodir/"}, {}, {}, cant_open, "", "", {"k.kit", "output01.dat"}},
        // The name as built counts: 121 + "/" + "k.bin" is 127 characters, one more is too long.
        {"127 characters", {"k", dir121 + "/"}, {{dir121 + "/keep", ""}}, {}, converted, dir121 + "/k.bin",
         new_dump(), {dir121, dir121 + "/k.bin", dir121 + "/keep", "k.kit", "output01.dat"}},
        {"128 characters", {"k", dir122 + "/"}, {{dir122 + "/keep", ""}}, {},
         "fatal: file name too long: \"" + dir122 + "/\".\n", "", "",
         {dir122, dir122 + "/keep", "k.kit", "output01.dat"}},
    };
    for (const output_case& c : cases)
        run_case(c);
}

TEST(OutputFile, ALinkWhoseTargetIsMissingCreatesTheTarget)
{
    // A link's target is taken from the folder the link is in, not from the current one:
    // ../dumps/t.bin seen from out/ is dumps/t.bin. The links themselves must stay. A folder
    // missing on the way is not made, and the run then fails after the count line.
    const output_case cases[] = {
        {"target beside the link", {"k", "link.bin"}, {},
         [](const std::string& dir) { fs::create_symlink("target.bin", dir + "/link.bin"); }, converted,
         "target.bin", new_dump(), {"k.kit", "link.bin", "output01.dat", "target.bin"}},
        {"target in another folder", {"k", "out/link.bin"}, {{"dumps/keep", ""}, {"out/keep", ""}},
         [](const std::string& dir) { fs::create_symlink("../dumps/t.bin", dir + "/out/link.bin"); }, converted,
         "dumps/t.bin", new_dump(),
         {"dumps", "dumps/keep", "dumps/t.bin", "k.kit", "out", "out/keep", "out/link.bin", "output01.dat"}},
        {"a link to a link", {"k", "link1.bin"}, {},
         [](const std::string& dir) {
             // The chain is link1.bin, link2.bin, target.bin. A link can be made before what it
             // names exists, and both links must outlast the run, so the dump has to land at the
             // end of the chain and not in place of link2.bin.
             fs::create_symlink("link2.bin", dir + "/link1.bin");
             fs::create_symlink("target.bin", dir + "/link2.bin");
         },
         converted, "target.bin", new_dump(), {"k.kit", "link1.bin", "link2.bin", "output01.dat", "target.bin"}},
        {"target's directory missing", {"k", "link.bin"}, {},
         [](const std::string& dir) { fs::create_symlink("nodir/target.bin", dir + "/link.bin"); }, cant_open, "",
         "", {"k.kit", "link.bin", "output01.dat"}},
    };
    for (const output_case& c : cases)
        run_case(c);
}

// Temporary files of killed runs, in the old numbered form and in today's, do not
// stop a run, and are not touched (another run may still be writing one).
TEST(OutputFile, StaleTemporaryFilesDoNotStopARun)
{
    output_case c{"120 stale temporary files", {"k"}, {{"k.bin", old_dump_text()}}, {}, converted, "k.bin",
                  new_dump(), {"k.bin", "k.kit", "output01.dat"}};
    // These 100 names and the 20 of the next loop make the 120 of the case's name.
    for (int n = 0; n < 100; n++)
        c.files["k.bin.zeb-tmp" + std::to_string(n)] = "stale";
    // The middle number runs from 2 to 21 and keeps the 20 names apart, since the last digit
    // repeats after ten.
    for (int n = 0; n < 20; n++)
        c.files["k.bin.zeb-tmp-" + std::to_string(n + 2) + "-00000000000" + std::to_string(n % 10)] = "stale";
    // Each stale file is expected to be there afterwards. k.bin is in the list already and would
    // be counted twice. The names are added behind output01.dat, so the list has to be sorted
    // again to match what run_case collects.
    for (const auto& kv : c.files)
        if (kv.first != "k.bin")
            c.left.push_back(kv.first);
    std::sort(c.left.begin(), c.left.end());
    run_case(c);
}

}  // namespace

namespace {

// zeb run by a shell script in the test's directory, so that another process can feed
// a pipe or change the directory while zeb runs; $ZEB is zeb.
run_result run_script(const std::string& script, std::map<std::string, std::string> files,
                      std::function<void(const std::string&)> setup, std::function<void(const std::string&)> inspect)
{
    // The result's status is the script's, not zeb's, so each script has to end by passing zeb's
    // status on. No spec.output is set: callers read the files they care about in inspect.
    run_spec spec;
    spec.program = "/bin/sh";
    spec.args = {"-c", "ZEB=" + std::string(ZEB_BINARY) + "; " + script};
    spec.files = std::move(files);
    spec.setup = std::move(setup);
    spec.inspect = std::move(inspect);
    return run_zeb(spec);
}

// A failed assertion leaves only this function: the test is marked as failed, but the caller's
// setup goes on.
void make_fifo(const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path; }

bool is_fifo(const std::string& path)
{
    struct stat st;
    // lstat looks at the name itself, so neither a link to a pipe nor a plain file put in the
    // pipe's place counts as one.
    return lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// A pipe named as the output, also through a link, gets exactly the dump, with no
// extension added to its name and nothing else written.
TEST(OutputFile, APipeIsWrittenAsNamed)
{
    const struct {
        const char* name;
        std::string arg;
        bool link;
    } rows[] = {{"the pipe", "pipe", false}, {"a link to it", "port", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        bool still_fifo = false;
        std::string got;
        // Opening a pipe waits until its other end is open too, so cat has to run in the
        // background before zeb starts. zeb's status is saved in s because wait would overwrite
        // it, and the wait lets cat finish got before inspect reads it. A zeb that never opened
        // the pipe would leave cat, and so the script, waiting.
        run_result r = run_script(
            "cat pipe > got & $ZEB kit k " + row.arg + "; s=$?; wait; exit $s",
            {{"k.kit", kit_text}, {"output01.dat", outpatch}},
            [&](const std::string& dir) {
                make_fifo(dir + "/pipe");
                if (row.link)
                    fs::create_symlink("pipe", dir + "/port");
            },
            [&](const std::string& dir) {
                still_fifo = is_fifo(dir + "/pipe");
                bytes b = read_bytes(dir + "/got");
                got.assign(b.begin(), b.end());
            });
        EXPECT_EQ(r.out, converted);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(got, new_dump());
        EXPECT_TRUE(still_fifo);
        // The list shows that no pipe.bin or port.bin was made. "port" sorts behind "pipe", so
        // adding it at the end keeps the order.
        std::vector<std::string> left = {"got", "k.kit", "output01.dat", "pipe"};
        if (row.link)
            left.push_back("port");
        EXPECT_EQ(r.files, left);
    }
}

// A name of an open stream leads to that stream, whatever it is open on: the dump
// goes there at its own place, after the lines printed before it, and no file is made
// beside it. Standard output is out.txt, or the pipe the test reads.
TEST(OutputFile, AnOpenStreamIsWrittenWhereItStands)
{
    const std::string assigned = "0 of 88 keys assigned.\n";
    // This is the text of converted with the dump between its two parts. The count line has to be
    // written out before the dump and the tagline after it. Opening the file anew and emptying it,
    // or writing from its start, would lose the count line.
    const std::string through = assigned + new_dump() + tagline_text;
    const struct {
        const char* name;
        std::string output;
        bool to_file;  // standard output is out.txt
        std::string out;
        int status;
    } rows[] = {
        {"/dev/stdout, a file", "/dev/stdout", true, through, 0},
        {"/dev/fd/1, a file", "/dev/fd/1", true, through, 0},
        {"/proc/self/fd/1, a file", "/proc/self/fd/1", true, through, 0},
        {"a link to /proc/self/fd/1, a file", "out", true, through, 0},
        {"/dev/stdout, a pipe", "/dev/stdout", false, through, 0},
        {"a descriptor that is not open", "/dev/fd/9", false, cant_open, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        run_spec spec;
        spec.args = {"kit", "k", row.output};
        spec.files = {{"k.kit", kit_text}, {"output01.dat", outpatch}, {"out.txt", ""}};
        // /proc/self is resolved by the process that follows the link, so this link leads to zeb's
        // own standard output and not to the test's.
        if (row.output == "out")
            spec.setup = [](const std::string& dir) { fs::create_symlink("/proc/self/fd/1", dir + "/out"); };
        if (row.to_file)
            spec.stdout_path = "out.txt";
        // Set in every row, so that the assertion on r.dump below holds in every row, although the
        // rows without to_file compare the captured output instead.
        spec.output = "out.txt";
        run_result r = run_zeb(spec);
        ASSERT_TRUE(r.dump);
        EXPECT_EQ(row.to_file ? std::string(r.dump->begin(), r.dump->end()) : r.out, row.out);
        EXPECT_EQ(r.status, row.status);
        std::vector<std::string> left = {"k.kit", "out.txt", "output01.dat"};
        // The second place keeps the list sorted: "out" belongs behind "k.kit" and before
        // "out.txt", which it begins.
        if (row.output == "out")
            left.insert(left.begin() + 1, "out");
        EXPECT_EQ(r.files, left);
        // For the names under /dev and /proc, the list of the run's directory cannot show a file
        // made beside them, so it is looked for by its full name.
        EXPECT_FALSE(fs::exists(row.output + ".bin"));
    }
}

// A named stream open on a file the run reads, the kit file or a side file, is refused
// before anything is written to it; each file is left as it was.
TEST(OutputFile, NoFileTheRunReadsIsReplacedThroughAStream)
{
    const std::string kit = "name = \"kit\"; MIDI-channel = 1; patchnum = 1; output = 1; singles = \"drums\";\nkeys:\n";
    std::string singles;
    for (int n = 1; n <= 64; n++)
        singles += "Single " + std::to_string(n) + "\n";
    const struct {
        const char* file;  // the file open on descriptor 3
        std::string out;
    } rows[] = {
        {"k.kit", "fatal: output file would replace the kit file.\n"},
        {"output01.dat", "0 of 88 keys assigned.\nfatal: output file would replace the side file \"output01.dat\".\n"},
        {"drums.dat", "0 of 88 keys assigned.\nfatal: output file would replace the side file \"drums.dat\".\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        run_spec spec;
        spec.program = "/bin/sh";
        spec.args = {"-c", std::string("exec \"$0\" kit k /dev/fd/3 3<>") + row.file, ZEB_BINARY};
        spec.files = {{"k.kit", kit}, {"output01.dat", outpatch}, {"drums.dat", singles}};
        std::map<std::string, std::string> after;
        spec.inspect = [&](const std::string& dir) {
            for (const auto& f : spec.files)
                after[f.first] = file_text(dir + "/" + f.first);
        };
        run_result r = run_zeb(spec);
        EXPECT_EQ(r.out, row.out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(after, spec.files);
        EXPECT_EQ(r.files, (std::vector<std::string>{"drums.dat", "k.kit", "output01.dat"}));
    }
}

// unzeb's kit file goes to a named stream the same way.
TEST(OutputFile, UnzebWritesAKitFileToAnOpenStream)
{
    run_spec spec;
    spec.program = UNZEB_BINARY;
    spec.args = {"d.syx", "-"};
    spec.files = {{"d.syx", new_dump()}, {"out.txt", ""}};
    // The first run, with "-", gives the reference text on standard output. The second must put
    // the same bytes in out.txt by way of /dev/stdout. The spec is used again, so d.syx and the
    // empty out.txt are the same for both.
    run_result to_stdout = run_zeb(spec);
    ASSERT_EQ(to_stdout.status, 0);
    spec.args = {"d.syx", "/dev/stdout"};
    spec.stdout_path = "out.txt";
    spec.output = "out.txt";
    run_result r = run_zeb(spec);
    ASSERT_TRUE(r.dump);
    EXPECT_EQ(std::string(r.dump->begin(), r.dump->end()), to_stdout.out);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.files, (std::vector<std::string>{"d.syx", "out.txt"}));
}

// Nor does unzeb's kit file replace the sysex file or the singles file of -s through one.
TEST(OutputFile, UnzebReplacesNoFileItReadsThroughAStream)
{
    std::string singles;
    for (int n = 1; n <= 64; n++)
        singles += "Single " + std::to_string(n) + "\n";
    const struct {
        const char* file;  // the file open on descriptor 3
        std::string err;
    } rows[] = {
        {"d.syx", "unzeb: /dev/fd/3: the kit file would replace the sysex file.\n"},
        {"drums.dat", "unzeb: /dev/fd/3: the kit file would replace the singles file.\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        run_spec spec;
        spec.program = "/bin/sh";
        spec.args = {"-c", std::string("exec \"$0\" -s drums d.syx /dev/fd/3 3<>") + row.file, UNZEB_BINARY};
        spec.files = {{"d.syx", new_dump()}, {"drums.dat", singles}};
        std::map<std::string, std::string> after;
        spec.inspect = [&](const std::string& dir) {
            for (const auto& f : spec.files)
                after[f.first] = file_text(dir + "/" + f.first);
        };
        run_result r = run_zeb(spec);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, row.err);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(after, spec.files);
        EXPECT_EQ(r.files, (std::vector<std::string>{"d.syx", "drums.dat"}));
    }
}

// /dev/ holds devices: a name there that names none is no file to make, with or
// without the extension, whoever runs the program.
TEST(OutputFile, NoFileIsMadeUnderDev)
{
    // The process id keeps the name apart from those of other test runs going on at the same time.
    const std::string missing = "/dev/zeb-test-no-such-port-" + std::to_string(getpid());
    const struct {
        const char* program;
        std::vector<std::string> args;
        std::string out, err;
    } rows[] = {
        {ZEB_BINARY, {"kit", "k", missing}, cant_open, ""},
        {ZEB_BINARY, {"kit", "k", missing + ".syx"}, cant_open, ""},
        {UNZEB_BINARY, {"d.syx", missing}, "", "unzeb: " + missing + ".kit: can't create the kit file.\n"},
        {UNZEB_BINARY, {"-f", "d.syx", missing}, "", "unzeb: " + missing + ".kit: can't create the kit file.\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.args.back());
        run_spec spec;
        spec.program = row.program;
        spec.args = row.args;
        spec.files = {{"k.kit", kit_text}, {"output01.dat", outpatch}, {"d.syx", new_dump()}};
        run_result r = run_zeb(spec);
        EXPECT_EQ(r.out, row.out);
        EXPECT_EQ(r.err, row.err);
        EXPECT_EQ(r.status, 1);
        // The list of the run's directory says nothing about /dev, so the bare name and the name
        // with each extension are looked up there.
        for (const char* ext : {"", ".bin", ".syx", ".kit"})
            EXPECT_FALSE(fs::exists(missing + ext)) << missing + ext;
        EXPECT_EQ(r.files, (std::vector<std::string>{"d.syx", "k.kit", "output01.dat"}));
    }
}

// Whether a new file would stand in /dev is told by the folder the system finds, not by
// the name's text: no spelling, link or working folder leads one there, for zeb and for
// unzeb's kit files. A run that made one anyway has it removed and the case fails.
TEST(OutputFile, NoSpellingOrLinkLeadsANewFileIntoDev)
{
    const std::string tag = "zeb-test-" + std::to_string(getpid());
    // climbs from the run's directory to the root, whatever its depth, then down to /dev
    auto link_up = [](const std::string& dir) {
        std::string up;
        for (char c : dir)
            if (c == '/')
                up += "../";
        fs::create_symlink(up + "dev", dir + "/up");
    };
    auto links = [&](const std::string& dir) {
        fs::create_symlink("/dev", dir + "/devlink");
        link_up(dir);
    };
    const struct {
        const char* name;
        std::string arg;  // the output or kit-file argument
        std::string in_dev;  // the name in /dev the file would have, without its extension
    } rows[] = {
        {"through /dev/shm and up", "/dev/shm/../" + tag + "b", "/dev/" + tag + "b"},
        {"a doubled slash", "//dev/" + tag + "c", "/dev/" + tag + "c"},
        {"a dot", "/./dev/" + tag + "d", "/dev/" + tag + "d"},
        {"a link to /dev", "devlink/" + tag + "e", "/dev/" + tag + "e"},
        {"a relative link that climbs to /dev", "up/" + tag + "f", "/dev/" + tag + "f"},
        {"a relative name that climbs to /dev", "../../../../../../../../../../dev/" + tag + "g", "/dev/" + tag + "g"},
        {"a bare name in /dev", tag + "h", "/dev/" + tag + "h"},
    };
    const std::string zeb_cant_open = "fatal: can't open output file.\n";
    for (const auto& row : rows) {
        bool in_dev_folder = row.arg == tag + "h";  // run with /dev as the working folder
        // zeb, unzeb, and unzeb replacing with -f
        for (int program = 0; program < 3; program++) {
            SCOPED_TRACE(std::string(row.name) + ", " + (program == 0 ? "zeb" : program == 1 ? "unzeb" : "unzeb -f"));
            const char* binary = program == 0 ? ZEB_BINARY : UNZEB_BINARY;
            std::vector<std::string> args = program == 0 ? std::vector<std::string>{"kit", "k", row.arg}
                                            : program == 1 ? std::vector<std::string>{"d.syx", row.arg}
                                                           : std::vector<std::string>{"-f", "d.syx", row.arg};
            run_spec spec;
            spec.files = {{"k.kit", kit_text}, {"output01.dat", outpatch}, {"d.syx", new_dump()}};
            spec.setup = links;
            if (in_dev_folder) {
                // the files stay in the run's directory, which $OLDPWD names after the cd
                for (std::string& a : args)
                    if (a == "k" || a == "d.syx")
                        a = "$OLDPWD/" + a;
                std::string command = "cd /dev && zeb_dir=\"$OLDPWD/\" exec \"$0\"";
                for (const std::string& a : args)
                    command += " \"" + a + "\"";
                spec.program = "/bin/sh";
                spec.args = {"-c", command, binary};
            } else {
                spec.program = binary;
                spec.args = args;
            }
            run_result r = run_zeb(spec);
            std::string made = row.in_dev + (program == 0 ? ".bin" : ".kit");
            if (fs::exists(made)) {
                std::error_code ec;
                fs::remove(made, ec);
                ADD_FAILURE() << "made " << made;
            }
            if (program == 0) {
                EXPECT_EQ(r.out, "0 of 88 keys assigned.\n" + zeb_cant_open);
                EXPECT_EQ(r.err, "");
            } else {
                EXPECT_EQ(r.out, "");
                EXPECT_EQ(r.err, "unzeb: " + row.arg + ".kit: can't create the kit file.\n");
            }
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.files, (std::vector<std::string>{"d.syx", "devlink", "k.kit", "output01.dat", "up"}));
        }
    }
}

// /dev/shm is a file system for files: a name there, by a link too, is written.
TEST(OutputFile, AFileIsMadeInDevShm)
{
    const std::string name = "zeb-test-" + std::to_string(getpid());
    run_spec spec;
    spec.args = {"kit", "k", "shm/" + name};
    spec.files = {{"k.kit", kit_text}, {"output01.dat", outpatch}};
    spec.setup = [](const std::string& dir) { fs::create_symlink("/dev/shm", dir + "/shm"); };
    run_result r = run_zeb(spec);
    bytes made = read_bytes("/dev/shm/" + name + ".bin");
    std::error_code ec;
    fs::remove("/dev/shm/" + name + ".bin", ec);
    EXPECT_EQ(r.out, converted);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(made, make_dump(dump_fields()));
}

TEST(OutputFile, ANullDeviceIsWrittenAsNamed)
{
    if (!can_make_devices())
        GTEST_SKIP() << "only root may make the private null device this test writes to";
    run_spec spec;
    spec.args = {"kit", "k", "null"};
    spec.files = {{"k.kit", kit_text}, {"output01.dat", outpatch}};
    // The device is made in the test's own directory, so a zeb that put a file in its place would
    // harm this one and not the system's. The list below also shows that no null.bin was made.
    spec.setup = [](const std::string& dir) { ASSERT_TRUE(make_private_device(dir + "/null", null_device)); };
    bool still_device = false;
    spec.inspect = [&](const std::string& dir) { still_device = is_char_device(dir + "/null"); };
    run_result r = run_zeb(spec);
    EXPECT_EQ(r.out, converted);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(still_device);
    EXPECT_EQ(r.files, (std::vector<std::string>{"k.kit", "null", "output01.dat"}));
}

// Refused before the kit file is read, as opening it for writing would be refused.
// Root may write any file: as root, zeb runs as a user who is not.
TEST(OutputFile, AWriteProtectedDumpIsKept)
{
    run_spec spec;
    if (!as_user_not_root(spec))
        GTEST_SKIP() << not_root_skip;
    spec.args = {"kit", "k"};
    spec.files = {{"k.kit", kit_text}, {"output01.dat", outpatch}, {"k.bin", old_dump_text()}};
    // The file can be read and passes as a kit dump, so only the missing write permission can stop
    // the run. Renaming a new file over it would need write access to the directory alone, so
    // replacement by itself would not be refused.
    spec.setup = [](const std::string& dir) { fs::permissions(dir + "/k.bin", fs::perms::owner_read); };
    spec.output = "k.bin";
    run_result r = run_zeb(spec);
    // This is not cant_open: without the count line, the text shows that the refusal came before
    // the kit was read.
    EXPECT_EQ(r.out, "fatal: can't open output file.\n");
    EXPECT_EQ(r.status, 1);
    ASSERT_TRUE(r.dump);
    EXPECT_EQ(std::string(r.dump->begin(), r.dump->end()), old_dump_text());
    EXPECT_EQ(r.files, (std::vector<std::string>{"k.bin", "k.kit", "output01.dat"}));
}

// The kit file is a pipe that the script fills only after it has changed what stands
// at the output's name, so the change falls between the check before the kit is read
// and the replacement: the check is made again there.
TEST(OutputFile, WhatIsPutThereDuringTheReadIsCheckedAgain)
{
    // The count line stands before the refusal, since the first check passed on the old dump and
    // the kit was read before the second check.
    const std::string refused_late = "0 of 88 keys assigned.\n" + refused("out.bin");
    // The second check looks at what the name leads to at that time. A text file or a link to one
    // is refused and keeps its contents, while a link to another old dump is as good as the first
    // file, and the new dump goes to that link's target.
    const struct {
        const char* name;
        std::string change;
        std::string out;
        std::string file;      // the file to look at afterwards
        std::string expected;  // its contents then
    } rows[] = {
        {"a text file in place of the old dump", "rm out.bin; echo notes > out.bin", refused_late, "out.bin",
         "notes\n"},
        {"a link to a text file", "rm out.bin; ln -s notes.txt out.bin", refused_late, "notes.txt", "notes\n"},
        {"a link to another old dump", "rm out.bin; ln -s other.bin out.bin", converted, "other.bin", new_dump()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string after;
        // The pipe sets the order. The shell's exec waits until zeb opens k.kit to read, and zeb
        // then waits for data while the change is made. Only after that does cat send the kit, and
        // closing descriptor 3 gives zeb the end of the file. Without that close zeb would read on
        // for ever. The last wait hands zeb's status to the script.
        run_result r = run_script(
            "$ZEB kit k out.bin & exec 3>k.kit; " + row.change + "; cat kit.txt >&3; exec 3>&-; wait $!",
            {{"kit.txt", kit_text}, {"output01.dat", outpatch}, {"out.bin", old_dump_text()},
             {"other.bin", old_dump_text()}, {"notes.txt", "notes\n"}},
            [](const std::string& dir) { make_fifo(dir + "/k.kit"); },
            [&](const std::string& dir) {
                bytes b = read_bytes(dir + "/" + row.file);
                after.assign(b.begin(), b.end());
            });
        EXPECT_EQ(r.out, row.out);
        EXPECT_EQ(r.status, row.out == converted ? 0 : 1);
        EXPECT_EQ(after, row.expected);
        EXPECT_EQ(r.files, (std::vector<std::string>{"k.kit", "kit.txt", "notes.txt", "other.bin", "out.bin",
                                                     "output01.dat"}));
    }
}

// In a sticky directory that anyone may write (as /tmp), a link of another user's is
// followed by neither program, as the kernel would not follow it; one of the caller's
// or of the directory's owner is. The same holds for a link to a folder on the way:
// shared/d leads to a folder only its owner may write. Giving files to another user
// needs root.
TEST(OutputFile, ALinkInASharedDirectoryIsFollowedOnlyAsTheKernelWould)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root may give the link and its directory to another user";
    // Any id but 0, the caller's, would serve. The chown calls take bare numbers, so no account
    // with this one is needed.
    const uid_t other = 65534;
    const bytes kit_dump = make_dump(dump_fields());
    // The link shared/link.bin leads to the file shared/victim; shared/d to the folder private.
    const std::string to_file = "shared/link.bin", to_folder = "shared/d/old.bin";
    // A link is followed when its owner is the caller, 0, or the owner of the directory. So
    // 65534's link in a directory of 0 is refused, while the same link in a directory of 65534 is
    // followed, although the caller is still 0. Even with -f, unzeb refuses as zeb does.
    const struct {
        const char* name;
        const char* program;
        std::vector<std::string> args;
        uid_t link_owner, dir_owner;
        std::string out, err;
        bool replaced;
    } rows[] = {
        {"zeb, another user's link", ZEB_BINARY, {"kit", "k", to_file}, other, 0,
         "0 of 88 keys assigned.\nfatal: can't open output file.\n", "", false},
        {"unzeb -f, another user's link", UNZEB_BINARY, {"-f", "d.syx", to_file}, other, 0, "",
         "unzeb: shared/link.bin: can't create the kit file.\n", false},
        {"zeb, the caller's link", ZEB_BINARY, {"kit", "k", to_file}, 0, 0, converted, "", true},
        {"zeb, the directory owner's link", ZEB_BINARY, {"kit", "k", to_file}, other, other, converted, "", true},
        {"zeb, another user's link to a folder", ZEB_BINARY, {"kit", "k", to_folder}, other, 0,
         "0 of 88 keys assigned.\nfatal: can't open output file.\n", "", false},
        {"unzeb -f, another user's link to a folder", UNZEB_BINARY, {"-f", "d.syx", to_folder}, other, 0, "",
         "unzeb: shared/d/old.bin: can't create the kit file.\n", false},
        {"zeb, the caller's link to a folder", ZEB_BINARY, {"kit", "k", to_folder}, 0, 0, converted, "", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The last argument decides the kind of row: with to_folder the link is a part in the
        // middle of the path, otherwise it is the last part.
        const bool folder = row.args.back() == to_folder;
        run_spec spec;
        spec.program = row.program;
        spec.args = row.args;
        spec.files = {{"k.kit", kit_text},
                      {"output01.dat", outpatch},
                      {"d.syx", std::string(kit_dump.begin(), kit_dump.end())},
                      {"shared/victim", old_dump_text()},
                      {"private/old.bin", old_dump_text()}};
        const std::string link = folder ? "shared/d" : "shared/link.bin";
        spec.setup = [&](const std::string& dir) {
            const std::string shared = dir + "/shared";
            // Both targets are relative to shared, where the link is: victim is shared/victim, and
            // ../private is the folder beside shared.
            ASSERT_EQ(symlink(folder ? "../private" : "victim", (dir + "/" + link).c_str()), 0);
            // lchown changes the owner of the link itself. chown would follow it and give away the
            // target, and the link would stay the caller's.
            ASSERT_EQ(lchown((dir + "/" + link).c_str(), row.link_owner, row.link_owner), 0);
            ASSERT_EQ(chown(shared.c_str(), row.dir_owner, row.dir_owner), 0);
            // The rule needs both parts of this mode: the sticky bit and write permission for
            // everyone. chmod sets them exactly, whatever the umask was when the folder was made.
            ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
            ASSERT_EQ(chmod((dir + "/private").c_str(), 0700), 0);
        };
        // The file looked at is the one behind the link. It holds an old dump in each row, so its
        // contents alone would not make zeb refuse it, and a refusal must come from the link.
        spec.output = folder ? "private/old.bin" : "shared/victim";
        bool still_link = false;
        spec.inspect = [&](const std::string& dir) {
            struct stat st;
            // A run must write through the link or leave it alone. lstat does not follow it, so a
            // file or folder put in its place would show here.
            still_link = lstat((dir + "/" + link).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
        };
        run_result r = run_zeb(spec);
        EXPECT_EQ(r.out, row.out);
        EXPECT_EQ(r.err, row.err);
        EXPECT_EQ(r.status, row.replaced ? 0 : 1);
        ASSERT_TRUE(r.dump);
        EXPECT_EQ(std::string(r.dump->begin(), r.dump->end()), row.replaced ? new_dump() : old_dump_text());
        EXPECT_TRUE(still_link);
        // Both target files exist in every row, but only one of the two links, so the link's name
        // is put in by variable and the list sorted afterwards.
        std::vector<std::string> files = {"d.syx", "k.kit", "output01.dat", "private", "private/old.bin",
                                          "shared", link, "shared/victim"};
        std::sort(files.begin(), files.end());
        EXPECT_EQ(r.files, files);
    }
}

// An append-only directory (chattr +a) takes new names but gives none up, root's
// neither: a new file there could be neither renamed nor removed, so a write there is
// refused before any new file is made, by both programs, with or without a file to
// replace. Setting the flag needs root and a file system that keeps it.
TEST(OutputFile, NothingIsWrittenInAnAppendOnlyDirectory)
{
    const struct {
        const char* name;
        const char* program;
        std::vector<std::string> args;
        std::map<std::string, std::string> files;  // besides k.kit, output01.dat and in.syx
        std::string out, err;
    } rows[] = {
        {"zeb, a new dump", ZEB_BINARY, {"kit", "k", "d/x.bin"}, {}, "0 of 88 keys assigned.\nfatal: can't write to output file.\n", ""},
        {"zeb, over an old dump", ZEB_BINARY, {"kit", "k", "d/x.bin"}, {{"d/x.bin", old_dump_text()}},
         "0 of 88 keys assigned.\nfatal: can't write to output file.\n", ""},
        {"unzeb, a new kit file", UNZEB_BINARY, {"in.syx", "d/x.kit"}, {}, "", "unzeb: d/x.kit: can't write the kit file.\n"},
        {"unzeb -f, over an old kit file", UNZEB_BINARY, {"-f", "in.syx", "d/x.kit"}, {{"d/x.kit", kit_text}}, "",
         "unzeb: d/x.kit: can't write the kit file.\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        run_spec spec;
        spec.program = row.program;
        spec.args = row.args;
        spec.files = {{"k.kit", kit_text}, {"output01.dat", outpatch}, {"in.syx", new_dump()}, {"d/keep", "mine\n"}};
        spec.files.insert(row.files.begin(), row.files.end());
        bool set = false;
        spec.setup = [&](const std::string& dir) { set = std::system(("chattr +a " + dir + "/d 2>/dev/null").c_str()) == 0; };
        spec.undo = [&](const std::string& dir) {
            if (set && std::system(("chattr -a " + dir + "/d").c_str()) != 0)
                ADD_FAILURE() << "the directory keeps its flag";
        };
        std::map<std::string, std::string> after;
        spec.inspect = [&](const std::string& dir) {
            for (const auto& f : row.files)
                after[f.first] = file_text(dir + "/" + f.first);
        };
        run_result r = run_zeb(spec);
        if (!set)
            GTEST_SKIP() << "chattr needs root and a file system that keeps the flag";
        EXPECT_EQ(r.out, row.out);
        EXPECT_EQ(r.err, row.err);
        EXPECT_EQ(r.status, 1);
        std::vector<std::string> left = {"d", "d/keep", "in.syx", "k.kit", "output01.dat"};
        for (const auto& f : row.files) {
            left.push_back(f.first);
            EXPECT_EQ(after[f.first], f.second);
        }
        std::sort(left.begin(), left.end());
        EXPECT_EQ(r.files, left);
    }
}

}  // namespace
