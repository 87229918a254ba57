// Kit files and side files from strangers: a singles file stays in the data
// directory, bytes of the input cannot act on the terminal, a NUL byte is told, and
// endless lines cost bounded memory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "capture.h"
#include "diag/errors.h"
#include "dump.h"
#include "harness.h"
#include "kit_run.h"

namespace fs = std::filesystem;

namespace {

const std::string outpatch = "-7\n-3\n0\n+3\n7\nI1\nI2\nI3\n";
const std::string header = "name = \"k\"; MIDI-channel = 1; patchnum = 1; output = 1;\n";
const std::string assigned_1 = "1 of 88 keys assigned.\n";


run_spec kit_run(const std::string& kit, const std::map<std::string, std::string>& files = {})
{
    run_spec spec;
    spec.args = {"kit", "k"};
    spec.files = files;
    spec.files["k.kit"] = kit;
    spec.files.emplace("output01.dat", outpatch);
    spec.output = "k.bin";
    return spec;
}

// Writes a file of size bytes of fill and then tail, without holding it in memory.
void write_big(const std::string& path, size_t size, char fill, const std::string& tail)
{
    std::ofstream f(path, std::ios::binary);
    const std::string chunk(1 << 20, fill);
    for (size_t done = 0; done < size; done += chunk.size())
        f.write(chunk.data(), std::streamsize(std::min(chunk.size(), size - done)));
    f << tail;
}

// Runs a kit whose big files setup makes, under an address-space limit; the
// sanitizers' shadow memory needs more, so their runs go without it.
run_result run_limited(const std::string& kit, std::function<void(const std::string&)> setup, long limit)
{
    run_spec spec = kit_run(kit);
    spec.setup = setup;
    spec.as_limit = sanitized() ? -1 : limit;
    return run_zeb(spec);
}

}  // namespace

// A refused name is not opened, though a file of that name would be there, and the
// kit has no single names; names within the data directory are read.
TEST(SinglesFileName, OnlyNamesInsideTheDataDirectoryAreOpened)
{
    struct row {
        const char* name;
        bool refused;
    };
    const row rows[] = {
        {"../secret", true},      {"sets/../../secret", true}, {"sets/..", true},
        {"..", true},             {"/etc/passwd", true},       {"sets/rock", false},
        {"my..set", false},       {"..rock", false},           {"sets/rock..", false},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        run_spec spec = kit_run(header + "singles = \"" + c.name + "\";\nkeys:\n{ key = C1; single = \"S2\"; }\n",
                                {{"data/sets/rock.dat", numbered_singles()},
                                 {"data/my..set", numbered_singles()},
                                 {"data/..rock", numbered_singles()},
                                 {"data/sets/rock..", numbered_singles()},
                                 {"secret.dat", numbered_singles()},
                                 {"data/output01.dat", outpatch}});
        spec.env = {{"zeb_dir", "data/"}};
        run_result r = run_zeb(spec);
        if (c.refused) {
            EXPECT_EQ(r.out, "error: line 2: singles file \"" + std::string(c.name) +
                                 "\" is outside the data directory.\n"
                                 "error: unknown single name: \"S2\".\n" + assigned_1);
            EXPECT_EQ(r.status, 1);
        } else {
            EXPECT_EQ(r.out, assigned_1 + tagline_text);
            EXPECT_EQ(r.status, 0);
        }
    }
}

// The data directory is glued to the name: the rule holds for the two joined, so a
// name cannot make a ".." with the end of zeb_dir. One that zeb_dir has itself stays.
TEST(SinglesFileName, TheRuleHoldsForTheNameJoinedToTheDataDirectory)
{
    struct row {
        const char* zeb_dir;
        const char* name;
        bool refused;
    };
    const row rows[] = {
        {".", "./creds", true},          {"data/sub/.", "./creds", true}, {".", ".", true},
        {".", "creds", false},           {"data/sub/", "./creds", false}, {"sub/../data/", "creds", false},
        {"data/sub/..", "/creds", true},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(std::string(c.zeb_dir) + " + " + c.name);
        run_spec spec = kit_run(header + "singles = \"" + c.name + "\";\nkeys:\n{ key = C1; single = \"S2\"; }\n",
                                {{".creds", numbered_singles()},
                                 {"data/sub/creds.dat", numbered_singles()},
                                 {"data/creds.dat", numbered_singles()},
                                 {"sub/x", ""},
                                 {"data/sub/output01.dat", outpatch},
                                 {"data/output01.dat", outpatch},
                                 {"data/sub/..output01.dat", outpatch},
                                 {".output01.dat", outpatch},
                                 {"data/sub/.output01.dat", outpatch}});
        spec.env = {{"zeb_dir", c.zeb_dir}};
        run_result r = run_zeb(spec);
        if (c.refused)
            EXPECT_EQ(r.out, "error: line 2: singles file \"" + std::string(c.name) +
                                 "\" is outside the data directory.\n"
                                 "error: unknown single name: \"S2\".\n" + assigned_1);
        else
            EXPECT_EQ(r.out, assigned_1 + tagline_text);
    }
    // unzeb's -s by the same rule.
    run_spec un;
    un.program = UNZEB_BINARY;
    un.args = {"-s", "./creds", "k.syx", "-"};
    un.env = {{"zeb_dir", "."}};
    dump_fields f;
    f.name = "k";
    const bytes dump = make_dump(f);
    un.files = {{"k.syx", std::string(dump.begin(), dump.end())}};
    run_result r = run_zeb(un);
    EXPECT_EQ(r.err, "unzeb: ./creds: the singles file's name cannot stand in a kit file.\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
}

// Refusal comes before the length check of the full name.
TEST(SinglesFileName, OutsideIsToldBeforeTooLong)
{
    const std::string name = "/" + std::string(126, 'x');
    run_result r = run_zeb(kit_run(header + "singles = \"" + name + "\";\nkeys:\n"));
    EXPECT_EQ(r.out, "error: line 2: singles file \"" + name + "\" is outside the data directory.\n"
                     "0 of 88 keys assigned.\n");
}

// Control bytes reach the terminal only as \xHH; bytes of 0x80 up are printed as they are.
TEST(EscapedMessages, ControlBytesOfTheInputArePrintedAsHex)
{
    const std::string kit = header + "keys:\n"
                                     "{ key = C1; single = \"\x1b[31mKick\x07\"; }\n"
                                     "{ key = D1; single = \"tab\there \x7f \xc3\xa9\x01\"; }\n"
                                     "{ key = ; }\n";
    run_result r = run_zeb(kit_run(kit));
    EXPECT_EQ(r.out, "error: unknown single name: \"\\x1B[31mKick\\x07\".\n"
                     "error: unknown single name: \"tab\\x09here \\x7F \xc3\xa9\\x01\".\n"
                     "error: line 5: \"\\x00\" is not a valid key.\n"
                     "error: line 5: malformed value.\n"
                     "fatal: line 5: unexpected end-of-file.\n");
    EXPECT_EQ(r.status, 1);
}

// A message longer than any built in is escaped whole, on each severity.
TEST(EscapedMessages, LongMessagesAreEscapedWhole)
{
    const std::string name = std::string(600, 'a') + "\x1b" + std::string(600, 'b');
    const std::string shown = std::string(600, 'a') + "\\x1B" + std::string(600, 'b');
    stdout_capture cap;
    warn("unknown single name: \"%s\".", name.c_str());
    err_count = 0;
    error("%s and %c.", name.c_str(), '\n');
    err_count = 0;
    EXPECT_EQ(cap.text(), "warning: unknown single name: \"" + shown + "\".\nerror: " + shown + " and \\x0A.\n");
}

// The warning comes as the line is read, before any message about what stands on it;
// the record before the NUL byte is stored, the one after it is not.
TEST(NulByte, ItsLineIsToldOnceAndTheTextBeforeItCounts)
{
    const std::string nul(1, '\0');
    const std::string kit = header + "keys:\n"
                                     "C1 1 C3 0 100 A;" + nul + " D1 2 C3 0 100 A;" + nul + "E1 3 C3 0 100 A;\n"
                                     "{ key = F1; single = 4; level = 200; } // " + nul + "\n" +
                            std::string(100000, ' ') + "{ key = G1; single = 5; }" + nul + std::string(100000, 'x') +
                            "\n";
    run_result r = run_zeb(kit_run(kit));
    EXPECT_EQ(r.out, "warning: line 3: text after a NUL byte is ignored.\n"
                     "warning: line 4: text after a NUL byte is ignored.\n"
                     "error: line 4: value out of range (0 to 100).\n"
                     "warning: line 5: text after a NUL byte is ignored.\n"
                     "3 of 88 keys assigned.\n");
    EXPECT_EQ(r.status, 1);
}

// An endless line of NUL bytes is read in bounded memory and given up in order.
TEST(LimitedMemory, DevZeroAsKitFileEndsInOrder)
{
    auto zero = [](const std::string& dir) {
        fs::remove(dir + "/k.kit");
        fs::create_symlink("/dev/zero", dir + "/k.kit");
    };
    run_result r = run_limited("", zero, 1L << 30);
    EXPECT_EQ(r.out, "warning: line 1: text after a NUL byte is ignored.\nfatal: line 1: line too long.\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.dump);
}

// A side-file line of more than 1023 characters is an error; its single keeps its
// number, so later names keep theirs, and its channel has no destination.
TEST(SideFileLine, LongerThan1023CharactersIsAnError)
{
    const std::string kit = header + "singles = \"drums\";\nkeys:\n"
                                     "{ key = C1; single = \"S2\"; channel = -7; }\n"
                                     "{ key = D1; single = \"Kick\"; channel = -3; }\n";
    const std::string kick_1023 = "Kick" + std::string(1019, ' ');
    const std::string kick_1024 = kick_1023 + " ";
    run_result fits = run_zeb(kit_run(kit, {{"drums.dat", kick_1023 + "\n" + numbered_singles()},
                                            {"output01.dat", std::string(1021, ' ') + "-7\n" + outpatch}}));
    EXPECT_EQ(fits.out, "warning: output01.dat has text after line 8; it is ignored.\n"
                        "warning: singles file has text after line 64; it is ignored.\n"
                        "2 of 88 keys assigned.\n" + std::string(tagline_text));
    ASSERT_TRUE(fits.dump);
    dump_fields f;
    f.name = "k";
    f.keys[36] = key(3, 0);
    f.keys[38] = key(1, 2);  // -3 is on line 3 after the -7 of line 1
    EXPECT_EQ(dump_diff(make_dump(f), *fits.dump), "");

    run_result too_long = run_zeb(kit_run(kit, {{"drums.dat", kick_1024 + "\n" + numbered_singles()},
                                                {"output01.dat", std::string(1022, ' ') + "-7\n" + outpatch}}));
    EXPECT_EQ(too_long.out, "error: output01.dat line 1: line too long.\n"
                            "warning: output01.dat has text after line 8; it is ignored.\n"
                            "error: singles file line 1: line too long.\n"
                            "warning: singles file has text after line 64; it is ignored.\n"
                            "error: unknown single name: \"Kick\".\n"
                            "2 of 88 keys assigned.\n");
    EXPECT_EQ(too_long.status, 1);
}

// The carriage return of a line end written as CR LF is no character of the line.
TEST(SideFileLine, TheCarriageReturnOfALineEndIsNotCounted)
{
    const std::string kit = header + "singles = \"drums\";\nkeys:\n{ key = C1; single = \"Kick\"; channel = -7; }\n";
    const std::string kick_1023 = "Kick" + std::string(1019, ' ');
    run_result fits = run_zeb(kit_run(kit, {{"drums.dat", kick_1023 + "\r\n"},
                                            {"output01.dat", std::string(1021, ' ') + "-7\r\n" + outpatch}}));
    EXPECT_EQ(fits.out, "warning: output01.dat has text after line 8; it is ignored.\n"
                        "warning: expected 64 lines in singles file; found 1.\n" + assigned_1 + tagline_text);
    run_result too_long = run_zeb(kit_run(kit, {{"drums.dat", kick_1023 + "x\r\n"}}));
    EXPECT_EQ(too_long.out, "error: singles file line 1: line too long.\n"
                            "warning: expected 64 lines in singles file; found 1.\n"
                            "error: unknown single name: \"Kick\".\n" + assigned_1);
}

TEST(LimitedMemory, AnEndlessSideFileLineIsReadInBoundedMemory)
{
    auto big = [](const std::string& dir) { write_big(dir + "/drums.dat", 200'000'000, 'x', "\nS1\n"); };
    run_result r = run_limited(header + "singles = \"drums\";\nkeys:\n{ key = C1; single = \"S1\"; }\n", big, 128L << 20);
    EXPECT_EQ(r.out, "error: singles file line 1: line too long.\n"
                     "warning: expected 64 lines in singles file; found 2.\n" + assigned_1);
    EXPECT_EQ(r.status, 1);
}

// A pipe fed one endless line: zeb gives up after 1 MiB, in bounded memory, and
// does not wait for the line to end.
TEST(LimitedMemory, AKitLineThroughAPipeEndsAfterOneMebibyte)
{
    std::atomic<bool> stop{false};
    std::thread writer;
    auto feed = [&](const std::string& dir) {
        const std::string fifo = dir + "/k.kit";
        fs::remove(fifo);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // Held open for reading too, so that the open never blocks and the writer
        // never gets SIGPIPE; it stops when zeb has ended.
        int fd = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        std::string text = header + std::string(2u << 20, 'x') + "\nkeys:\n";
        if (writer.joinable()) {  // the run again, with zeb_messages: the first writer ends first
            stop = true;
            writer.join();
            stop = false;
        }
        writer = std::thread([fd, text, &stop] {
            size_t done = 0;
            while (done < text.size() && !stop) {
                ssize_t n = write(fd, text.data() + done, text.size() - done);
                if (n > 0)
                    done += size_t(n);
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            close(fd);
        });
    };
    run_result r = run_limited("", feed, 64L << 20);
    stop = true;
    if (writer.joinable())
        writer.join();
    EXPECT_EQ(r.out, "fatal: line 2: line too long.\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.dump);
}
