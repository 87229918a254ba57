// Diagnostics: the three kinds of message line, the range test, and the error limit,
// in-process and through the whole program on kit files with that many errors.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "capture.h"
#include "diag/errors.h"
#include "dump/check.h"
#include "dump/kittext.h"
#include "dump.h"
#include "harness.h"
#include "kit_run.h"

namespace {

// One bad statement per line, each with the message it gives on line 2 + its index.
struct bad_line {
    std::string text;
    std::string message;  // after "error: line N: "
};
// Each row gives exactly one error, so a row's index also fixes the error's number. There are
// twelve rows because the eleventh error ends the run: the twelfth shows that reading has stopped
// by then.
const std::vector<bad_line> bad_lines = {
    {"volume = 101;", "value out of range (0 to 100)."},
    {"bogus = 1;", "unknown identifier."},
    {"patchnum = 0;", "value out of range (1 to 16)."},
    {"name = 5;", "malformed value."},
    {"MIDI-channel = 17;", "value out of range (1 to 16)."},
    {"volume 5;", "missing \"=\"."},
    {"transpose = 116;", "value out of range (-115 to 115)."},
    {"use-card = 2;", "value out of range (0 to 1)."},
    {"transfine = -101;", "value out of range (-100 to 100)."},
    {"output = 17;", "value out of range (1 to 16)."},
    {"volume = -1;", "value out of range (0 to 100)."},
    {"patchnum = 99;", "value out of range (1 to 16)."},
};

// A kit file with the first count bad lines after the standard header, then an empty body.
std::string kit_with_errors(size_t count)
{
    std::string text = std_header;
    for (size_t n = 0; n < count; n++)
        text += bad_lines[n].text + "\n";
    return text + "keys:\n";
}

std::string error_lines(size_t count)
{
    std::string text;
    for (size_t n = 0; n < count; n++)
        text += "error: line " + std::to_string(n + 2) + ": " + bad_lines[n].message + "\n";
    return text;
}

}  // namespace

TEST(Report, PrintsOneLineWithItsPrefix)
{
    struct row {
        const char* name;
        std::function<void()> report;
        std::string out;
        // The total expected after the row's report: warnings add nothing, each error adds one.
        int err_count;
    };
    const std::vector<row> rows = {
        {"warning", [] { warn("line %d: no more room in kit patch.", 30); },
         "warning: line 30: no more room in kit patch.\n", 0},
        {"warning with a string", [] { warn("\"%s\" truncated to %d characters.", "Snare Drum12", 11); },
         "warning: \"Snare Drum12\" truncated to 11 characters.\n", 0},
        {"error", [] { error("line %d: missing semicolon.", 12); }, "error: line 12: missing semicolon.\n", 1},
        {"error with a character", [] { error("line %d: \"%c\" is not a valid key.", 3, 'H'); },
         "error: line 3: \"H\" is not a valid key.\n", 1},
        {"two errors", [] { error("kit needs a name."); error("kit needs an output patch."); },
         "error: kit needs a name.\nerror: kit needs an output patch.\n", 2},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // The error count is global, so without this the second error row would find the first
        // one's error still counted.
        reset_errors();
        stdout_capture cap;
        r.report();
        EXPECT_EQ(cap.text(), r.out);
        EXPECT_EQ(err_count, r.err_count);
    }
}

// Messages of %s, %d and %zu alone are put together without vsnprintf; every other
// conversion, a long text and the extremes come out as printf writes them.
TEST(Report, FormatsEveryConversionAsPrintfDoes)
{
    // The lambdas below hold these two strings by reference and run only in the loop at the end,
    // so both must live as long as the rows.
    const std::string long_name(300, 'x');
    const std::string longer_name(2000, 'y');
    struct row {
        const char* name;
        std::function<void()> report;
        std::string out;
    };
    // Control bytes are expected as a backslash, x and two hex digits. Some inputs are split into
    // adjacent literals because a hex escape takes in every hex digit after it: "\x7F" followed
    // directly by c would be read as one longer escape. In the row with the cut sequence, 0xE2 is
    // kept but the stray 0x82 is escaped, as it falls within 0x80 to 0x9F without a complete
    // character around it.
    const std::vector<row> rows = {
        {"the extremes of %d and %zu", [] { warn("%d %d %d %zu %zu", INT_MIN, 0, INT_MAX, size_t(0), SIZE_MAX); },
         "warning: -2147483648 0 2147483647 0 18446744073709551615\n"},
        {"%% and a conversion at the very start and end", [] { warn("%s: 100%% of %d", "kit", 7); },
         "warning: kit: 100% of 7\n"},
        {"other conversions beside plain ones", [] { warn("%s at %zu: 0x%02X, %+d, %c.", "a.syx", size_t(97), 0x7, 5, 'q'); },
         "warning: a.syx at 97: 0x07, +5, q.\n"},
        {"a long text", [&] { warn("%s is %d long.", long_name.c_str(), 300); },
         "warning: " + long_name + " is 300 long.\n"},
        {"a text longer than the line buffer", [&] { warn("%s is %d long.", longer_name.c_str(), 2000); },
         "warning: " + longer_name + " is 2000 long.\n"},
        {"the same, with another conversion", [&] { warn("%s is 0x%04X long.", longer_name.c_str(), 2000); },
         "warning: " + longer_name + " is 0x07D0 long.\n"},
        {"a place too long for the line buffer", [&] {
             // The leading control byte shows that the place of a message is escaped like its
             // arguments: it comes out as the four characters \x01 ahead of the 2000 letters.
             std::string file = "\x01" + longer_name;
             report_at(warning_sev, dump_byte(file.c_str(), 5, "name"), "x %d.", 1);
         },
         "warning: \\x01" + longer_name + ": byte 5 (name): x 1.\n"},
        {"a control byte of a long text", [&] { warn("%s%c%s", long_name.c_str(), 0x1b, long_name.c_str()); },
         "warning: " + long_name + "\\x1B" + long_name + "\n"},
        {"control bytes of an argument escaped", [] { warn("name \"%s\".", "a\tb\x7F" "c\x1b[31m"); },
         "warning: name \"a\\x09b\\x7Fc\\x1B[31m\".\n"},
        {"C1 controls escaped, in UTF-8 and raw", [] { warn("name \"%s\".", "a\xC2\x9B" "2Jb\x9B" "c\xC2\x80"); },
         "warning: name \"a\\xC2\\x9B2Jb\\x9Bc\\xC2\\x80\".\n"},
        {"other UTF-8 and bytes of 0xA0 and above kept", [] { warn("%s", "\xC2\xA0" "caf\xC3\xA9 \xE2\x82\xAC caf\xE9 \xF0\x9F\x8E\xB5"); },
         "warning: \xC2\xA0" "caf\xC3\xA9 \xE2\x82\xAC caf\xE9 \xF0\x9F\x8E\xB5\n"},
        {"a sequence cut short, a lone C1 byte, a lead byte at the end", [] { warn("%s", "x\xE2\x82" "y\x85" "z\xC2"); },
         "warning: x\xE2\\x82y\\x85z\xC2\n"},
        {"no conversion at all", [] { warn("kit needs a name."); }, "warning: kit needs a name.\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // No reset_errors is needed in this loop, as every row reports a warning and warnings are
        // not counted.
        stdout_capture cap;
        r.report();
        EXPECT_EQ(cap.text(), r.out);
    }
}

TEST(ReportDeathTest, FatalPrintsItsLineAndEndsWithStatus1)
{
    // The statement runs in a child process, and googletest matches only what the child writes to
    // standard error, so standard output is sent there first. The inner parentheses keep the comma
    // from splitting the macro's arguments. The ^ and $ make the pattern cover the whole output,
    // so an extra line would fail.
    EXPECT_EXIT((stdout_to_stderr(), fatal("line %d: unexpected end-of-file.", 7)), ::testing::ExitedWithCode(1),
                "^fatal: line 7: unexpected end-of-file\\.\n$");
}

TEST(IntRange, ReportsOnlyValuesOutsideTheInclusiveBounds)
{
    struct row {
        int val, min, max, lineno;
        std::string out;
    };
    // Both bounds belong to the range: 16 in 1 to 16 is silent and 17 is reported. int_err gets no
    // special treatment here; it is reported because it lies outside 0 to 100.
    const row rows[] = {
        {1, 1, 16, 5, ""},
        {16, 1, 16, 5, ""},
        {17, 1, 16, 5, "error: line 5: value out of range (1 to 16).\n"},
        {0, 1, 16, 9, "error: line 9: value out of range (1 to 16).\n"},
        {-116, -115, 115, 2, "error: line 2: value out of range (-115 to 115).\n"},
        {-115, -115, 115, 2, ""},
        {int_err, 0, 100, 4, "error: line 4: value out of range (0 to 100).\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.val) + " in " + std::to_string(r.min) + ".." + std::to_string(r.max));
        reset_errors();
        stdout_capture cap;
        EXPECT_EQ(int_range(r.val, r.min, r.max, kit_line(r.lineno)), r.val);  // handed back unchanged
        EXPECT_EQ(cap.text(), r.out);
        // A value outside the range comes back like a good one, so the count and the message are
        // the only signs of the error.
        EXPECT_EQ(err_count, r.out.empty() ? 0 : 1);
    }
}

namespace {

// Reports count errors in a child process and then ends it with status 0.
void report_errors(int count)
{
    stdout_to_stderr();
    // The child may start with errors counted by earlier tests, which would bring the limit on too
    // soon.
    reset_errors();
    for (int n = 1; n <= count; n++)
        int_range(17, 1, 16, kit_line(n));
    // Reached only while the limit has not ended the run, so status 0 or 1 tells the two cases
    // apart.
    std::exit(0);
}

std::string range_error_lines(int count)
{
    // Anchored at the start only; the caller adds the end, either "$" or the fatal line.
    // Parentheses and full stops are escaped because the text is used as a regular expression.
    std::string re = "^";
    for (int n = 1; n <= count; n++)
        re += "error: line " + std::to_string(n) + ": value out of range \\(1 to 16\\)\\.\n";
    return re;
}

}  // namespace

TEST(ErrorLimitDeathTest, TenErrorsGoOnAndTheEleventhEndsTheRun)
{
    EXPECT_EXIT(report_errors(10), ::testing::ExitedWithCode(0), range_error_lines(10) + "$");
    // The eleventh error still prints its own line before the fatal one, hence eleven lines here
    // and not ten.
    EXPECT_EXIT(report_errors(11), ::testing::ExitedWithCode(1),
                range_error_lines(11) + "fatal: too many errors\\.\n$");
}

TEST(ErrorLimit, EndToEndThroughAKitFile)
{
    struct row {
        const char* name;
        size_t errors;
        std::string out;
    };
    const row rows[] = {
        {"no error", 0, assigned(0) + tagline_text},
        {"one error", 1, error_lines(1) + assigned(0)},
        // The whole file is read: the body's summary line comes after the tenth error.
        {"ten errors", 10, error_lines(10) + assigned(0)},
        // The eleventh error stops the run; the twelfth bad line is never read.
        {"eleven errors", 12, error_lines(11) + "fatal: too many errors.\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // An old dump stands at k.bin before each run, so a row can show either that it was
        // replaced or that it was left alone.
        run_result res = run_kit(kit_with_errors(r.errors), {{}, {{"k.bin", old_dump_text()}}});
        EXPECT_EQ(res.out, r.out);
        EXPECT_EQ(res.status, r.errors ? 1 : 0);
        ASSERT_TRUE(res.dump);
        // After any error the old contents must still be there byte for byte; without one, the new
        // dump is compared field by field.
        if (r.errors)
            EXPECT_EQ(std::string(res.dump->begin(), res.dump->end()), old_dump_text());  // not opened at all
        else
            EXPECT_EQ(dump_diff(make_dump(std_fields()), *res.dump), "");
        // The full listing is the same in every row, so a temporary file left behind would fail
        // the test too.
        EXPECT_EQ(res.files, (std::vector<std::string>{"k.bin", "k.kit", "output01.dat"}));
    }
}

TEST(Report, WarningsAloneLeaveTheRunSuccessful)
{
    // One line short of the eight expected, yet the dump must equal std_fields() and only the
    // warning is added to the output.
    const kit_opts seven_lines = {{}, {{"output01.dat", "-7\n-3\n0\n+3\n7\nI1\nI2\n"}}};
    expect_converted(run_kit(std_header + std::string("keys:\n"), seven_lines), std_fields(),
                     "warning: expected 8 lines in output01.dat; found 7.\n" + assigned(0));
}

TEST(Report, AFatalErrorAfterErrorsEndsTheRunWithItsOwnLine)
{
    expect_failed(run_kit(std_header + std::string("volume = 101;\nbogus = 1;\n")),
                  error_lines(2) + "fatal: line 3: unexpected end-of-file.\n");
}

// unzeb's standard error is unbuffered: each message line, escapes and all, must
// still go out in one write. strace counts the writes.
TEST(Report, EachLineGoesOutInOneWrite)
{
    if (!can_strace())
        GTEST_SKIP() << "strace cannot trace here, so the writes cannot be counted";
    run_spec spec;
    spec.program = "/bin/sh";
    // The shell's printf turns \033 into an escape byte, giving a name that does not exist; b.syx
    // exists but holds a single byte. Each file draws one message. Leak detection is off because
    // it does not work under ptrace, which strace uses. The semicolon lets grep run whatever
    // status unzeb ends with.
    spec.args = {"-c", "ASAN_OPTIONS=detect_leaks=0 strace -o t.txt -e trace=write " + std::string(UNZEB_BINARY) +
                           " -t \"$(printf 'a\\033.syx')\" b.syx; grep -c '^write(2,' t.txt; rm t.txt"};
    spec.env = {{"PATH", "/usr/bin:/bin"}};
    spec.files = {{"b.syx", "x"}};
    run_result res = run_zeb(spec);
    EXPECT_EQ(res.err, "unzeb: a\\x1B.syx: can't open the sysex file: No such file or directory.\nunzeb: b.syx: holds no kit dump.\n");
    // This is grep's count of writes to descriptor 2: one for each message. A line sent out in
    // pieces, for example around its escape, would raise it.
    EXPECT_EQ(res.out, "2\n");
}
