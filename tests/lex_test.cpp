// The line reader and the lexers, run on small kit-file texts: each row gives the
// input, the value, what is left of the current line, the line reached and the messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture.h"
#include "diag/errors.h"
#include "kit/kit.h"

using namespace std::string_literals;

namespace {

// Far beyond what an int holds; the rows that use it expect the number to stop at 32767 or -32768
// instead of overflowing.
const std::string digits40 = "1234567890123456789012345678901234567890";

// One row for an int-valued lexer. rest shows how much was consumed; a comment is not part of it,
// as the reader cuts comments off.
struct int_case {
    const char* name;
    std::string input;
    int value;
    std::string rest;
    int lineno;
    std::string out;
};

// These lexers return an outchan, so value holds the text described() makes of it, "none" when no
// channel was read.
struct chan_case {
    const char* name;
    std::string input;
    std::string value;  // described
    std::string rest;
    int lineno;
    std::string out;
};

// Runs one channel lexer on each row, a fresh reader per row.
void check_lexer(outchan (kit_reader::*lexer)(), const std::vector<chan_case>& cases)
{
    for (const chan_case& c : cases) {
        SCOPED_TRACE(c.name);
        memory_reader k(c.input);
        stdout_capture cap;
        EXPECT_EQ(described((k.in.*lexer)()), c.value);
        EXPECT_EQ(k.rest(), c.rest);
        EXPECT_EQ(k.in.line_number(), c.lineno);
        EXPECT_EQ(cap.text(), c.out);
    }
}

// Runs one int-valued lexer on each row, a fresh reader per row.
void check_lexer(int (kit_reader::*lexer)(), const std::vector<int_case>& cases)
{
    for (const int_case& c : cases) {
        SCOPED_TRACE(c.name);
        memory_reader k(c.input);
        stdout_capture cap;
        int value = (k.in.*lexer)();
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(k.rest(), c.rest);
        EXPECT_EQ(k.in.line_number(), c.lineno);
        EXPECT_EQ(cap.text(), c.out);
    }
}

}  // namespace

TEST(LexInt, ReadsNumbersAndTheSignsAndDigitsGluedToThem)
{
    check_lexer(&kit_reader::lex_int, {
        {"plus sign", "+7;", 7, ";", 1, ""},
        {"minus sign", "-12 x", -12, " x", 1, ""},
        {"leading zeros", "007", 7, "", 1, ""},
        {"glued minus and digits", "5-3;", 5, ";", 1, ""},
        {"glued signs", "4+-+", 4, "", 1, ""},
        {"letters after digits", "12abc", 12, "abc", 1, ""},
        {"white space first", " \t 42\r\n", 42, "\r\n", 1, ""},
        {"blank, empty and comment lines first", "\n   \n// 5;\n\t// x\n 8;", 8, ";", 5, ""},
        {"9999 is no value", "9999;", int_err, ";", 1, ""},
        {"lone minus", "-;", int_err, "-;", 1, ""},
        {"sign after sign", "+-5", int_err, "+-5", 1, ""},
        {"word", "abc", int_err, "abc", 1, ""},
        {"semicolon", "  ;", int_err, ";", 1, ""},
        {"highest", "32767", 32767, "", 1, ""},
        {"lowest", "-32768", -32768, "", 1, ""},
        {"above the range", "32768;", 32767, ";", 1, ""},
        {"below the range", "-32769;", -32768, ";", 1, ""},
        {"40 digits", digits40 + ";", 32767, ";", 1, ""},
        {"minus and 40 digits", "-" + digits40 + ";", -32768, ";", 1, ""},
    });
}

// The octave comes from the note's own word, else from the next integer, even one on a later line,
// else from the default. In CB4 the capital B is no accidental, so B4 is dropped with its octave
// and the default 2 gives 48; with a 5 after it the note is 84.
TEST(LexNote, NumbersNotesAndUpdatesTheDefaultOctave)
{
    // oct_in is the default octave passed in, oct_out what the lexer leaves in that variable; a
    // rejected or out-of-range note can change it too.
    struct note_case {
        const char* name;
        std::string input;
        int oct_in;
        int value;
        int oct_out;
        std::string rest;
        int lineno;
        std::string out;
    };
    const note_case cases[] = {
        {"C3", "C3;", 0, 60, 3, ";", 1, ""},
        {"C4", "C4;", 0, 72, 4, ";", 1, ""},
        {"lower-case letter", "c4;", 0, 72, 4, ";", 1, ""},
        {"sharp", "C#4", 0, 73, 4, "", 1, ""},
        {"flat", "Cb4", 0, 71, 4, "", 1, ""},
        {"B#3 is C4", "B#3", 0, 72, 3, "", 1, ""},
        {"lowest key A-1", "A-1", 0, 21, -1, "", 1, ""},
        {"C-2 is 0", "C-2", 0, 0, -2, "", 1, ""},
        {"C7 is the highest key", "C7", 0, 108, 7, "", 1, ""},
        {"G8 is 127", "G8", 0, 127, 8, "", 1, ""},
        {"text after the octave ignored", "C4x;", 0, 72, 4, ";", 1,
         "warning: line 1: ignored \"x\" in \"C4x\".\n"},
        {"capital B is no flat", "CB4;", 2, 48, 2, ";", 1,
         "warning: line 1: ignored \"B4\" in \"CB4\".\n"},
        {"capital B, octave from next integer", "CB4 5;", 2, 84, 5, ";", 1,
         "warning: line 1: ignored \"B4\" in \"CB4\".\n"},
        {"unknown accidental", "Cx4;", 3, 60, 3, ";", 1,
         "warning: line 1: ignored \"x4\" in \"Cx4\".\n"},
        {"octave after white space", "C 4;", 0, 72, 4, ";", 1, ""},
        {"octave on a later line", "C\n\n// 9\n  4;", 0, 72, 4, ";", 4, ""},
        {"sharp without octave", "F# ;", 5, 90, 5, ";", 1, ""},
        {"default octave", "E;", 5, 88, 5, ";", 1, ""},
        {"octave from the next field", "C 12", 0, 168, 12, "", 1,
         "error: line 1: value out of range (0 to 127).\n"},
        {"G#8 out of range", "G#8;", 0, 128, 8, ";", 1,
         "error: line 1: value out of range (0 to 127).\n"},
        {"below C-2", "B-3", 0, -1, -3, "", 1,
         "error: line 1: value out of range (0 to 127).\n"},
        {"H4 sets the octave, then is rejected", "H4 x; y", 0, int_err, 4, " y", 1,
         "error: line 1: \"H\" is not a valid key.\n"},
        {"bad letter skips to a later line", "x\n2 a;b", 3, int_err, 2, "b", 2,
         "error: line 2: \"X\" is not a valid key.\n"},
        {"empty word", "; y", 3, int_err, 3, " y", 1,
         "error: line 1: \"\\x00\" is not a valid key.\n"},
        {"huge octave in the word", "C" + digits40, 0, 12 * 32767 + 24, 32767, "", 1,
         "error: line 1: value out of range (0 to 127).\n"},
        {"huge negative octave after the word", "D -" + digits40 + ";", 0,
         12 * -32768 + 26, -32768, ";", 1,
         "error: line 1: value out of range (0 to 127).\n"},
    };
    for (const note_case& c : cases) {
        SCOPED_TRACE(c.name);
        memory_reader k(c.input);
        stdout_capture cap;
        int oct = c.oct_in;
        EXPECT_EQ(k.in.lex_note(oct), c.value);
        EXPECT_EQ(oct, c.oct_out);
        EXPECT_EQ(k.rest(), c.rest);
        EXPECT_EQ(k.in.line_number(), c.lineno);
        EXPECT_EQ(cap.text(), c.out);
    }
}

TEST(LexNote, AnExplicitOctaveSticksForLaterNotes)
{
    // Only D5 and Gb 2 name an octave. E takes the 5 left by D5, 84 + 4 = 88, and A the 2 left by
    // Gb, 48 + 9 = 57, which works because the same variable is passed each time.
    memory_reader k("D5 E Gb 2 A;");
    int oct = 0;
    EXPECT_EQ(k.in.lex_note(oct), 86);
    EXPECT_EQ(k.in.lex_note(oct), 88);
    EXPECT_EQ(k.in.lex_note(oct), 54);
    EXPECT_EQ(k.in.lex_note(oct), 57);
    EXPECT_EQ(oct, 2);
}

TEST(LexOutchan, TakesOneCapitalAToH)
{
    // One character is taken, whatever follows it. A character that names no channel is reported
    // and stays unread, but the white space and line ends before it are gone.
    check_lexer(&kit_reader::lex_outchan, {
        {"A", "A;", "letter 0", ";", 1, ""},
        {"B", "  B", "letter 1", "", 1, ""},
        {"H", "H", "letter 7", "", 1, ""},
        {"only the letter of Ax", "Ax;", "letter 0", "x;", 1, ""},
        {"lower case", "b;", "none", "b;", 1,
         "error: line 1: \"b\" is not a valid output channel.\n"},
        {"I is past H", "\nI2", "none", "I2", 2,
         "error: line 2: \"I\" is not a valid output channel.\n"},
        {"digit", "3", "none", "3", 1,
         "error: line 1: \"3\" is not a valid output channel.\n"},
    });
}

// A bogus number still gives a channel: I7 and I9999 (no number) are looked up and not
// found, and I0 down read as the channel numbers 115 + n stand for.
TEST(LexIndiOut, ReadsIAndANumberAndReturnsItEvenWhenBogus)
{
    const std::string bogus = "error: line 1: bogus individual output.\n";
    check_lexer(&kit_reader::lex_indi_out, {
        {"I1", "I1;", "I1", ";", 1, ""},
        {"I2", "I2", "I2", "", 1, ""},
        {"lower case", "i2;", "I2", ";", 1, ""},
        {"number after white space", "I 2;", "I2", ";", 1, ""},
        {"number on the next line", "I\n6;", "I6", ";", 2, ""},
        {"text after the number", "I2x;", "I2", ";", 1, "warning: line 1: ignored \"x\" in \"I2x\".\n"},
        {"I0", "I0;", "letter 15", ";", 1, bogus},
        {"I-10", "I-10;", "letter 5", ";", 1, bogus},
        {"I-16", "I-16;", "+99", ";", 1, bogus},
        {"I7", "I7;", "I7", ";", 1, bogus},
        {"I before a semicolon", "I;", "I9999", ";", 1, bogus},
        {"I and a word", "I x", "I9999", "x", 1, bogus},
        {"I9884, whose sum with 115 is 9999, is no \"no value\"", "I9884;", "I9884", ";", 1, bogus},
        {"huge number", "I" + digits40, "I32767", "", 1, bogus},
        {"no I", "B;", "none", "B;", 1, ""},
        {"digit", "2", "none", "2", 1, ""},
    });
}

TEST(LexSingle, ReadsABankLetterAndANumber)
{
    const std::string range = "error: line 1: value out of range (1 to 16).\n";
    // The value is 16 for each bank before the letter's, plus the number: C 3 is 32 + 3 = 35. The
    // range check is on the number, not the sum, as A17 and B0 give 17 and 16, which B1 and A16
    // give validly. A missing number adds int_err: bare D is 48 + 9999 = 10047, but bare A is 9999
    // itself, and only the message tells it from kick.
    check_lexer(&kit_reader::lex_single, {
        {"A1", "A1;", 1, ";", 1, ""},
        {"lower-case bank", "a5;", 5, ";", 1, ""},
        {"A16", "A16", 16, "", 1, ""},
        {"B1", "B1", 17, "", 1, ""},
        {"number after white space", "C 3;", 35, ";", 1, ""},
        {"D16", "D16;", 64, ";", 1, ""},
        {"A17 out of range", "A17;", 17, ";", 1, range},
        {"B0 out of range", "B0;", 16, ";", 1, range},
        {"Bass has no number", "Bass;", 10015, ";", 1, range},
        {"bare A reads as no value", "A;", int_err, ";", 1, range},
        {"bare D", "D ;", 10047, ";", 1, range},
        {"huge number", "D" + digits40, 48 + 32767, "", 1, range},
        {"kick is consumed", "kick;", int_err, ";", 1, ""},
        {"E is no bank", "E5 x", int_err, " x", 1, ""},
    });
}

TEST(LexWord, ReadsUpToANonWordCharacter)
{
    const std::string long40 = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN";
    struct word_case {
        const char* name;
        std::string input;
        std::string word;
        std::string rest;
    };
    // White space, a semicolon and either brace end a word and stay unread. Past 32 characters the
    // rest of the word is still consumed, or its tail would be read as a second word. The high
    // bytes are negative where char is signed and must still count as word characters.
    const word_case cases[] = {
        {"equals sign is a word character", "volume=100;", "volume=100", ";"},
        {"white space ends the word", "volume =100;", "volume", " =100;"},
        {"punctuation and high bytes", "a.b,c:#+-/\"\xe9\xff x", "a.b,c:#+-/\"\xe9\xff", " x"},
        {"ends at semicolon", "keys;x", "keys", ";x"},
        {"ends at brace", "key{x}", "key", "{x}"},
        {"ends at closing brace", "key}", "key", "}"},
        {"empty at semicolon", " ;a", "", ";a"},
        {"empty at brace", "{a", "", "{a"},
        {"empty at closing brace", "}", "", "}"},
        {"32 characters kept", long40.substr(0, 32), long40.substr(0, 32), ""},
        {"40 characters cut to 32", long40 + " x", long40.substr(0, 32), " x"},
    };
    for (const word_case& c : cases) {
        SCOPED_TRACE(c.name);
        memory_reader k(c.input);
        EXPECT_EQ(k.word(), c.word);
        EXPECT_EQ(k.rest(), c.rest);
    }
}

TEST(LexText, ConsumesTheLiteralOrOnlyWhiteSpace)
{
    struct text_case {
        const char* name;
        std::string input;
        const char* text;
        bool found;
        std::string rest;
    };
    // A failed match consumes nothing but leading white space, even when part of the literal fits:
    // key stays whole when keys: is wanted. So a caller can test for one literal after another at
    // the same place.
    const text_case cases[] = {
        {"literal", "  keys:\n", "keys:", 1, "\n"},
        {"no word boundary needed", "keys:abc", "keys:", 1, "abc"},
        {"literal on a later line", "\n// x\n = 3", "=", 1, " 3"},
        {"prefix of the literal", "key", "keys:", 0, "key"},
        {"other text", "  x;", ";", 0, "x;"},
        {"case matters", "KEYS:", "keys:", 0, "KEYS:"},
    };
    for (const text_case& c : cases) {
        SCOPED_TRACE(c.name);
        memory_reader k(c.input);
        EXPECT_EQ(k.in.lex_text(c.text), c.found);
        EXPECT_EQ(k.rest(), c.rest);
    }
}

TEST(LexString, ReadsAQuotedStringOrReportsTheMissingQuote)
{
    const std::string s127(127, 's');
    struct string_case {
        const char* name;
        std::string input;
        lex_string_result result;
        std::string value;  // checked when a string was read
        std::string rest;
        int lineno;
        std::string out;
    };
    const string_case cases[] = {
        {"plain", " \"Kick 1\";", string_read, "Kick 1", ";", 1, ""},
        {"empty", "\"\";", string_read, "", ";", 1, ""},
        {"on a later line", "\n\n  \"x y\" z", string_read, "x y", " z", 3, ""},
        {"comment inside is text", "\"a//b\";", string_read, "a//b", ";", 1, ""},
        {"comment after the string", "\"a//b\" // \"c\"\n", string_read, "a//b", " ", 1, ""},
        {"semicolon inside", "\"a;b\";", string_read, "a;b", ";", 1, ""},
        {"no opening quote", "  abc\"x\";", no_string, "", "abc\"x\";", 1, ""},
        {"missing closing quote", "\"abc\n;x", string_unended, "", "x", 2,
         "error: line 1: missing closing quote.\n"},
        {"semicolon of the open string is text", "\"abc;\nx = 1; y", string_unended, "", " y", 2,
         "error: line 1: missing closing quote.\n"},
        {"127 characters", "\"" + s127 + "\";", string_read, s127, ";", 1, ""},
        {"too long: 127 kept", "\"" + s127 + "xyz\";", string_read, s127, ";", 1,
         "error: line 1: string too long.\n"},
        {"far too long", "\"" + std::string(3000, 'q') + "\" x", string_read,
         std::string(127, 'q'), " x", 1, "error: line 1: string too long.\n"},
    };
    for (const string_case& c : cases) {
        SCOPED_TRACE(c.name);
        memory_reader k(c.input);
        stdout_capture cap;
        char* dest = k.string;
        EXPECT_EQ(k.in.lex_string(dest), c.result);
        if (c.result == string_read) {
            EXPECT_EQ(std::string(dest), c.value);
        }
        EXPECT_EQ(k.rest(), c.rest);
        EXPECT_EQ(k.in.line_number(), c.lineno);
        EXPECT_EQ(cap.text(), c.out);
    }
}

TEST(Skipline, MovesJustPastTheNextSemicolon)
{
    struct skip_case {
        const char* name;
        std::string input;
        std::string rest;
        int lineno;
    };
    const skip_case cases[] = {
        {"same line", "a b; c", " c", 1},
        {"later line", "a\n\nb; c", " c", 3},
        {"quotes not honoured", "\"a;b\" c;", "b\" c;", 1},
        {"semicolon in a comment does not count", "a // ;\n b;c", "c", 2},
    };
    for (const skip_case& c : cases) {
        SCOPED_TRACE(c.name);
        memory_reader k(c.input);
        k.in.skipline();
        EXPECT_EQ(k.rest(), c.rest);
        EXPECT_EQ(k.in.line_number(), c.lineno);
    }
}

// A physical line of any length is one line: nothing is split at a buffer size.
TEST(LongLines, AreOneLineEach)
{
    // With 1020 characters in front, a five-digit number fills columns 1021 to 1025 and straddles
    // 1024.
    const std::string pad(1020, ' ');
    struct long_case {
        const char* name;
        std::string input;
        int value;
        std::string rest;
        int lineno;
    };
    // If the long comment were split, its tail would be read as code and give 3 instead of 4. The
    // 65534 spaces leave two digits of 12345 within the first 65536 bytes and three after them, so
    // the reader has to join the two parts.
    const long_case cases[] = {
        {"5000-character comment line", "// " + std::string(5000, 'c') + "\n7;", 7, ";", 2},
        {"comment whose tail looks like code",
         "//" + std::string(1100, ' ') + "3;\n  4;", 4, ";", 2},
        {"number across the old cut", pad + "12345;", 12345, ";", 1},
        {"1023 characters with line feed", std::string(1021, ' ') + "7\n", 7, "\n", 1},
        {"1024 characters with line feed", std::string(1022, ' ') + "7\n", 7, "\n", 1},
        {"number across a block of the file", std::string(65534, ' ') + "12345;", 12345, ";", 1},
        {"long blank lines count once each", "\n" + std::string(3000, ' ') + "\n\t" + pad + "9",
         9, "", 3},
    };
    for (const long_case& c : cases) {
        SCOPED_TRACE(c.name);
        memory_reader k(c.input);
        EXPECT_EQ(k.in.lex_int(), c.value);
        EXPECT_EQ(k.rest(), c.rest);
        EXPECT_EQ(k.in.line_number(), c.lineno);
    }

    // The word spans columns 1021 to 1060: 32 characters are kept, but all 40 are consumed.
    memory_reader word(pad + std::string(40, 'w') + "\n");
    EXPECT_EQ(word.word(), std::string(32, 'w'));
    EXPECT_EQ(word.rest(), "\n");

    memory_reader str(std::string(2000, ' ') + "\"" + std::string(100, 'n') + "\";");
    EXPECT_EQ(str.in.lex_string(str.string), string_read);
    EXPECT_EQ(std::string(str.string), std::string(100, 'n'));
    EXPECT_EQ(str.rest(), ";");
}

// Where the body permits it, the end of the file is no error; the read that met it counts.
TEST(EndOfFile, PermittedEndSetsEofpAndCountsTheRead)
{
    memory_reader k("5;\n");
    EXPECT_EQ(k.in.lex_int(), 5);
    EXPECT_TRUE(k.in.lex_text(";"));
    k.in.eof_is_ok();
    EXPECT_FALSE(k.in.lex_text("{"));
    // Closing the permission also tells whether the end was met. The file has one line, and the
    // failed read of a second makes the count 2.
    EXPECT_NE(k.in.eof_isnot_ok(), 0);
    EXPECT_EQ(k.in.line_number(), 2);
    EXPECT_EQ(err_count, 0);
}

TEST(EndOfFileDeathTest, IsFatalWhereATokenIsExpected)
{
    struct eof_case {
        const char* name;
        std::string input;
        std::string out;
    };
    const eof_case cases[] = {
        {"empty file", "", "fatal: line 0: unexpected end-of-file.\n"},
        {"only blank and comment lines", "\n  \n// x\n\t\n",
         "fatal: line 4: unexpected end-of-file.\n"},
        {"last line without line feed", "  ", "fatal: line 1: unexpected end-of-file.\n"},
    };
    for (const eof_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fatal error exits the process, so the statement runs in a child whose standard error
        // is matched. Messages go to standard output, which therefore has to be redirected first.
        EXPECT_EXIT(
            {
                stdout_to_stderr();
                memory_reader k(c.input);
                k.in.lex_int();
            },
            ::testing::ExitedWithCode(1), whole(c.out));
    }
}

TEST(EndOfFileDeathTest, IsFatalWhileSkippingToASemicolon)
{
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            memory_reader k("a b\nc\n");
            k.in.skipline();
        },
        ::testing::ExitedWithCode(1), whole("fatal: line 2: unexpected end-of-file.\n"));
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            memory_reader k("\"open; x\n");
            k.in.lex_string(k.string);
        },
        ::testing::ExitedWithCode(1),
        whole("error: line 1: missing closing quote.\nfatal: line 1: unexpected end-of-file.\n"));
}
