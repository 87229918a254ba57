// The string and file-name helpers: each table gives an input and what the helper
// makes of it.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "capture.h"
#include "files/names.h"
#include "text/utils.h"

namespace {

// Both sides are std::string, but the edit runs on a C string, so a row holding a NUL byte would
// be cut at that byte before the edit sees it.
struct edit_case {
    std::string input;
    std::string expected;
};

// Runs an in-place edit on a file_name_len buffer per row and checks the result.
void check_edit(void (*edit)(char*), const std::vector<edit_case>& cases)
{
    // Each row gets a fresh buffer, so one edit can't leave bytes behind for the next. strcpy
    // checks no length: an input must be shorter than file_name_len to leave room for its NUL.
    for (const edit_case& c : cases) {
        SCOPED_TRACE("input \"" + c.input + "\"");
        char buf[file_name_len];
        std::strcpy(buf, c.input.c_str());
        edit(buf);
        EXPECT_EQ(std::string(buf), c.expected);
    }
}

}  // namespace

TEST(StripExt, RemovesOnlyAnExtensionAfterTheLastSeparator)
{
    // Both slash and backslash count as separators, whichever comes last: in "a.b/c\d.e" only the
    // ".e" after the backslash goes, and in "a\b.c/d" the dot stands before the last slash, so the
    // name stays. A name that is all extension, ".kit", becomes empty.
    check_edit(strip_ext, {
        {"disco666.kit", "disco666"},
        {"disco666", "disco666"},
        {"a.b.c", "a.b"},
        {"disco666.", "disco666"},
        {".kit", ""},
        {"", ""},
        {"kits.old/disco666", "kits.old/disco666"},
        {"../kits/disco666", "../kits/disco666"},
        {"./disco666", "./disco666"},
        {"kits\\disco666.kit", "kits\\disco666"},
        {"kits.old\\disco666", "kits.old\\disco666"},
        {"a.b/c\\d.e", "a.b/c\\d"},
        {"a\\b.c/d", "a\\b.c/d"},
    });
}

TEST(DefaultExt, AppendsTheExtensionOnlyToANameWithout)
{
    struct row {
        std::string name, ext, expected;
    };
    // A trailing dot already counts as an extension, so "disco666." stays as it is. Dots in a
    // directory part don't count. The dot is added even when the extension is empty, which turns
    // "disco666" into "disco666.".
    const std::vector<row> rows = {
        {"disco666", "kit", "disco666.kit"},
        {"disco666.", "kit", "disco666."},
        {"disco666.txt", "kit", "disco666.txt"},
        {"kits.old/disco666", "kit", "kits.old/disco666.kit"},
        {"../kits/disco666", "kit", "../kits/disco666.kit"},
        {"kits.old\\disco666", "bin", "kits.old\\disco666.bin"},
        {"", "kit", ".kit"},
        {"disco666", "", "disco666."},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name + " + " + r.ext);
        char buf[file_name_len];
        std::strcpy(buf, r.name.c_str());
        default_ext(buf, r.ext.c_str());
        EXPECT_EQ(std::string(buf), r.expected);
        // The same table checks has_ext against default_ext: a name that default_ext changed must
        // have had no extension, and one left alone must have had one. A new row therefore tests
        // both functions.
        EXPECT_EQ(has_ext(r.name.c_str()), r.name != r.expected ? 0 : 1);
    }
}

TEST(StripComment, CutsAtTheFirstDoubleSlashOutsideQuotes)
{
    // Quotes toggle in pairs, and one left open protects the rest of the line. White space before
    // the slashes is kept, so a caller that wants it gone has to strip it separately.
    check_edit(strip_comment, {
        {"name = \"a//b\";", "name = \"a//b\";"},
        {"name = \"a//b\"; // note", "name = \"a//b\"; "},
        {"// whole line", ""},
        {"x = 1; // one // two", "x = 1; "},
        {"a / b", "a / b"},
        {"ends in /", "ends in /"},
        {"\"odd // quote", "\"odd // quote"},
        {"\"a\" \"b\" // c", "\"a\" \"b\" "},
        {"\"a\\\" // b\" // c", "\"a\\\" "},  // a backslash escapes nothing
        {"///", ""},
        {"", ""},
        {"  \t// indented", "  \t"},
        {"a/b // c", "a/b "},
        {"\"x\" a / \"//\" b // c", "\"x\" a / \"//\" b "},
        {"{ key = C1; single = \"Kick 1\"; level = 80; channel = +3; }  // record 1",
         "{ key = C1; single = \"Kick 1\"; level = 80; channel = +3; }  "},
    });
}

// A NUL byte ends the line for the comment search, inside a string too; a line of
// len bytes is never read beyond.
TEST(CommentStart, ANulByteEndsTheLineAndTheLengthBoundsTheSearch)
{
    // With no comment found, start is the position of the NUL byte or len, whichever comes first.
    // In "a /// b" with len 3 only the slash at index 2 is inside; its partner at index 3 is out
    // of bounds, so the result is 3. Texts with a NUL inside need the explicit length, or the
    // string would end there.
    struct row {
        std::string text;
        size_t len;
        size_t start;
    } rows[] = {
        {std::string("ab\0// c", 7), 7, 2},
        {std::string("\"a\0\" // c", 9), 9, 2},
        {std::string("\"a\"\0//", 6), 6, 3},
        {"a // b", 2, 2},
        {"a /// b", 3, 3},
        {"\"a\" // b", 3, 3},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::PrintToString(r.text));
        EXPECT_EQ(comment_start(r.text.data(), r.len), r.start);
    }
}

TEST(StripWhite, RemovesTheSixWhiteSpaceBytesAtOneEnd)
{
    check_edit(strip_leadwhite, {
        {"", ""},
        {" \t \t", ""},
        {"\t\n\v\f\r x y ", "x y "},
        {"abc", "abc"},
    });
    check_edit(strip_trailwhite, {
        {"", ""},
        {" \t \t", ""},
        {" x y\t\n\v\f\r ", " x y"},
        {"abc", "abc"},
    });
}

TEST(StripTrailWhite, ReadsNothingBeforeTheString)
{
    // A white-space byte just before the string must stay untouched.
    char buf[4] = {' ', ' ', ' ', '\0'};
    // The string is white space throughout, so the backward walk reaches its first byte and has to
    // stop there by position, not by finding another character.
    strip_trailwhite(buf + 1);
    EXPECT_EQ(buf[0], ' ');
    EXPECT_EQ(buf[1], '\0');
}

TEST(StrStart, ComparesTheWholePrefixWithCase)
{
    struct row {
        const char *str, *find;
        int expected;
    };
    // An empty prefix matches any string, the empty one included, while a string shorter than the
    // prefix never matches.
    const row rows[] = {
        {"keys:", "keys:", 1}, {"keys: x", "keys:", 1}, {"key", "keys:", 0},
        {"Keys:", "keys:", 0}, {"anything", "", 1},     {"", "", 1},
        {"", "k", 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.str) + " / " + r.find);
        EXPECT_EQ(strstart(r.str, r.find), r.expected);
    }
}

TEST(StrPrefix, JoinsBothPartsWithinLen)
{
    // len counts the terminating NUL: with len 5, "ab" and "cdef" give the four characters "abcd",
    // and len 1 leaves room for the NUL alone. A null prefix acts like an empty one.
    struct row {
        const char* prefix;
        std::string str;
        int len;
        std::string expected;
    };
    // 127 characters and the NUL fill a buffer of 128, so the "x" is dropped only while
    // file_name_len is 128. Changing that constant means changing this row.
    const std::string p127(127, 'p');
    const std::vector<row> rows = {
        {"data/", "output01.dat", file_name_len, "data/output01.dat"},
        {nullptr, "output01.dat", file_name_len, "output01.dat"},
        {"", "drums.dat", file_name_len, "drums.dat"},
        {"ab", "cdef", 5, "abcd"},
        {"abcd", "ef", 5, "abcd"},
        {"abcdef", "gh", 5, "abcd"},
        {p127.c_str(), "x", file_name_len, p127},
        {"", "", 1, ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.prefix ? r.prefix : "(null)") + " + " + r.str);
        // Eight guard bytes follow the len bytes that str_prefix may use, so a small overrun shows
        // up as a changed '#'.
        std::vector<char> dest(size_t(r.len) + 8, '#');
        str_prefix(dest.data(), r.prefix, r.str.c_str(), r.len);
        EXPECT_EQ(std::string(dest.data()), r.expected);
        // Nothing is written past len bytes.
        for (size_t n = size_t(r.len); n < dest.size(); n++)
            EXPECT_EQ(dest[n], '#') << "byte " << n;
    }
}

TEST(CharClasses, AreFixedByteSets)
{
    // The expected sets are worked out from the int b, because bytes from 128 up turn negative in
    // c where char is signed. The results must be exactly 1 or 0, not merely nonzero.
    for (int b = 0; b < 256; b++) {
        char c = char(b);
        SCOPED_TRACE("byte " + std::to_string(b));
        bool white = b == ' ' || (b >= 9 && b <= 13);
        bool digit = b >= '0' && b <= '9';
        EXPECT_EQ(char_white(c), white ? 1 : 0);
        EXPECT_EQ(char_digit(c), digit ? 1 : 0);
        EXPECT_EQ(char_numeric(c), digit || b == '-' || b == '+' ? 1 : 0);
        // NUL belongs to this set, so a scan that runs to the next nonword byte also stops at the
        // end of the string.
        EXPECT_EQ(char_nonword(c), white || b == 0 || b == ';' || b == '{' || b == '}' ? 1 : 0);
        char up = b >= 'a' && b <= 'z' ? char(b - 32) : c;
        EXPECT_EQ(upper(c), up);
    }
}

TEST(CanonicalizeExt, DropsOneLeadingDot)
{
    const char* dotted = ".syx";
    // The result is no copy: it lives only as long as the argument and must not be freed on its
    // own.
    EXPECT_EQ(canonicalize_ext(dotted), dotted + 1);  // points into the argument
    EXPECT_STREQ(canonicalize_ext("syx"), "syx");
    EXPECT_STREQ(canonicalize_ext("..x"), ".x");
    EXPECT_STREQ(canonicalize_ext("."), "");
    EXPECT_STREQ(canonicalize_ext(""), "");
}

// Callers size blocks from lengths that may be 0: any size of 0 or less still gives
// one byte to write (the sanitizer build reports a write past a smaller block).
TEST(MymallocDeathTest, ASizeOfZeroOrLessGivesOneUsableByte)
{
    auto allocate_and_write = [] {
        stdout_to_stderr();
        // A negative size passed on unguarded as size_t would ask for an enormous block.
        for (int size : {0, -1, -100000}) {
            char* p = static_cast<char*>(mymalloc(size));
            p[0] = 'x';
            std::free(p);
        }
        // The death test passes only if the statement ends the process, so the lambda may not
        // simply return.
        std::exit(0);
    };
    EXPECT_EXIT(allocate_and_write(), ::testing::ExitedWithCode(0), "^$");
}

TEST(MymallocDeathTest, RunningOutOfMemoryEndsTheRun)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizer reserves its address space up front, so no limit can be set";
#else
    auto allocate_past_the_limit = [] {
        stdout_to_stderr();
        // The limit is 256 MiB and the request below 1 GiB, four times as much, so the allocation
        // can't succeed. It is set in the death test's child process and leaves the other tests
        // alone.
        rlimit lim = {rlim_t(256) << 20, rlim_t(256) << 20};
        setrlimit(RLIMIT_AS, &lim);
        // Kept, or the optimiser may drop an allocation nobody uses.
        void* volatile block = mymalloc(1 << 30);
        (void)block;
    };
    EXPECT_EXIT(allocate_past_the_limit(), ::testing::ExitedWithCode(1), "^fatal: out of memory\\.\n$");
#endif
}

TEST(ScanInt, ReadsLikePercentD)
{
    struct row {
        const char* text;
        int found;
        int value;
        size_t used;  // characters consumed when found
    };
    // Values outside the range are clamped, yet all their digits are consumed: "99999" gives 32767
    // and uses 5 characters. The 40-digit row would overflow any built-in integer, so clamping
    // can't wait until the whole number is read. Leading white space counts as used, but a sign
    // must touch its digit.
    const row rows[] = {
        {"16", 1, 16, 2},        {" 7", 1, 7, 2},           {"7x", 1, 7, 1},
        {"-1", 1, -1, 2},        {"+5;", 1, 5, 2},          {"\t\n12", 1, 12, 4},
        {"", 0, 0, 0},           {"abc", 0, 0, 0},          {"-", 0, 0, 0},
        {"+ 5", 0, 0, 0},        {"99999", 1, 32767, 5},    {"-99999", 1, -32768, 6},
        {"1234567890123456789012345678901234567890", 1, 32767, 40},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string("\"") + r.text + "\"");
        // No row expects -42, so finding it afterwards proves that value was not written.
        int value = -42;
        const char* end = nullptr;
        EXPECT_EQ(scan_int(r.text, nullptr, -32768, 32767, value, &end), r.found);
        if (r.found) {
            EXPECT_EQ(value, r.value);
            EXPECT_EQ(end, r.text + r.used);
        } else {
            EXPECT_EQ(value, -42);  // left alone when no number is there
        }
    }
}

// A singles name may not lead out of the data directory, alone or glued to it.
TEST(LeavesDir, NamesThatLeadOutOfTheirDirectory)
{
    struct row {
        const char* dir;
        const char* name;
        bool leaves;
    };
    // The directory and name are judged as glued together: "." and "./x" make "../x", which
    // leaves, while "a." and "./x" make "a../x", where the dots are only part of a name. Dots
    // already in the directory are allowed. "sets/../x" is refused although it would end up inside
    // again.
    const row rows[] = {
        {"", "drums", false},          {"", "sets/rock", false},      {"", "my..set", false},
        {"", "/etc/passwd", true},     {"", "../x", true},            {"", "sets/../x", true},
        {"", "sets/..", true},         {".", "./x", true},            {".", ".", true},
        {".", "x", false},             {"data/sub/.", "./x", true},  {"data/sub/", "./x", false},
        {"../kits/", "x", false},      {"../kits/", "../x", true},    {"..", "x", false},
        {"kits/.", "/x", true},        {"a.", "./x", false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.dir) + " + " + r.name);
        EXPECT_EQ(leaves_dir(r.dir, r.name), r.leaves);
    }
}
