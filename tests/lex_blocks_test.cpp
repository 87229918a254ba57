// The line reader hands out lines from blocks read from the kit file: a line that
// lies whole in a block and one that runs across the end of a block must read alike,
// comments, quotes and line ends included, wherever the block ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// The lexer ends a line at its comment as it meets it: a "//" after an odd number of
// double quotes, counted from the line's start whatever token holds them, is text. Each
// line reads alike lying whole in a block and running across the block's end.
TEST(LexBlocks, QuotesInAnyTokenDecideWhereTheCommentStarts)
{
    struct row {
        const char* line;
        std::vector<std::string> words;  // the words it holds for the lexer
    } rows[] = {
        {"w//v", {"w"}},
        {"p/q / r", {"p/q", "/", "r"}},
        {"a\"b // c\" d // e", {"a\"b", "//", "c\"", "d"}},
        {"x\" \"y//z\"", {"x\"", "\"y"}},
        {"\"s // t\" u", {"\"s", "//", "t\"", "u"}},
        {"odd \" quote // to the end", {"odd", "\"", "quote", "//", "to", "the", "end"}},
    };
    for (const row& r : rows)
        for (size_t pad : {size_t(0), inbufsize - 3}) {
            SCOPED_TRACE(std::string(r.line) + " after " + std::to_string(pad) + " spaces");
            memory_reader k(std::string(pad, ' ') + r.line + "\nEND\n");
            std::vector<std::string> words;
            for (std::string w = k.word(); w != "END" && words.size() < 10; w = k.word())
                words.push_back(w);
            EXPECT_EQ(words, r.words);
        }
}

// A word's message may come after the lexer has read on to a later line for its value,
// and that line, read across blocks, may be read over the bytes where the word stood.
TEST(LexBlocks, AWordKeepsItsTextWhenItsValueIsReadFromTheNextBlock)
{
    stdout_capture out;
    memory_reader k(std::string(inbufsize - 6, ' ') + "CB4\n   5; //" + std::string(inbufsize, 'c') + "\n");
    int oct = 3;
    EXPECT_EQ(k.in.lex_note(oct), 84);
    EXPECT_EQ(k.in.line_number(), 2);
    EXPECT_EQ(out.text(), "warning: line 1: ignored \"B4\" in \"CB4\".\n");
}
