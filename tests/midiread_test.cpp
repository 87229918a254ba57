// The MIDI reader, on inputs in memory: binary and hex-text files, and the sysex
// messages found among their bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dump.h"
#include "kit/midiread.h"

using namespace std::string_literals;

namespace {

struct read_result {
    bool ok;
    std::vector<uchar> bytes;
    int bad_line;
};

read_result read_text(const std::string& text)
{
    std::string buf = text;
    FILE* f = fmemopen(buf.data(), buf.size(), "rb");
    read_result r{false, {}, 0};
    r.ok = read_midi(f, r.bytes, r.bad_line);
    std::fclose(f);
    return r;
}

// Upper-case hex pairs, per_line to a line, as MIDI tools print received bytes.
std::string hex_lines(const std::vector<uchar>& bytes, size_t per_line)
{
    std::string text;
    char pair[4];
    for (size_t i = 0; i < bytes.size(); i++) {
        std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
        text += pair;
        text += (i + 1) % per_line == 0 || i + 1 == bytes.size() ? "\n" : " ";
    }
    return text;
}

std::vector<uchar> to_vector(const bytes& b) { return std::vector<uchar>(b.begin(), b.end()); }

}  // namespace

// A row reads as bytes, or, with a bad line other than 0, fails naming that line.
TEST(ReadMidi, ReadsBinaryAndHexTextAndNamesTheLineOfBadHex)
{
    struct row {
        const char* name;
        std::string input;
        std::vector<uchar> bytes;
        int bad_line;
    };
    const std::vector<row> rows = {
        {"binary", "\xF0\x40\x00\xF7"s, {0xF0, 0x40, 0x00, 0xF7}, 0},
        {"binary with NUL and hex-digit bytes after the first", "\xF0\x00" "AB\n"s, {0xF0, 0x00, 'A', 'B', '\n'}, 0},
        {"binary after white space keeps the white space", " \n\x90"s, {' ', '\n', 0x90}, 0},
        {"white space only is no hex text", " \t\n", {' ', '\t', '\n'}, 0},
        {"hex, spaced", "F0 40 00 F7", {0xF0, 0x40, 0x00, 0xF7}, 0},
        {"hex, unspaced", "f040a0F7", {0xF0, 0x40, 0xA0, 0xF7}, 0},
        {"hex, lines and tabs, CRLF", "  \r\nF0\t40\r\n00 f7\r\n", {0xF0, 0x40, 0x00, 0xF7}, 0},
        {"hex, one message a line, as mido writes it", "F0 40 F7\n90 3C 40\n", {0xF0, 0x40, 0xF7, 0x90, 0x3C, 0x40}, 0},
        {"hex, leading digit", "7F", {0x7F}, 0},
        {"hex, letter beyond F", "F0 40\n00 G0\nF7\n", {}, 2},
        {"hex, lone digit before white space", "F0 4 00\n", {}, 1},
        {"hex, lone digit at the end", "F0\n\n\n7", {}, 4},
        {"hex, prefix 0x", "0xF0", {}, 1},
        {"hex, comma", "F0,40", {}, 1},
        {"hex, NUL byte", "F0\n40\0"s, {}, 2},
        {"hex, byte 0xF0", "F0\n\xF0"s, {}, 2},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        read_result got = read_text(r.input);
        EXPECT_EQ(got.ok, r.bad_line == 0);
        if (got.ok)
            EXPECT_EQ(got.bytes, r.bytes);
        else
            EXPECT_EQ(got.bad_line, r.bad_line);
    }
}

TEST(ReadMidi, AmidiStyleLinesOfSixteenBytesGiveTheDump)
{
    std::vector<uchar> dump = to_vector(make_dump({}));
    read_result got = read_text(hex_lines(dump, 16));
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(got.bytes, dump);
}

TEST(FindSysex, FramesMessagesAndSkipsWhatLiesBetween)
{
    struct msg {
        size_t offset;
        std::vector<uchar> bytes;
        bool complete;
    };
    struct row {
        const char* name;
        std::vector<uchar> input;
        std::vector<msg> found;
    };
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
        std::vector<sysex_msg> got = find_sysex(r.input);
        ASSERT_EQ(got.size(), r.found.size());
        for (size_t i = 0; i < got.size(); i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].offset, r.found[i].offset);
            EXPECT_EQ(got[i].bytes, r.found[i].bytes);
            EXPECT_EQ(got[i].complete, r.found[i].complete);
        }
    }
}

TEST(FindSysex, RealTimeBytesInsideAKitDumpLeaveItWhole)
{
    std::vector<uchar> dump = to_vector(make_dump({}));
    std::vector<uchar> input = {0x90, 0x3C, 0x40};  // a note-on first
    for (size_t i = 0; i < dump.size(); i++) {
        input.push_back(dump[i]);
        if (i % 100 == 1)
            input.push_back(0xF8);  // timing clock, as a running sequencer sends it
    }
    std::vector<sysex_msg> got = find_sysex(input);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].offset, 3u);
    EXPECT_TRUE(got[0].complete);
    EXPECT_EQ(got[0].bytes, dump);
    EXPECT_TRUE(is_kit_dump(got[0]));
}

TEST(IsKitDump, LooksAtTheFirstSixBytesOnly)
{
    struct row {
        const char* name;
        std::vector<uchar> bytes;
        bool kit_dump;
    };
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
        EXPECT_EQ(is_kit_dump(sysex_msg{0, r.bytes, true}), r.kit_dump);
    }
}
