// The MIDI reader, on inputs in memory: binary and hex-text files read as a stream,
// whatever the blocks they come in, and the sysex messages found among their bytes.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dump.h"
#include "midi/midiread.h"

using namespace std::string_literals;

namespace {

// One message as a test expects it or receives it: offset is where its F0 stood in the input,
// bytes hold the message without the real-time bytes that came inside it, and complete is false
// when something other than F7 ended it. The bytes are a copy, so results can be collected in the
// callback and compared after the reader is gone.
struct found_msg {
    size_t offset;
    std::vector<uchar> bytes;
    bool complete;
    bool operator==(const found_msg& o) const
    {
        return offset == o.offset && bytes == o.bytes && complete == o.complete;
    }
};

// GoogleTest finds this overload through the argument's namespace and uses it when an EXPECT_EQ on
// messages fails; without it the report would show raw object bytes.
void PrintTo(const found_msg& m, std::ostream* os)
{
    *os << "{" << m.offset << ", " << testing::PrintToString(m.bytes) << (m.complete ? ", complete}" : ", cut}");
}

// What both ways of reading give back, so that one table of expectations serves for the two.
// Messages handed on before a bad line stay in found.
struct read_result {
    std::vector<found_msg> found;
    unsigned long long bad_line = 0;  // 0: read to the end
};

// The text fed to the reader in blocks of block bytes (0: whole).
read_result read_in_blocks(const std::string& text, size_t block)
{
    read_result r;
    midi_reader reader(dump_size, [&](const sysex_msg& m) { r.found.push_back({m.offset, {m.bytes.begin(), m.bytes.end()}, m.complete}); });
    const uchar* p = reinterpret_cast<const uchar*>(text.data());
    // For empty text the step is 0 as well, but then the loop below never runs, so it cannot spin.
    size_t step = block ? block : text.size();
    bool ok = true;
    // Feeding stops at the first block refused, and min cuts the last block to what is left: 10
    // bytes in blocks of 4 go in as 4, 4 and 2.
    for (size_t at = 0; ok && at < text.size(); at += step)
        ok = reader.feed(p + at, std::min(step, text.size() - at));
    if (ok)
        ok = reader.finish();
    r.bad_line = ok ? 0 : reader.bad_line;
    return r;
}

// The same through a stream over memory, as unzeb reads a file.
read_result read_stream(const std::string& text)
{
    read_result r;
    std::string buf = text + " ";  // a memory stream cannot be empty; white space changes nothing
    FILE* f = fmemopen(buf.data(), text.size() ? text.size() : 1, "rb");
    midi_end end = read_sysex(f, dump_size, [&](const sysex_msg& m) { r.found.push_back({m.offset, {m.bytes.begin(), m.bytes.end()}, m.complete}); },
                              r.bad_line);
    std::fclose(f);
    // On a full read the line is set to 0 whatever read_sysex left in it, to match the convention
    // of read_in_blocks.
    if (end == midi_read)
        r.bad_line = 0;
    return r;
}

// Upper-case hex pairs, per_line to a line, as MIDI tools print received bytes.
std::string hex_lines(const std::vector<uchar>& bytes, size_t per_line)
{
    std::string text;
    // Room for two digits and the terminating NUL, with one byte to spare.
    char pair[4];
    for (size_t i = 0; i < bytes.size(); i++) {
        std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
        text += pair;
        // The last byte ends its line even when the line is not full: F0 01 F7 at two to a line
        // gives "F0 01\nF7\n".
        text += (i + 1) % per_line == 0 || i + 1 == bytes.size() ? "\n" : " ";
    }
    return text;
}

std::vector<uchar> to_vector(const bytes& b) { return std::vector<uchar>(b.begin(), b.end()); }

}  // namespace

// A row gives its messages, then, with a bad line other than 0, fails naming that
// line. Every row is read whole, through a stream, and split into blocks of 1 to 7 bytes.
TEST(ReadSysex, ReadsBinaryAndHexTextInAnyBlocksAndNamesTheLineOfBadHex)
{
    const std::vector<uchar> msg = {0xF0, 0x01, 0xF7};
    struct row {
        const char* name;
        std::string input;
        std::vector<found_msg> found;
        unsigned long long bad_line;
    };
    // The s suffix keeps the bytes after a NUL, where a plain literal would end. A literal is
    // split, as in "\x00" "AB", because a hex escape takes in all hex digits that follow it.
    // Offsets count file bytes in binary input, white space, comments and mark included, but byte
    // pairs in hex text: in "90 3C 40\nF0 01 F7" the message is at 3.
    const std::vector<row> rows = {
        {"binary", "\xF0\x40\x00\xF7"s, {{0, {0xF0, 0x40, 0x00, 0xF7}, true}}, 0},
        {"binary with NUL and hex-digit bytes after the first", "\xF0\x00" "AB\n"s,
         {{0, {0xF0, 0x00, 'A', 'B', '\n'}, false}}, 0},
        {"binary after white space counts the white space", " \n\xF0\x01\xF7"s, {{2, msg, true}}, 0},
        {"white space only is no hex text", " \t\n", {}, 0},
        {"empty", "", {}, 0},
        {"hex, spaced", "F0 40 00 F7", {{0, {0xF0, 0x40, 0x00, 0xF7}, true}}, 0},
        {"hex, unspaced", "f0400aF7", {{0, {0xF0, 0x40, 0x0A, 0xF7}, true}}, 0},
        {"hex, lines and tabs, CRLF", "  \r\nF0\t01\r\nf7\r\n", {{0, msg, true}}, 0},
        {"hex, offsets count pairs", "90 3C 40\nF0 01 F7 90 3C 40\n", {{3, msg, true}}, 0},
        {"hex, leading digit", "7F", {}, 0},
        {"mark, then hex", "\xEF\xBB\xBF" "F0 01 F7\n"s, {{0, msg, true}}, 0},
        {"mark, then binary counted from the file's start", "\xEF\xBB\xBF\xF0\x01\xF7"s, {{3, msg, true}}, 0},
        {"a mark cut short is binary", "\xEF\xBB\xF0\x01\xF7"s, {{2, msg, true}}, 0},
        {"a file shorter than the mark", "\xEF\xBB"s, {}, 0},
        {"hex, comments before, inside and after",
         "# captured from port 1\n\n  # two lines\nF0 01 # the data\n F7# end\n#", {{0, msg, true}}, 0},
        {"mark and a comment, then hex", "\xEF\xBB\xBF# kit\nF0 01 F7"s, {{0, msg, true}}, 0},
        {"a comment before binary", "# x\n\xF0\x01\xF7"s, {{4, msg, true}}, 0},
        {"comments only", "# a\n# b", {}, 0},
        // A comment before the first digit is text; a control byte in it is binary's.
        {"a # before binary dumps is no comment", "#\xF0\x40\x00\xF7\xF0\x01\xF7"s,
         {{1, {0xF0, 0x40, 0x00, 0xF7}, true}, {5, msg, true}}, 0},
        {"a NUL in the first comment: binary from its #", "# x\0\xF0\x01\xF7"s, {{4, msg, true}}, 0},
        {"UTF-8 and Latin-1 in a comment before hex", "# f\xC3\xBCr \xF0\x9F\x8E\xB5 caf\xE9\nF0 01 F7"s, {{0, msg, true}}, 0},
        {"a long comment, then a dump in it", "#" + std::string(5000, 'a') + "\xF0\x40\x00\xF7\n"s,
         {{5001, {0xF0, 0x40, 0x00, 0xF7}, true}}, 0},
        {"hex, letter beyond F", "F0 40\n00 G0\nF7\n", {}, 2},
        {"hex, lone digit before white space", "F0 4 00\n", {}, 1},
        {"hex, lone digit before a comment", "F0 4# x\n", {}, 1},
        {"hex, lone digit at the end", "F0\n\n\n7", {}, 4},
        {"hex, lines of comments count", "# a\n#b\nF0 zz", {}, 3},
        {"hex, prefix 0x", "0xF0", {}, 1},
        {"hex, comma", "F0,40", {}, 1},
        {"hex, NUL byte", "F0\n40\0"s, {}, 2},
        {"hex, byte 0xF0", "F0\n\xF0"s, {}, 2},
        {"hex, a mark after the start", "F0 \xEF\xBB\xBF"s, {}, 1},
        {"hex, what ended before the bad line is handed on", "F0 01 F7\nF0 02\nzz\n", {{0, msg, true}}, 3},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        read_result got = read_stream(r.input);
        // Compared for rows with a bad line too: a message that ended before it must be there, and
        // one still open must not.
        EXPECT_EQ(got.found, r.found);
        EXPECT_EQ(got.bad_line, r.bad_line);
        // Short blocks put the cuts inside the three-byte mark, between the two digits of a pair
        // and within comments, so whatever the reader knows at a cut has to carry over to the next
        // block.
        for (size_t block = 1; block <= 7; block++) {
            SCOPED_TRACE("blocks of " + std::to_string(block));
            read_result split = read_in_blocks(r.input, block);
            EXPECT_EQ(split.found, r.found);
            EXPECT_EQ(split.bad_line, r.bad_line);
        }
    }
}

TEST(ReadSysex, AmidiStyleLinesOfSixteenBytesGiveTheDump)
{
    std::vector<uchar> dump = to_vector(make_dump({}));
    // Each byte takes three characters, two digits and a separator, and 100 is one more than a
    // multiple of three. So the first cut parts the digits of the 34th byte, the second falls
    // after a pair and the third after a separator.
    read_result got = read_in_blocks(hex_lines(dump, 16), 100);
    ASSERT_EQ(got.found.size(), 1u);
    EXPECT_EQ(got.found[0], (found_msg{0, dump, true}));
}

// The line count is wide: a file may hold more lines than an int counts. Set close
// to the bound, it goes on past it.
TEST(ReadSysex, TheLineCountGoesPastTheLargestInt)
{
    // No callback is needed: the only message is still open at the bad line, so it is not handed
    // on.
    midi_reader reader(dump_size, nullptr);
    reader.line = INT_MAX;
    const std::string text = "F0\n\nzz";
    EXPECT_FALSE(reader.feed(reinterpret_cast<const uchar*>(text.data()), text.size()));
    EXPECT_EQ(reader.bad_line, 2147483649ULL);
}

namespace {

// A stream that gives its text, then fails as a device with a read error does.
struct failing_source {
    std::string text;
    size_t at;
};

// The read function of a fopencookie stream: it returns the number of bytes given, 0 for end of
// file or -1 for an error. The cookie is the failing_source, whose at moves on with each call.
ssize_t read_then_fail(void* cookie, char* buf, size_t size)
{
    failing_source* s = static_cast<failing_source*>(cookie);
    // Returning 0 here would look like a normal end of file, and the test would no longer see an
    // error.
    if (s->at == s->text.size())
        return -1;
    size_t n = std::min(size, s->text.size() - s->at);
    std::memcpy(buf, s->text.data() + s->at, n);
    s->at += n;
    return ssize_t(n);
}

}  // namespace

// At a true end of file the open message F0 02 would be handed on as cut short. After a read error
// nobody knows how it went on, so only the message at 0 may arrive.
TEST(ReadSysex, AReadErrorIsNoEndOfTheFile)
{
    failing_source src = {"\xF0\x01\xF7\xF0\x02"s, 0};
    // With no close function, fclose leaves src alone; src only has to outlive the stream.
    FILE* f = fopencookie(&src, "rb", {read_then_fail, nullptr, nullptr, nullptr});
    ASSERT_NE(f, nullptr);
    std::vector<size_t> offsets;
    unsigned long long bad_line = 0;
    EXPECT_EQ(read_sysex(f, dump_size, [&](const sysex_msg& m) { offsets.push_back(m.offset); }, bad_line), midi_unreadable);
    std::fclose(f);
    EXPECT_EQ(offsets, std::vector<size_t>{0}) << "the message open at the error was handed on";
}

TEST(FindSysex, FramesMessagesAndSkipsWhatLiesBetween)
{
    struct row {
        const char* name;
        std::vector<uchar> input;
        std::vector<found_msg> found;
    };
    // Offsets count every input byte, including those left out of a message. In the real-time row
    // F8 and FE come first, so the first F0 is at 2, and the second is at 8 although the first
    // message keeps only three bytes. A status byte that cuts a message short leaves the F7 after
    // it a stray.
    const std::vector<row> rows = {
        {"one message", {0xF0, 0x01, 0xF7}, {{0, {0xF0, 0x01, 0xF7}, true}}},
        {"note-on, stray F7 and data before and between",
         {0x90, 0x3C, 0x40, 0xF7, 0x05, 0xF0, 0x01, 0xF7, 0x80, 0x3C, 0x00, 0xF0, 0x02, 0xF7},
         {{5, {0xF0, 0x01, 0xF7}, true}, {11, {0xF0, 0x02, 0xF7}, true}}},
        {"real-time bytes inside are left out, but counted in offsets",
         {0xF8, 0xFE, 0xF0, 0xF8, 0x01, 0xFF, 0xF7, 0xFA, 0xF0, 0xF7},
         {{2, {0xF0, 0x01, 0xF7}, true}, {8, {0xF0, 0xF7}, true}}},
        {"end of input cuts short", {0xF0, 0x01, 0x02}, {{0, {0xF0, 0x01, 0x02}, false}}},
        {"end of input right after F0", {0x00, 0xF0}, {{1, {0xF0}, false}}},
        {"a status byte cuts short and starts what follows",
         {0xF0, 0x01, 0x90, 0x3C, 0x40, 0xF7, 0xF0, 0x02, 0xF7},
         {{0, {0xF0, 0x01}, false}, {6, {0xF0, 0x02, 0xF7}, true}}},
        {"system common byte cuts short", {0xF0, 0x01, 0xF6, 0xF7}, {{0, {0xF0, 0x01}, false}}},
        {"a new F0 cuts short and starts a message",
         {0xF0, 0x01, 0xF0, 0x02, 0xF7},
         {{0, {0xF0, 0x01}, false}, {2, {0xF0, 0x02, 0xF7}, true}}},
        {"no message", {0x90, 0x3C, 0x40, 0xF7, 0xF8}, {}},
        {"empty input", {}, {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<found_msg> got;
        for (const sysex_msg& m : find_sysex(r.input).msgs)
            got.push_back({m.offset, {m.bytes.begin(), m.bytes.end()}, m.complete});
        EXPECT_EQ(got, r.found);
    }
}

// Each byte of the dump is found where it stood, between the clock bytes.
TEST(FindSysex, RealTimeBytesInsideAKitDumpLeaveItWholeAndTheOffsetsRight)
{
    std::vector<uchar> dump = to_vector(make_dump({}));
    std::vector<uchar> input = {0x90, 0x3C, 0x40};  // a note-on first
    size_t shifted = 0;  // message bytes with clocks just before them
    for (size_t i = 0; i < dump.size(); i++) {
        // Gives runs of no, one or two clocks near the start of each hundred bytes: before bytes 0
        // to 4 there are 0, 1, 2, 0 and 1. Byte 0 gets none, so the F0 stands right after the
        // note-on, at 3.
        size_t clocks = i % 100 < 5 ? i % 3 : 0;
        input.insert(input.end(), clocks, 0xF8);  // timing clock, as a running sequencer sends it
        // Adds one for a byte however many clocks precede it, as shifts is expected to hold one
        // entry for a run of clocks, not one for each.
        shifted += clocks > 0;
        input.push_back(dump[i]);
    }
    found_sysex found = find_sysex(input);
    // A reference into found, which must therefore stay in scope while got is used.
    const std::vector<sysex_msg>& got = found.msgs;
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].offset, 3u);
    EXPECT_TRUE(got[0].complete);
    EXPECT_EQ(got[0].bytes, dump);
    EXPECT_TRUE(form_of(got[0].bytes.data(), got[0].bytes.size()).kit_start);
    EXPECT_EQ(got[0].shifts.size(), shifted) << "an offset kept for a byte no clock shifted";
    // input_offset must lead back from a place in the message to its place in the input. Byte 2 is
    // at 8: three note-on bytes, two message bytes and three clocks come before it.
    for (size_t n = 0; n < dump.size(); n++)
        ASSERT_EQ(input[input_offset(got[0], n)], dump[n]) << "byte " << n;
}

// A message longer than a dump is counted to its end but kept only as far as a dump goes.
TEST(FindSysex, ALongMessageIsCountedNotKept)
{
    std::vector<uchar> input = {0xF0, 0x40, 0x00, 0x20, 0x00, 0x06};
    // The length includes the six head bytes. The clock and the F7 then make 100001 input bytes,
    // of which the message counts 100000, as the clock is no part of it.
    input.resize(99999, 0x01);
    input.insert(input.begin() + 50000, 0xF8);
    input.push_back(0xF7);
    found_sysex found = find_sysex(input);
    const std::vector<sysex_msg>& got = found.msgs;
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].complete);
    EXPECT_EQ(msg_length(got[0]), 100000u);
    EXPECT_EQ(got[0].bytes.size(), size_t(dump_size));
    // The clock at 50000 lies beyond the kept bytes, so no kept byte needs a corrected offset.
    EXPECT_TRUE(got[0].shifts.empty());
    EXPECT_TRUE(form_of(got[0].bytes.data(), got[0].bytes.size()).kit_start);
}

TEST(IsKitDump, LooksAtTheFirstSixBytesOnly)
{
    struct row {
        const char* name;
        std::vector<uchar> bytes;
        bool kit_dump;
    };
    // The third byte may vary, 0x0F or 0x00 here, while a change in the second, fourth or sixth
    // makes the head another one. Five matching bytes are not enough, so the length passed to
    // form_of counts as well.
    const std::vector<row> rows = {
        {"kit dump head, any channel, any length", {0xF0, 0x40, 0x0F, 0x20, 0x00, 0x06}, true},
        {"kit dump head and more", {0xF0, 0x40, 0x00, 0x20, 0x00, 0x06, 0x02, 0xF7}, true},
        {"another maker", {0xF0, 0x41, 0x00, 0x20, 0x00, 0x06, 0xF7}, false},
        {"another model", {0xF0, 0x40, 0x00, 0x20, 0x00, 0x07, 0xF7}, false},
        {"another model byte 3", {0xF0, 0x40, 0x00, 0x21, 0x00, 0x06, 0xF7}, false},
        {"cut before the model's end", {0xF0, 0x40, 0x00, 0x20, 0x00}, false},
        {"F0 alone", {0xF0}, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(form_of(r.bytes.data(), r.bytes.size()).kit_start, r.kit_dump);
    }
}
