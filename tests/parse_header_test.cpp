// The kit header end to end: statements, bounds, overrides and read_kit's final checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture.h"
#include "dump.h"
#include "harness.h"
#include "kit_run.h"

namespace {

// The text a run with no converted keys in its body prints once the body is read. It follows the
// messages of the header and comes before the errors of the final checks; a run that ends fatally
// never gets to it.
const std::string summary = assigned(0);

// Beside the kit: output patches 1 and 16.
const text_map outpatches = {{"output16.dat", std_outpatch}};

// One run carries a full header from the command line to the dump, so a fault in how flags, side
// files and statements work together shows here even when the table tests below pass.
TEST(Header, TracedHeaderWithEmptyBodyGivesTheWholeDump)
{
    run_spec spec;
    spec.args = {"-n", "5", "kit", "disco"};
    spec.files = {{"disco.kit",
                   "// Disco kit for output patch 3\n"
                   "name = \"Disco 666\";\n"
                   "MIDI-channel = 10;\n"
                   "patchnum = 16;\n"
                   "volume = 90;      // a little quieter\n"
                   "use-card = 0;\n"
                   "output = 3;\n"
                   "singles = \"drums\";\n"
                   "keys:\n"},
                  {"output03.dat", std_outpatch},
                  {"drums.dat", "Kick\n"}};
    spec.output = "disco.bin";
    // Starts from the bare defaults and not from std_fields, because this kit doesn't use
    // std_header. The card field is left alone: use-card = 0 must give the default.
    dump_fields f;
    f.channel = 10;
    f.patch = 16;
    f.name = "Disco 666";
    f.volume = 90;
    // Output patches count from 1 in the kit and from 0 in the dump, so output = 3 is read from
    // output03.dat and stored as 2.
    f.outpatch = 2;
    // The one-line singles file proves drums.dat was read; every other file was found.
    expect_converted(run_zeb(spec), f,
                     "warning: line 4: patchnum = 16 overrides -n 5.\n"
                     "warning: expected 64 lines in singles file; found 1.\n" + summary);
}

// Statements that convert, and the dump fields they set (the rest are std_header's).
TEST(Header, StatementsSetTheirDumpFields)
{
    struct row {
        const char* header;
        dump_fields fields;
    };
    // Each call changes a fresh copy of the standard fields, so a row names only what its
    // statement alters and no row affects another.
    auto with = [](auto change) {
        dump_fields f = std_fields();
        change(f);
        return f;
    };
    // Where a setting is given twice, the last value must win: patchnum = 1 and then 16 gives 16.
    // An empty change means the dump must equal the standard one, either because the value is
    // already the standard one (volume = 100) or because, as with transpose and transfine, the
    // bounds are accepted but an empty body has nothing to apply them to.
    const row rows[] = {
        {"MIDI-channel = 16;", with([](dump_fields& f) { f.channel = 16; })},
        {"patchnum = 1; patchnum = 16;", with([](dump_fields& f) { f.patch = 16; })},
        {"use-card = 0;", with([](dump_fields&) {})},
        {"use-card = 1;", with([](dump_fields& f) { f.card = true; })},
        {"volume = 0;", with([](dump_fields& f) { f.volume = 0; })},
        {"volume = 100;", with([](dump_fields&) {})},
        {"transpose = -115; transpose = 115; transfine = -100; transfine = 100;",
         with([](dump_fields&) {})},
        {"name = \"0123456789\";", with([](dump_fields& f) { f.name = "0123456789"; })},
        {"name = \"first\"; name = \"second\";", with([](dump_fields& f) { f.name = "second"; })},
        {"output = 16;", with([](dump_fields& f) { f.outpatch = 15; })},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.header);
        const std::string kit = std_header;
        // The braces give no flags, then the files beside the kit. Without output16.dat among them
        // the output = 16 row could not convert.
        expect_converted(run_kit(kit + c.header + "\nkeys:\n", {{}, outpatches}), c.fields);
    }
}

// A range error does not stop the run: the reader goes on to "keys:" and the summary is still
// printed. No "kit needs" error may follow it, since none of these values leaves a required
// setting missing.
TEST(Header, ValuesOutOfBoundsAreRangeErrors)
{
    struct row {
        const char* statement;
        const char* bounds;
    };
    // The values lie one step outside the bounds, where a wrong comparison would show. The lower
    // side of output is missing here because output = 0 brings a second error and has its own
    // test.
    const row rows[] = {
        {"MIDI-channel = 0;", "1 to 16"},   {"MIDI-channel = 17;", "1 to 16"},
        {"patchnum = 0;", "1 to 16"},       {"patchnum = 17;", "1 to 16"},
        {"use-card = -1;", "0 to 1"},       {"use-card = 2;", "0 to 1"},
        {"volume = -1;", "0 to 100"},       {"volume = 101;", "0 to 100"},
        {"output = 17;", "1 to 16"},        {"transpose = -116;", "-115 to 115"},
        {"transpose = 116;", "-115 to 115"}, {"transfine = -101;", "-100 to 100"},
        {"transfine = 101;", "-100 to 100"},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.statement);
        const std::string kit = std_header;
        expect_failed(run_kit(kit + c.statement + "\nkeys:\n"),
                       "error: line 2: value out of range (" + std::string(c.bounds) + ").\n" +
                           summary);
    }
}

// The index of output 0 is stored as 255, which is also "no output patch".
TEST(Header, OutputZeroIsARangeErrorAndLeavesNoOutputPatch)
{
    // The header already gives a valid output patch before this statement, so the last error shows
    // that the 0 replaced it. The range error comes while parsing, the missing patch only after
    // the summary.
    expect_failed(run_kit(std_header + std::string("output = 0;\nkeys:\n")),
                   "error: line 2: value out of range (1 to 16).\n" + summary +
                       "error: kit needs an output patch.\n");
}

// These names belong to the records after "keys:". The left-hand side alone is refused, with one
// message a statement, even for channel = A, whose value is a letter and not a number.
TEST(Header, BodyIdentifiersAreRejectedAndChangeNothing)
{
    const char* rows[] = {"key = 60;",  "single = 1;", "pitch = 60;",
                          "tune = 0;",  "level = 5;",  "channel = A;"};
    for (const char* statement : rows) {
        SCOPED_TRACE(statement);
        const std::string kit = std_header;
        expect_failed(run_kit(kit + statement + "\nkeys:\n"),
                       "error: line 2: unexpected name on left-hand side.\n" + summary);
    }
}

// The type guard cannot be reached from a kit file; a string for "volume" shows it.
TEST(Header, TypeGuardRejectsAValueOfTheWrongKind)
{
    kit_parts p("");
    value_t rhs;
    rhs.type = string_ty;
    // An empty string is enough, since the guard goes by the type; setting it keeps the value from
    // being read uninitialised.
    rhs.dat.stringd[0] = '\0';
    // Must be in place before hdr_exec is called, or its message would go to the real output and
    // the text compared below would be empty.
    stdout_capture out;
    message_cap names_cut{flood_limit};
    hdr_exec(p.r.in, p.header, p.sides, volume_id, rhs, nullptr, names_cut);
    EXPECT_EQ(out.text(), "error: line 0: type mismatch.\n");
    // Nothing has set the volume in this header, so 100 is its starting value and shows that the
    // refused string was not stored.
    EXPECT_EQ(p.header.volume, 100);
}

// Header statements are read after the command line and the environment, so they
// win; a value that differs from a flag's is told, on the statement's line.
TEST(Header, StatementsOverrideFlagsAndEnvironment)
{
    struct row {
        const char* what;
        std::vector<std::string> flags;
        std::map<std::string, std::string> env;
        const char* header;
        int channel, patch;
        bool card;
        std::string warnings;
    };
    const row rows[] = {
        {"header over -c -n -x", {"-c", "5", "-n", "5", "-x"}, {},
         "MIDI-channel = 10; patchnum = 16; use-card = 0;", 10, 16, false,
         "warning: line 2: MIDI-channel = 10 overrides -c 5.\n"
         "warning: line 2: patchnum = 16 overrides -n 5.\n"
         "warning: line 2: use-card = 0 overrides -x.\n"},
        {"the same values as the flags", {"-c10", "-n16", "-x"}, {},
         "MIDI-channel = 10;\npatchnum = 16;\nuse-card = 1;", 10, 16, true, ""},
        {"a statement over several lines", {"-c1", "-n2"}, {}, "patchnum\n=\n3\n;", 1, 3, false,
         "warning: line 5: patchnum = 3 overrides -n 2.\n"},
        {"the later of two flags", {"-c3", "-c4", "-n2"}, {}, "MIDI-channel = 3;", 3, 2, false,
         "warning: line 2: MIDI-channel = 3 overrides -c 4.\n"},
        {"header over zeb_channel", {"-n", "2"}, {{"zeb_channel", "3"}}, "MIDI-channel = 12;", 12, 2,
         false, ""},
        {"-c over zeb_channel", {"-c7", "-n2"}, {{"zeb_channel", "3"}}, "", 7, 2, false, ""},
        {"zeb_channel alone", {"-n2"}, {{"zeb_channel", "3"}}, "", 3, 2, false, ""},
        {"-x alone", {"-x", "-c1", "-n3"}, {}, "", 1, 3, true, ""},
        {"use-card = 1 over no flag", {"-c1", "-n3"}, {}, "use-card = 1;", 1, 3, true, ""},
        {"use-card = 0 without -x", {"-c1", "-n3"}, {}, "use-card = 0;", 1, 3, false, ""},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.what);
        dump_fields f;
        f.name = "k";
        f.channel = c.channel;
        f.patch = c.patch;
        f.card = c.card;
        expect_converted(run_kit(std::string("name = \"k\"; output = 1;\n") + c.header + "\nkeys:\n",
                                 {c.flags, {}, c.env}),
                         f, c.warnings + assigned(0));
    }
}

// A value out of range is an error and overrides no flag.
TEST(Header, AValueOutOfRangeIsNoOverride)
{
    // The flags keep their values: there is no override warning, and no error for a missing
    // channel or patch number after the summary.
    expect_failed(run_kit("name = \"k\"; output = 1;\nMIDI-channel = 17; patchnum = 0;\nkeys:\n", {{"-c5", "-n5"}}),
                  "error: line 2: value out of range (1 to 16).\nerror: line 2: value out of range (1 to 16).\n" +
                      assigned(0));
}

// How the header ends: "keys:" exactly, or fatally at the end of the file.
TEST(Header, EndsAtKeysOrFatallyAtEndOfFile)
{
    struct row {
        const char* what;
        const char* tail;  // after a complete first line
        const char* out;
    };
    const row rows[] = {
        // Recovery skips past the next ";": the bad volume is never read.
        {"Keys:", "Keys:\nvolume = 101;\nkeys:\n", "error: line 2: unknown identifier.\n"},
        {"keys :", "keys :\nvolume = 101;\nkeys:\n", "error: line 2: unknown identifier.\n"},
        {"keys: with the body on its line", "keys:", ""},
        {"missing semicolon swallows keys:", "volume = 90\nkeys:\n",
         "error: line 3: missing semicolon.\nfatal: line 3: unexpected end-of-file.\n"},
        {"no keys:", "volume = 90;\n", "fatal: line 2: unexpected end-of-file.\n"},
        {"end of file inside a statement", "volume =\n", "fatal: line 2: unexpected end-of-file.\n"},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.what);
        run_result r = run_kit(std_header + std::string(c.tail));
        std::string out = c.out;
        // The expected text itself tells how the run ends: empty means it converts, "fatal: "
        // means it stops at once without a summary, and anything else means it fails after reading
        // to the end, summary included.
        bool fatal = out.find("fatal: ") != std::string::npos;
        if (out.empty()) {
            expect_converted(r, std_fields());
        } else {
            expect_failed(r, fatal ? out : out + summary);
        }
    }
}

// No line was ever read, so the message counts from 0. It is the ordinary fatal end of a header
// without "keys:", with no summary and none of the final checks.
TEST(Header, EmptyKitFileEndsAtLineZero)
{
    expect_failed(run_kit(""), "fatal: line 0: unexpected end-of-file.\n");
}

TEST(Header, NameWithNonAsciiByteIsRefusedAndLeftUnchanged)
{
    // The two bytes beyond ASCII bring one message, not two. No earlier name was given, so the
    // refused one leaves the kit without a name and the final check reports that too.
    expect_failed(run_kit("MIDI-channel = 1; patchnum = 1; output = 1;\n"
                           "name = \"Caf\xc3\xa9\";\nkeys:\n"),
                   "error: line 2: kit name must be ASCII.\n" + summary +
                       "error: kit needs a name.\n");
    // A refused name keeps the one before it.
    expect_failed(run_kit("MIDI-channel = 1; patchnum = 1; output = 1; name = \"ok\";\n"
                           "name = \"\x80\";\nvolume = 101;\nkeys:\n"),
                   "error: line 2: kit name must be ASCII.\n"
                   "error: line 3: value out of range (0 to 100).\n" + summary);
}

// read_kit's checks after the body, always in this order.
TEST(Header, FinalChecksReportWhatIsMissingInOrder)
{
    struct row {
        const char* header;
        std::vector<std::string> flags;
        std::map<std::string, std::string> env;
        const char* errors;
    };
    // An empty name counts as no name, so the first two rows expect the same errors. Channel and
    // patch number may also come from flags or zeb_channel, which the last two rows use to leave a
    // single error.
    const row rows[] = {
        {"", {}, {},
         "error: kit needs a name.\nerror: kit needs an output patch.\n"
         "error: kit needs a MIDI channel.\nerror: kit needs a patch number.\n"},
        {"name = \"\";", {}, {},
         "error: kit needs a name.\nerror: kit needs an output patch.\n"
         "error: kit needs a MIDI channel.\nerror: kit needs a patch number.\n"},
        {"name = \"k\";", {}, {},
         "error: kit needs an output patch.\nerror: kit needs a MIDI channel.\n"
         "error: kit needs a patch number.\n"},
        {"name = \"k\"; output = 1;", {}, {},
         "error: kit needs a MIDI channel.\nerror: kit needs a patch number.\n"},
        {"name = \"k\"; output = 1; MIDI-channel = 2;", {}, {}, "error: kit needs a patch number.\n"},
        {"name = \"k\"; output = 1; patchnum = 2;", {}, {}, "error: kit needs a MIDI channel.\n"},
        {"output = 1;", {"-c", "4", "-n", "4"}, {}, "error: kit needs a name.\n"},
        {"name = \"k\";", {"-n", "4"}, {{"zeb_channel", "4"}}, "error: kit needs an output patch.\n"},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.header);
        // The checks run after the body, so the summary comes first. They don't stop at the first
        // thing missing: one run tells of all of them.
        expect_failed(run_kit(std::string(c.header) + "\nkeys:\n", {c.flags, {}, c.env}),
                       summary + c.errors);
    }
}

}  // namespace
