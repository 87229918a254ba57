// The line reader hands out lines from blocks read from the kit file: a line that
// lies whole in a block and one that runs across the end of a block must read alike,
// comments, quotes and line ends included, wherever the block ends.
#include <gtest/gtest.h>

#include <string>

#include "capture.h"
#include "kit/kit.h"

namespace {

// Reads the text a line of the kit file holds: a string, a number and a comment
// hiding a second number; the next line holds 7.
void check_statement_line(const std::string& before)
{
    kit_reader k(before + "\"q//r\" 5 // 6;\n7;");
    ASSERT_EQ(k.kit.lex_string(k.kit.hrhs.dat.stringd), 0);
    EXPECT_EQ(std::string(k.kit.hrhs.dat.stringd), "q//r");
    EXPECT_EQ(k.kit.lex_int(), 5);
    EXPECT_EQ(k.rest(), " ");
    EXPECT_EQ(k.kit.lex_int(), 7);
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
        kit_reader k(std::string(pad, ' ') + "// 6;\n\"a\" 8 \"b // c\" // 9;\n");
        EXPECT_EQ(k.kit.lex_int(), int_err);
        EXPECT_EQ(k.kit.lineno, 2);
        ASSERT_EQ(k.kit.lex_string(k.kit.hrhs.dat.stringd), 0);
        EXPECT_EQ(k.kit.lex_int(), 8);
        EXPECT_EQ(k.rest(), " \"b // c\" ");
    }
}
