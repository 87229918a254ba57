// unzeb reads its input as a stream: hostile inputs larger than the memory it may
// have, dumps listed as they arrive, floods of other messages, read errors, and hex
// text with a byte order mark and comments. The real binary in a temporary directory.
#include <gtest/gtest.h>

#include <climits>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "dump.h"
#include "harness.h"

namespace {

// The dump as unspaced hex pairs, so that a line of hex goes on around it.
std::string hex_of(const std::string& dump)
{
    std::string hex;
    char pair[3];
    for (unsigned char c : dump) {
        std::snprintf(pair, sizeof pair, "%02X", c);
        hex += pair;
    }
    return hex;
}

// The same dump with a timing clock after every 50th byte, as a running sequencer sends it.
std::string with_clocks(const std::string& dump)
{
    std::string out;
    for (size_t i = 0; i < dump.size(); i++) {
        out += dump[i];
        if (i % 50 == 1)
            out += '\xF8';
    }
    return out;
}

std::string line_of(size_t byte, int patch)
{
    return "standard input: byte " + std::to_string(byte) + ": internal patch " + std::to_string(patch) +
           ", MIDI channel 10, \"Rock\", 1 key, checksum ok\n";
}

// Runs a shell pipeline in the temporary directory, with files a3.syx and b5.syx
// (dumps for patches 3 and 5, b5 with clock bytes inside) and their hex text.
run_result shell(const std::string& script, long as_limit = -1)
{
    run_spec spec;
    spec.program = "/bin/sh";
    spec.args = {"-c", script};
    spec.env = {{"PATH", "/usr/bin:/bin"}, {"unzeb", UNZEB_BINARY}};
    spec.files = {{"a3.syx", rock_dump(3)}, {"b5.syx", with_clocks(rock_dump(5))},
                  {"a3.hex", hex_of(rock_dump(3))}, {"b5.hex", hex_of(rock_dump(5))}};
    spec.as_limit = sanitized() ? -1 : as_limit;
    spec.timeout_s = 120;
    return run_zeb(spec);
}

const long mib = 1 << 20;

}  // namespace

// Each input is far larger than the address space unzeb may use (16 MiB, or, under
// the sanitizers, no limit): it can be read only as a stream. Dumps inside are
// found, checked and numbered by their place in the input.
TEST(UnzebStream, HostileInputsOfAnyLengthCostBoundedMemory)
{
    const std::string clocks = "head -c 100000000 /dev/zero | tr '\\0' '\\370'";  // 10^8 clock bytes
    const std::string zeros = "head -c 200000000 /dev/zero";
    const std::string kit_head = "printf '\\360\\100\\011\\040\\000\\006'";  // F0 40 09 20 00 06
    struct row {
        const char* what;
        std::string script;
        std::string out;
        std::string err;
        int status;
    } rows[] = {
        {"clock bytes with two dumps inside",
         "{ " + clocks + "; cat a3.syx; " + clocks + "; cat b5.syx; " + clocks + "; } | $unzeb -t -",
         line_of(100000000, 3) + line_of(200000462, 5), "", 0},
        {"zero bytes", zeros + " | $unzeb -t -", "", "unzeb: standard input: holds no kit dump.\n", 1},
        {"a kit dump that never ends",
         "{ " + kit_head + "; " + zeros + "; printf '\\367'; } | $unzeb -t -", "standard input: byte 0: bad kit dump\n",
         "unzeb: standard input: byte 0: kit dump is 200000007 bytes long, not 462.\n", 1},
        {"hex text: an endless line of real-time bytes around two dumps",
         "{ cat a3.hex; head -c 200000000 /dev/zero | tr '\\0' F; cat b5.hex; echo; } | $unzeb -t -",
         line_of(0, 3) + line_of(100000462, 5), "", 0},
        {"hex text: a comment line of 100 MB",
         "{ printf '# '; head -c 100000000 /dev/zero | tr '\\0' x; echo; cat a3.hex; } | $unzeb -t -",
         line_of(0, 3), "", 0},
        {"hex text: a kit dump that never ends",
         "{ printf 'F04009200006'; head -c 200000000 /dev/zero | tr '\\0' 0; echo F7; } | $unzeb -t -",
         "standard input: byte 0: bad kit dump\n",
         "unzeb: standard input: byte 0: kit dump is 100000007 bytes long, not 462.\n", 1},
        {"decoding a capture into a directory",
         "mkdir out && { " + clocks + "; cat a3.syx; " + clocks + "; cat b5.syx; } | $unzeb - out/ && ls out", 
         "dump-03.kit\ndump-05.kit\n", "", 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        run_result res = shell(r.script, 16 * mib);
        EXPECT_EQ(res.out, r.out);
        EXPECT_EQ(res.err, r.err);
        EXPECT_EQ(res.status, r.status);
    }
}

// Random bytes hold many sysex messages, none a kit dump: 100 warnings, one more
// that says the rest are skipped, and the file's error; in bounded memory. A first
// byte 0x90 makes the file binary, whatever the random bytes begin with.
TEST(UnzebStream, RandomBytesGiveAHundredWarningsAndBoundedMemory)
{
    run_result res = shell("{ printf '\\220'; head -c 30000000 /dev/urandom; } | $unzeb -t -", 16 * mib);
    EXPECT_EQ(res.status, 1);
    EXPECT_EQ(res.out, "");
    EXPECT_EQ(std::count(res.err.begin(), res.err.end(), '\n'), 102) << res.err.substr(0, 2000);
    EXPECT_NE(res.err.find("unzeb: warning: standard input: further messages that are not kit dumps are skipped "
                           "without a warning.\nunzeb: standard input: holds no kit dump.\n"),
              std::string::npos);
}

// 10 MB of F0 bytes are 10 million messages cut short: each file gets its own 100
// warnings and the one that ends them.
TEST(UnzebStream, AFloodOfOtherMessagesIsCutAfterAHundredWarnings)
{
    run_result res = shell("head -c 10000000 /dev/zero | tr '\\0' '\\360' > f0.syx && cat a3.syx >> f0.syx && "
                           "$unzeb -t f0.syx f0.syx");
    std::string expected_err;
    for (int pass = 0; pass < 2; pass++) {
        for (int n = 0; n < 100; n++)
            expected_err += "unzeb: warning: f0.syx: byte " + std::to_string(n) + ": not a kit dump; skipped.\n";
        expected_err += "unzeb: warning: f0.syx: further messages that are not kit dumps are skipped without a warning.\n";
    }
    std::string line = "f0.syx: byte 10000000: internal patch 3, MIDI channel 10, \"Rock\", 1 key, checksum ok\n";
    EXPECT_EQ(res.err, expected_err);
    EXPECT_EQ(res.out, line + line);
    EXPECT_EQ(res.status, 0);
}

namespace {

// unzeb -t - with a pipe for its standard input, standard output read as it comes.
struct piped_unzeb {
    pid_t pid = -1;
    int in = -1;   // unzeb's standard input
    int out = -1;  // its standard output

    piped_unzeb()
    {
        int to[2], from[2];
        if (pipe(to) != 0 || pipe(from) != 0)
            std::abort();
        pid = fork();
        if (pid == 0) {
            dup2(to[0], 0);
            dup2(from[1], 1);
            close(to[1]);
            close(from[0]);
            alarm(60);
            execl(UNZEB_BINARY, "unzeb", "-t", "-", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(to[0]);
        close(from[1]);
        in = to[1];
        out = from[0];
    }

    void send(const std::string& data) { ASSERT_EQ(write(in, data.data(), data.size()), ssize_t(data.size())); }

    // What unzeb printed until a line end, or until 10 s passed without one.
    std::string read_line()
    {
        std::string got;
        pollfd p = {out, POLLIN, 0};
        char c;
        while (poll(&p, 1, 10000) == 1 && read(out, &c, 1) == 1) {
            got += c;
            if (c == '\n')
                break;
        }
        return got;
    }

    int finish()
    {
        close(in);
        std::string rest = read_line();
        EXPECT_EQ(rest, "") << "more lines than dumps";
        close(out);
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
};

}  // namespace

// A MIDI port read through a pipe: each dump's line comes while the input is still open.
TEST(UnzebStream, CheckOnlyPrintsEachDumpAsItArrives)
{
    piped_unzeb u;
    std::string first = rock_dump(3);
    u.send(first.substr(0, 200));
    u.send(first.substr(200) + "\xF8\xF8");  // the dump ends; clock bytes go on
    EXPECT_EQ(u.read_line(), line_of(0, 3));
    u.send(rock_dump(5));
    EXPECT_EQ(u.read_line(), line_of(464, 5));
    EXPECT_EQ(u.finish(), 0);
}

// Lines and messages sent to one file keep their order, whatever that file is: each
// repeat's warning comes between the line of the dump before it and its own. Apart,
// each stream holds its own part whole.
TEST(UnzebStream, CheckOnlyKeepsLinesAndWarningsInOrderInOneStream)
{
    const std::string run = "cat a3.syx a3.syx b5.syx a3.syx | $unzeb -t - ";
    std::string warning = "unzeb: warning: standard input: byte 462: a second kit dump for internal patch 3; "
                          "the first is at byte 0.\n";
    size_t last = 924 + with_clocks(rock_dump(5)).size();
    std::string again = "unzeb: warning: standard input: byte " + std::to_string(last) +
                        ": a second kit dump for internal patch 3; the first is at byte 0.\n";
    std::string lines = line_of(0, 3) + line_of(462, 3) + line_of(924, 5) + line_of(last, 3);
    std::string merged = line_of(0, 3) + warning + line_of(462, 3) + line_of(924, 5) + again + line_of(last, 3);
    struct row {
        const char* what;
        std::string script;
        std::string out;
        std::string err;
    } rows[] = {
        {"one pipe", run + "2>&1 | cat", merged, ""},
        {"one file", run + "> all.txt 2>&1; cat all.txt; rm all.txt", merged, ""},
        {"apart", run + "2> err.txt; cat err.txt >&2; rm err.txt", lines, warning + again},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        run_result res = shell(r.script);
        EXPECT_EQ(res.out, r.out);
        EXPECT_EQ(res.err, r.err);
        EXPECT_EQ(res.status, 0);
    }
    // A misuse's line and the usage text after it share the stream too.
    run_result res = shell("$unzeb -q 2>&1 | head -2");
    EXPECT_EQ(res.out, "unzeb: unknown option \"-q\".\nUsage: unzeb [-f] [-s <singles file>] <sysex file> "
                       "[<kit file> | <directory>/]\n");
}

// Apart from standard output, each message goes out whole as it arises: a run cut
// short by the reader of its lines leaves only whole warnings, and two runs that share
// one standard error never split each other's lines.
TEST(UnzebStream, MessagesApartGoOutWholeAsTheyArise)
{
    // A bank of 128 dumps for one patch, named 40 times: 101 warnings for each naming,
    // as they stop after 100 a file.
    run_result res = shell("cp a3.syx bank.syx; for i in 1 2 3 4 5 6 7; do "
                           "cat bank.syx bank.syx > twice.syx && mv twice.syx bank.syx; done; "
                           "set -- $(for i in $(seq 40); do echo bank.syx; done); "
                           "$unzeb -t \"$@\" 2> cut.txt | head -1 > first.txt; "
                           "{ $unzeb -t \"$@\" > o1.txt & $unzeb -t \"$@\" > o2.txt & wait; } 2> both.txt; "
                           "cat cut.txt both.txt; rm bank.syx cut.txt first.txt both.txt o1.txt o2.txt");
    // "unzeb: warning: bank.syx: byte N: a second kit dump ...", N digits only, or the
    // line that ends them for the file.
    const std::string head = "unzeb: warning: bank.syx: byte ";
    const std::string tail = ": a second kit dump for internal patch 3; the first is at byte 0.";
    const std::string last = "unzeb: warning: bank.syx: further kit dumps for patches already seen are skipped without a message.";
    auto whole = [&](const std::string& line) {
        if (line == last)
            return true;
        if (line.size() <= head.size() + tail.size() || line.compare(0, head.size(), head) != 0 ||
            line.compare(line.size() - tail.size(), tail.size(), tail) != 0)
            return false;
        std::string number = line.substr(head.size(), line.size() - head.size() - tail.size());
        return std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    std::istringstream lines(res.out);
    size_t count = 0;
    for (std::string line; std::getline(lines, line); count++)
        ASSERT_TRUE(whole(line)) << line;
    EXPECT_GE(count, 2u * 40 * 101);  // both runs' warnings, and what the cut run got out
    EXPECT_TRUE(res.out.empty() || res.out.back() == '\n');
    EXPECT_EQ(res.err, "");
}

// On a standard error of its own the messages go out several whole lines to a write,
// no write longer than PIPE_BUF: 40 files of 101 warnings each take a few hundred
// writes, not 4040.
TEST(UnzebStream, MessagesApartGoOutSeveralLinesToAWrite)
{
    if (!can_strace())
        GTEST_SKIP() << "strace cannot trace here, so the writes cannot be counted";
    run_result res = shell("cp a3.syx bank.syx; for i in 1 2 3 4 5 6 7; do "
                           "cat bank.syx bank.syx > twice.syx && mv twice.syx bank.syx; done; "
                           "set -- $(for i in $(seq 40); do echo bank.syx; done); "
                           "ASAN_OPTIONS=detect_leaks=0 strace -s 8192 -o t.txt -e trace=write $unzeb -t \"$@\" > /dev/null 2> err.txt; "
                           "wc -l < err.txt; grep -c '^write(2,' t.txt; "
                           "grep '^write(2,' t.txt | sed 's/.*= //' | sort -n | tail -1; "
                           "grep '^write(2,' t.txt | grep -vc '\\\\n\"' ; rm bank.syx t.txt err.txt");
    std::istringstream out(res.out);
    long lines = 0, writes = 0, largest = 0, unended = -1;
    out >> lines >> writes >> largest >> unended;
    EXPECT_EQ(lines, 40 * 101) << res.out << res.err;
    EXPECT_GT(writes, 0);
    EXPECT_LT(writes, lines / 10) << res.out;
    EXPECT_LE(largest, long(PIPE_BUF));
    EXPECT_EQ(unended, 0) << "a write that does not end a line";
}

// A read error is not the end of the file: reported, nothing written, status 1. A
// directory as standard input fails its first read; strace makes a file fail its second.
TEST(UnzebStream, AReadErrorIsReportedAndNothingIsWritten)
{
    struct row {
        const char* what;
        std::string script;
        std::string out;
    } rows[] = {
        {"check only", "$unzeb -t - < .", ""},
        {"as JSON", "$unzeb -j - < .", "[]\n"},
        {"decoding", "$unzeb - k.kit < .", ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        run_result res = shell(r.script);
        EXPECT_EQ(res.status, 1);
        EXPECT_EQ(res.err, "unzeb: standard input: can't read the sysex file.\n");
        EXPECT_EQ(res.out, r.out);
        EXPECT_EQ(res.files, (std::vector<std::string>{"a3.hex", "a3.syx", "b5.hex", "b5.syx"}));
    }
}

TEST(UnzebStream, AReadErrorPartWayThroughAFile)
{
    if (!can_strace())
        GTEST_SKIP() << "strace cannot trace here, so no read error can be injected";
    // Two dumps beyond the first block of 64 KiB; the second read of the file fails.
    // (The leak checker of a sanitized build cannot run under strace.)
    const std::string inject = "ASAN_OPTIONS=detect_leaks=0 strace -o trace.txt -P \"$PWD/big.syx\" -e trace=read "
                               "-e inject=read:error=EIO:when=2 $unzeb";
    run_result res = shell("head -c 70000 /dev/zero > big.syx && cat a3.syx b5.syx >> big.syx && " + inject +
                           " -t big.syx; echo status $?; " + inject + " big.syx; echo status $?; rm trace.txt");
    EXPECT_EQ(res.out, "status 1\nstatus 1\n");
    EXPECT_EQ(res.err, "unzeb: big.syx: can't read the sysex file.\nunzeb: big.syx: can't read the sysex file.\n");
    EXPECT_EQ(res.files, (std::vector<std::string>{"a3.hex", "a3.syx", "b5.hex", "b5.syx", "big.syx"}));
}

// Hex text saved by an editor: a byte order mark, comments, CRLF; checked and decoded.
TEST(UnzebStream, HexTextWithAMarkAndComments)
{
    std::string text = "\xEF\xBB\xBF# Rock, read from the module\r\n# 462 bytes\r\n" + hex_of(rock_dump(3)).insert(40, " # name next\r\n") +
                       "  # end of dump\r\n";
    run_spec spec;
    spec.program = UNZEB_BINARY;
    spec.args = {"-t", "rock.txt"};
    spec.files = {{"rock.txt", text}};
    run_result res = run_zeb(spec);
    EXPECT_EQ(res.status, 0) << res.err;
    EXPECT_EQ(res.out, "rock.txt: byte 0: internal patch 3, MIDI channel 10, \"Rock\", 1 key, checksum ok\n");

    spec.program = "/bin/sh";
    spec.args = {"-c", std::string(UNZEB_BINARY) + " rock.txt && " + ZEB_BINARY + " kit rock >/dev/null"};
    spec.output = "rock.bin";
    res = run_zeb(spec);
    EXPECT_EQ(res.status, 0) << res.err;
    ASSERT_TRUE(res.dump.has_value());
    EXPECT_EQ(text_of(*res.dump), rock_dump(3));
}
