// Assignment statements read one after another from a small kit-file text: each row
// lists what every parse_assignment call gave, the messages, and where reading stopped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture.h"
#include "read/assign.h"

namespace {

// Runs kit-file text through parse_assignment and compares three results: what the calls gave,
// what was printed, and the line number the reader ended on. Rows go through check_statements,
// which makes as many calls as a row lists statements and turns their results into strings with
// describe. One reader and one set of octaves serve a whole row, so a statement can depend on
// those before it, while the next row starts fresh. Running out of input ends the process, so
// those cases run as death tests with their own table.
const std::string digits40 = "1234567890123456789012345678901234567890";

// "level = 5" or "name = "Kick"" for a statement read whole; "fail level" after an
// error ("fail ?" when no identifier was recognised).
std::string describe(bool read, identif_t lhs, const value_t& rhs)
{
    // err_id has to be caught before the lookup, as it is no index into fields.
    std::string id = lhs == err_id ? "?" : fields[lhs].name;
    // After a failure the value says nothing, so rhs is left alone and the identifier alone is
    // reported.
    if (!read)
        return "fail " + id;
    if (rhs.type == string_ty)
        return id + " = \"" + rhs.dat.stringd + "\"";
    // Notes arrive here too: parse_assignment hands them over as plain integers, so "key = C"
    // reads as "key = 24".
    if (rhs.type == int_ty)
        return id + " = " + std::to_string(rhs.dat.intd);
    // Letters are numbered from 0, so number 1 gives 'A' + 1 = B. The cast back to char is needed
    // because the sum is an int, which cannot be appended to a string.
    if (rhs.type == outchan_ty && rhs.dat.chan.kind == chan_letter)
        return id + " = letter " + char('A' + rhs.dat.chan.number);
    if (rhs.type == outchan_ty && rhs.dat.chan.kind != chan_none)
        return id + " = destination " + destination_text(rhs.dat.chan);
    // Whatever is left, chan_none included, shows its type number, so an unexpected kind appears
    // in the failed comparison.
    return id + " = type " + std::to_string(rhs.type);
}

struct statement_case {
    const char* name;
    std::string input;
    std::vector<std::string> statements;  // one per parse_assignment call
    // All messages of the row's calls in order; empty means that nothing may be printed.
    std::string out;
    // Where the reader stands after the last listed call, which need not be the last line of the
    // input.
    int lineno;
};

void check_statements(const std::vector<statement_case>& cases)
{
    for (const statement_case& c : cases) {
        SCOPED_TRACE(c.name);
        memory_reader k(c.input);
        stdout_capture cap;
        std::vector<std::string> got;
        // Lives outside the loop because an octave carries over between statements: "key = D5; key
        // = E;" must give 86 and then 88.
        note_octaves octaves;
        for (size_t i = 0; i < c.statements.size(); i++) {
            // Identifier and value are set to their error forms before the call, so nothing left
            // from the previous statement can pass for a result.
            identif_t lhs = err_id;
            value_t rhs;
            rhs.type = err_ty;
            bool read = parse_assignment(k.in, octaves, lhs, rhs);
            got.push_back(describe(read, lhs, rhs));
        }
        // The number of calls equals the number of expected strings, so a statement too many in
        // the input shows up only through the messages or the line number.
        EXPECT_EQ(got, c.statements);
        EXPECT_EQ(cap.text(), c.out);
        EXPECT_EQ(k.in.line_number(), c.lineno);
    }
}

}  // namespace

TEST(Assignment, ReadsEachIdentifierWithTheKindsItAccepts)
{
    // Note numbers rise by 12 an octave, with C0 at 24, so D5 is 24 + 5 * 12 + 2 = 86. Keys start
    // in octave 0 and pitches in octave 3, and the two are remembered apart: after D5 the key E is
    // 88, but the pitch E is still 64. Banks hold 16 singles, so c3 is 2 * 16 + 3 = 35. An "=" may
    // touch the value after it, as in "volume =100".
    check_statements({
        {"header settings",
         "MIDI-channel = 5; patchnum = 16; use-card = 0; output = 3;\n"
         "transpose = -12; transfine = +100; volume =100;\n"
         "name = \"Disco\"; singles = \"set.dat\";",
         {"MIDI-channel = 5", "patchnum = 16", "use-card = 0", "output = 3", "transpose = -12",
          "transfine = 100", "volume = 100", "name = \"Disco\"", "singles = \"set.dat\""},
         "", 3},
        {"statement after a 5000-character comment line",
         "// " + std::string(5000, 'c') + " volume = 1;\nvolume = 3;", {"volume = 3"}, "", 2},
        {"statement over lines with comments", "volume\n// = 1;\n=\n\n 7 // ;\n;", {"volume = 7"},
         "", 6},
        {"notes: default octave per identifier, sticky",
         "key = C; pitch = C; key = 60; key = D5; key = E; pitch = E; pitch = C 5; tune = -50;",
         {"key = 24", "pitch = 60", "key = 60", "key = 86", "key = 88", "pitch = 64",
          "pitch = 84", "tune = -50"},
         "", 1},
        {"singles", "single = 12; single = A12; single = c3; single = \"Kick 1\"; level = 0;",
         {"single = 12", "single = 12", "single = 35", "single = \"Kick 1\"", "level = 0"}, "", 1},
        {"channels",
         "channel = 3; channel = -3; channel = B; channel = I2; channel = i2; channel = I 2;",
         {"channel = 3", "channel = -3", "channel = letter B", "channel = destination I2",
          "channel = destination I2", "channel = destination I2"},
         "", 1},
        {"huge integer taken as the bound", "volume = " + digits40 + "; transpose = -" + digits40 + ";",
         {"volume = 32767", "transpose = -32768"}, "", 1},
    });
}

// The lexers report these and the statement still yields a value.
TEST(Assignment, ValuesThatCarryAnError)
{
    // Here parse_assignment returns true although an error was printed, so its result alone does
    // not tell whether the text was right. For "Bass" the missing number counts as 9999, which is
    // added to the 16 singles of bank A: 16 + 9999 = 10015. The long string is read up to its
    // closing quote though 127 characters are kept, so the volume after it is still found.
    check_statements({
        {"Bass is bank B without a number", "single = Bass;", {"single = 10015"},
         "error: line 1: value out of range (1 to 16).\n", 1},
        {"bogus individual outputs", "channel = I0; channel = I7;\nchannel = I;",
         {"channel = letter P", "channel = destination I7", "channel = destination I9999"},
         "error: line 1: bogus individual output.\n"
         "error: line 1: bogus individual output.\n"
         "error: line 2: bogus individual output.\n",
         2},
        {"string too long keeps 127 and the statement goes on",
         "name = \"" + std::string(200, 'n') + "\"; volume = 3;",
         {"name = \"" + std::string(127, 'n') + "\"", "volume = 3"},
         "error: line 1: string too long.\n", 1},
    });
}

// Most rows end in a correct "level = 1;", which shows that recovery stopped right after the first
// semicolon and took nothing more.
TEST(Assignment, StatementErrorsSkipPastTheNextSemicolon)
{
    check_statements({
        {"identifier case matters", "midi-channel = 5; level = 1;", {"fail ?", "level = 1"},
         "error: line 1: unknown identifier.\n", 1},
        {"equals glued to the identifier", "volume=100; level = 1;", {"fail ?", "level = 1"},
         "error: line 1: unknown identifier.\n", 1},
        {"equals glued on both sides", "volume= 100; level = 1;", {"fail ?", "level = 1"},
         "error: line 1: unknown identifier.\n", 1},
        {"no identifier", "; level = 1;", {"fail ?", "level = 1"},
         "error: line 1: unknown identifier.\n", 1},
        {"missing equals", "volume 100; level = 1;", {"fail volume", "level = 1"},
         "error: line 1: missing \"=\".\n", 1},
        {"missing equals seen on the next line", "volume\n100;\nlevel = 1;",
         {"fail volume", "level = 1"}, "error: line 2: missing \"=\".\n", 3},
        {"no value", "volume = ; level = 1;", {"fail volume", "level = 1"},
         "error: line 1: malformed value.\n", 1},
        {"9999 is no value", "volume = 9999; level = 1;", {"fail volume", "level = 1"},
         "error: line 1: malformed value.\n", 1},
        {"kinds an identifier does not accept",
         "tune = C4; level = B; volume = \"x\"; output = I2; name = 5; singles = abc; level = 1;",
         {"fail tune", "fail level", "fail volume", "fail output", "fail name", "fail singles",
          "level = 1"},
         "error: line 1: malformed value.\nerror: line 1: malformed value.\n"
         "error: line 1: malformed value.\nerror: line 1: malformed value.\n"
         "error: line 1: malformed value.\nerror: line 1: malformed value.\n",
         1},
        {"unquoted single name", "single = kick; level = 1;", {"fail single", "level = 1"},
         "error: line 1: malformed value.\n", 1},
        {"bare bank letter", "single = A; level = 1;", {"fail single", "level = 1"},
         "error: line 1: value out of range (1 to 16).\nerror: line 1: malformed value.\n", 1},
        {"lower-case channel letter", "channel = b; level = 1;", {"fail channel", "level = 1"},
         "error: line 1: \"b\" is not a valid output channel.\n"
         "error: line 1: malformed value.\n",
         1},
        {"text after the channel letter", "channel = Ax; level = 1;",
         {"fail channel", "level = 1"}, "error: line 1: missing semicolon.\n", 1},
        {"missing semicolon swallows the next statement", "volume = 5\nlevel = 1;\ntune = 2;",
         {"fail volume", "tune = 2"}, "error: line 2: missing semicolon.\n", 3},
        {"missing semicolon before keys: swallows it", "volume = 5\nkeys:\nlevel = 1;\ntune = 2;",
         {"fail volume", "tune = 2"}, "error: line 2: missing semicolon.\n", 4},
    });
}

// lex_string and lex_note skip past a ";" themselves, then the statement skips again.
TEST(Assignment, DoubleErrorsLoseTheFollowingStatement)
{
    check_statements({
        {"name without closing quote", "name = \"abc;\nvolume = 1;\nlevel = 2;\ntune = 3;",
         {"fail name", "tune = 3"},
         "error: line 1: missing closing quote.\nerror: line 2: malformed value.\n", 4},
        {"single without closing quote takes the next integer",
         "single = \"Snare;\nlevel = 1;\n12; tune = 3;", {"single = 12", "tune = 3"},
         "error: line 1: missing closing quote.\n", 3},
        {"single without closing quote takes the next bank word",
         "single = \"Snare;\nlevel = 1;\nB3; tune = 3;", {"single = 19", "tune = 3"},
         "error: line 1: missing closing quote.\n", 3},
        {"single without closing quote consumes the next word",
         "single = \"Snare;\nlevel = 1;\nvolume = 2; tune = 3;", {"fail single", "tune = 3"},
         "error: line 1: missing closing quote.\nerror: line 3: malformed value.\n", 3},
        {"bad key letter; its octave stays", "key = H4; level = 1; tune = 2; key = C;",
         {"fail key", "tune = 2", "key = 72"},
         "error: line 1: \"H\" is not a valid key.\nerror: line 1: malformed value.\n", 1},
        {"bad pitch letter takes the next integer as octave", "pitch = x\n5; level = 1; tune = 2; pitch = D;",
         {"fail pitch", "tune = 2", "pitch = 86"},
         "error: line 2: \"X\" is not a valid key.\nerror: line 2: malformed value.\n", 2},
    });
}

// The DeathTest suffix makes googletest run this suite ahead of the others.
TEST(AssignmentDeathTest, EndOfFileInsideAStatementIsFatal)
{
    struct eof_case {
        const char* name;
        std::string input;
        std::string out;
    };
    std::string twelve;
    for (int i = 0; i < 11; i++)
        twelve += "volume = 1;\n";
    twelve += "level\n";
    const eof_case cases[] = {
        {"empty file", "", "fatal: line 0: unexpected end-of-file.\n"},
        {"after a complete statement", "volume = 1;\n", "fatal: line 1: unexpected end-of-file.\n"},
        {"before the semicolon", "volume = 5", "fatal: line 1: unexpected end-of-file.\n"},
        {"before the value", "volume\n=\n", "fatal: line 2: unexpected end-of-file.\n"},
        {"twelfth line", twelve, "fatal: line 12: unexpected end-of-file.\n"},
        {"while skipping after an error", "volume 5\n",
         "error: line 1: missing \"=\".\nfatal: line 1: unexpected end-of-file.\n"},
    };
    for (const eof_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The block runs in a child process. Its loop has no exit of its own, so the child ends
        // only through the fatal error, with status 1. Standard output is redirected first because
        // googletest matches the pattern against standard error, and whole() anchors the pattern
        // so that an extra message fails the row.
        EXPECT_EXIT(
            {
                stdout_to_stderr();
                memory_reader k(c.input);
                identif_t lhs;
                value_t rhs;
                note_octaves octaves;
                for (;;)
                    parse_assignment(k.in, octaves, lhs, rhs);
            },
            ::testing::ExitedWithCode(1), whole(c.out));
    }
}
