// The line reader hands out lines from blocks read from the kit file: a line that
// lies whole in a block and one that runs across the end of a block must read alike,
// comments, quotes and line ends included, wherever the block ends.
#include <gtest/gtest.h>

#include <string>

#include "capture.h"
#include "kit/kit.h"

using namespace std::string_literals;

namespace {

// Reads the text a line of the kit file holds: a string, a number and a comment
// hiding a second number; the next line holds 7.
void check_statement_line(const std::string& before)
{
    memory_reader k(before + "\"q//r\" 5 // 6;\n7;");
    ASSERT_EQ(k.in.lex_string(k.string), 0);
    EXPECT_EQ(std::string(k.string), "q//r");
    EXPECT_EQ(k.in.lex_int(), 5);
    EXPECT_EQ(k.rest(), " ");
    EXPECT_EQ(k.in.lex_int(), 7);
    EXPECT_EQ(k.rest(), ";");
}

}  // namespace

TEST(LexBlocks, ALineReadsAlikeWhereverTheBlockEnds)
{
    // From the statement lying whole before the block's end to its start lying after it.
    for (size_t pad = inbufsize - 16; pad <= inbufsize + 1; pad++) {
        SCOPED_TRACE("line of " + std::to_string(pad) + " spaces before the statement");
        check_statement_line(std::string(pad, ' '));
    }
    // The first line ends before, at and after the end of the block.
    for (size_t pad = inbufsize - 3; pad <= inbufsize + 1; pad++) {
        SCOPED_TRACE("first line of " + std::to_string(pad) + " spaces");
        check_statement_line(std::string(pad, ' ') + "\n");
    }
}

TEST(LexBlocks, ACommentCutByTheBlockEndStaysAComment)
{
    for (size_t pad = inbufsize - 3; pad <= inbufsize + 1; pad++) {
        SCOPED_TRACE("comment after " + std::to_string(pad) + " spaces");
        memory_reader k(std::string(pad, ' ') + "// 6;\n\"a\" 8 \"b // c\" // 9;\n");
        EXPECT_EQ(k.in.lex_int(), int_err);
        EXPECT_EQ(k.in.line_number(), 2);
        ASSERT_EQ(k.in.lex_string(k.string), 0);
        EXPECT_EQ(k.in.lex_int(), 8);
        EXPECT_EQ(k.rest(), " \"b // c\" ");
    }
}

// Lines that hold nothing for the lexer (blank, white space, a carriage return,
// comments) are counted as lines wherever the block ends among them, a NUL byte in
// one of them is still told of, and the next statement reads whole.
TEST(LexBlocks, EmptyAndCommentLinesAreCountedWhereverTheBlockEnds)
{
    struct row {
        const char* what;
        std::string lines;  // between line 1 and the statement "/x 2;"
        int statement_line;
        std::string printed;
    } rows[] = {
        {"blank, white space, comments", "\n \t\r\n// a\n   // b \"c\n\r\n", 7, ""},
        {"a NUL byte in a comment", "// a\n// b\0c\n\n"s, 5, "warning: line 3: text after a NUL byte is ignored.\n"},
    };
    for (const row& r : rows)
        for (size_t pad = inbufsize - 40; pad <= inbufsize + 1; pad += 3) {
            SCOPED_TRACE(std::string(r.what) + ", line 1 of " + std::to_string(pad) + " spaces");
            stdout_capture out;
            memory_reader k(std::string(pad, ' ') + "1;\n" + r.lines + "/x 2;\n");
            EXPECT_EQ(k.in.lex_int(), 1);
            EXPECT_TRUE(k.in.lex_text(";"));
            EXPECT_EQ(k.word(), "/x");
            EXPECT_EQ(k.in.line_number(), r.statement_line);
            EXPECT_EQ(k.in.lex_int(), 2);
            EXPECT_EQ(out.text(), r.printed);
        }
}
