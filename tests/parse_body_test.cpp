// The kit body: key records in both forms, sticky values, the free-key search,
// error recovery and the summary line. Most cases run the real binary; the few
// that look at what a failed record left behind read the body in-process.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>

#include "capture.h"
#include "diag/errors.h"
#include "dump.h"
#include "harness.h"
#include "kit_run.h"

namespace {

// The header fills line 1, so the body's first line is line 2 of the kit file.
const char* const body_header =
    "name = \"kit\"; MIDI-channel = 1; patchnum = 1; output = 1; singles = \"drums\"; keys:\n";

// Output channels A to H feed -7, -3, +0, +2, +7, I1, I2, I3: the stereo position +2
// sits on channel D, so a channel value 2 cannot be mistaken for the letter C.
const char* const body_outpatch = "-7\n-3\n0\n+2\n7\nI1\nI2\nI3\n";

// Beside every body's kit: that output patch and the singles "drums".
const kit_opts body_files = {{}, {{"output01.dat", body_outpatch}, {"drums.dat", std_singles()}}};

// Output channel indices, for readable rows.
enum { A, B, C, D, E, F, G, H };

dump_fields std_dump(const std::map<int, key_fields>& keys)
{
    dump_fields f;
    f.keys = keys;
    return f;
}

TEST(Body, WorkedExampleStoresFiveKeys)
{
    run_spec spec;
    spec.args = {"kit", "disco"};
    spec.files = {
        {"disco.kit",
         "name = \"Worked\"; MIDI-channel = 10; patchnum = 5;\n"
         "output = 3; singles = \"drums\";\n"
         "keys:\n"
         "// key single pitch tune level channel\n"
         "C1 1 60 0 100 C;\n"
         ". 2 . . 90 .;\n"
         "{ single = \"Snare 1\"; channel = +3; }\n"
         "{ key = E1; tune = -10; }\n"
         "F#1 B1 C3 5 . I2;\n"},
        {"output03.dat", std_outpatch},
        {"drums.dat", std_singles()}};
    spec.output = "disco.bin";
    dump_fields f;
    f.name = "Worked";
    f.channel = 10;
    f.patch = 5;
    f.outpatch = 2;
    f.keys = {{36, key(1, C, 100, 60, 0)},
              {37, key(2, C, 90, 60, 0)},
              {38, key(3, D, 90, 60, 0)},
              {40, key(3, D, 90, 60, -10)},
              {42, key(17, G, 90, 60, 5)}};
    expect_converted(run_zeb(spec), f, assigned(5));
}

struct stored_case {
    const char* name;
    std::string body;
    std::map<int, key_fields> keys;  // by MIDI key number
    std::string warnings = "";       // before the summary line
};

TEST(Body, StoresRecords)
{
    const stored_case cases[] = {
        {"empty body", "", {}},
        {"comments and blank lines only", "// nothing yet\n\n  \t\n// still nothing\n", {}},
        {"first keyless braced record goes to key 21", "{ single = 5; }\n", {{21, key(5)}}},
        {"first keyless field record goes to key 21", ". 5 . . . .;\n", {{21, key(5)}}},
        {"{ } stores the current values at the next free key",
         "{ single = 7; level = 80; }\n{ }\n", {{21, key(7, B, 80)}, {22, key(7, B, 80)}}},
        {"{ key = 60; } stores at key 60", "{ single = 7; }\n{ key = 60; }\n",
         {{21, key(7)}, {60, key(7)}}},
        {"a named key is overwritten; the search goes on after it",
         "{ key = 60; single = 1; }\n{ key = 61; single = 2; }\n"
         "{ key = 60; single = 3; }\n{ single = 4; }\n",
         {{60, key(3)}, {61, key(2)}, {62, key(4)}},
         "warning: line 4: key C3 was assigned on line 2; this record replaces it.\n"},
        {"the search wraps after key 108",
         "{ key = 21; single = 1; }\n{ key = 108; single = 2; }\n{ single = 3; }\n",
         {{21, key(1)}, {108, key(2)}, {22, key(3)}}},
        {"the search goes on from key 84 to key 85 and past taken keys",
         "{ key = 85; single = 1; }\n{ key = 84; single = 2; }\n{ single = 3; }\n",
         {{84, key(2)}, {85, key(1)}, {86, key(3)}}},
        {"several records on one line, one record over several lines",
         "{ single = 1; } . 2 . . . .;\n{ single\n =\n 3\n ;\n}\n",
         {{21, key(1)}, {22, key(2)}, {23, key(3)}}},
        {"singles by number, by bank and by name",
         "{ single = 64; }\n{ single = D16; }\n{ single = a1; }\n{ single = \"Snare 1\"; }\n",
         {{21, key(64)}, {22, key(64)}, {23, key(1)}, {24, key(3)}}},
        {"channel = C selects output channel C", "{ single = 1; channel = C; }\n", {{21, key(1, C)}}},
        {"channel = 102 selects output channel C", "{ single = 1; channel = 102; }\n",
         {{21, key(1, C)}}},
        {"channel = 2 is the stereo position +2", "{ single = 1; channel = 2; }\n", {{21, key(1, D)}}},
        {"channel values 100 and 107 are A and H",
         "{ single = 1; channel = 100; }\n{ channel = 107; }\n", {{21, key(1, A)}, {22, key(1, H)}}},
        {"channel 0 is the stereo position +0, not A", "{ single = 1; channel = 0; }\n",
         {{21, key(1, C)}}},
        {"stereo positions and individual outputs",
         "{ single = 1; channel = -7; }\n{ channel = +7; }\n{ channel = I2; }\n{ channel = 118; }\n",
         {{21, key(1, A)}, {22, key(1, E)}, {23, key(1, G)}, {24, key(1, H)}}},
        {"tune -50 and 50 are stored as 0 and 100",
         "{ single = 1; tune = -50; }\n{ tune = 50; }\n",
         {{21, key(1, B, 100, 60, -50)}, {22, key(1, B, 100, 60, 50)}}},
        {"pitch and level at their bounds",
         "{ single = 1; pitch = 0; level = 0; }\n{ pitch = 115; level = 100; }\n",
         {{21, key(1, B, 0, 0)}, {22, key(1, B, 100, 115)}}},
        {"values stick between records of both forms",
         "C1 2 50 -5 70 D;\n{ key = E1; }\n. . . . . .;\n",
         {{36, key(2, D, 70, 50, -5)}, {40, key(2, D, 70, 50, -5)}, {41, key(2, D, 70, 50, -5)}}},
        // Key notes start in octave 0, pitch notes in octave 3.
        {"starting octaves of key and pitch", "{ single = 1; key = A; pitch = D; }\n",
         {{33, key(1, B, 100, 62)}}},
        {"an explicit octave sticks for its own identifier only",
         "{ single = 1; key = C2; pitch = D4; }\n{ key = E; pitch = F; }\nF . G . . .;\n",
         {{48, key(1, B, 100, 74)}, {52, key(1, B, 100, 77)}, {53, key(1, B, 100, 79)}}},
    };
    for (const stored_case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_converted(run_kit(body_header + c.body, body_files), std_dump(c.keys),
                         c.warnings + assigned(int(c.keys.size())));
    }
}

// The later record stands; the warning names the key as unzeb spells it and the line
// each record's own messages carry: that of its end.
TEST(Body, AKeyAssignedAgainIsToldWithTheLineOfTheRecordItReplaces)
{
    const stored_case cases[] = {
        {"field records", "C1 1 C3 0 100 A;\nD1 2 . . . .;\nC1 3 . . . .;\n",
         {{36, key(3, A)}, {38, key(2, A)}},
         "warning: line 4: key C1 was assigned on line 2; this record replaces it.\n"},
        {"braced records over several lines, a sharp key",
         "{ key = F#1; single = 1;\n}\n{ single = 2;\n key = 42; }\n",
         {{42, key(2)}}, "warning: line 5: key F#1 was assigned on line 3; this record replaces it.\n"},
        {"a field record replacing a braced one, twice", "{ key = A-1; single = 1; }\nA-1 2 . . . .;\n21 3 . . . .;\n",
         {{21, key(3)}},
         "warning: line 3: key A-1 was assigned on line 2; this record replaces it.\n"
         "warning: line 4: key A-1 was assigned on line 3; this record replaces it.\n"},
        // A key search never lands on a key that is taken.
        {"keyless records", "{ key = C1; single = 1; }\n{ key = B0; }\n{ }\n{ }\n",
         {{36, key(1)}, {35, key(1)}, {37, key(1)}, {38, key(1)}}},
    };
    for (const stored_case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_converted(run_kit(body_header + c.body, body_files), std_dump(c.keys),
                         c.warnings + assigned(int(c.keys.size())));
    }
    // A record that is not stored assigns nothing.
    expect_failed(run_kit(std::string(body_header) + "{ key = C1; }\n{ key = C1; single = 1; }\n", body_files),
                  "error: line 2: key has no single.\n" + assigned(1));
}

// A kit that assigns its keys again and again is told of the first 100 only, then once
// that the rest are replaced without a word; every later record still stands.
TEST(Body, KeysAssignedAgainAreToldAHundredTimesAtMost)
{
    std::string body = "C1 1 C3 0 100 A;\n";
    for (int n = 2; n <= 103; n++)
        body += "C1 " + std::to_string(1 + n % 64) + " . . . .;\n";
    std::string warnings;
    for (int line = 3; line <= 102; line++)
        warnings += "warning: line " + std::to_string(line) + ": key C1 was assigned on line " + std::to_string(line - 1) +
                    "; this record replaces it.\n";
    warnings += "warning: line 103: further keys assigned again are replaced without a warning.\n";
    expect_converted(run_kit(body_header + body, body_files), std_dump({{36, key(1 + 103 % 64, A)}}), warnings + assigned(1));
}

// 88 keyless records fill every key; the next record start ends the body with a
// warning and no summary, whatever follows, and the rest of the file is not read.
TEST(Body, NoMoreRoomAfterEightyEightKeys)
{
    std::string full;
    std::map<int, key_fields> keys;
    for (int k = 21; k <= 108; k++) {
        full += ". 1 . . . .;\n";
        keys[k] = key(1);
    }
    const struct {
        const char* name;
        std::string rest;
    } cases[] = {
        {"end of file right after the last record", ""},
        {"only comments and blank lines after it", "\n// done\n\n"},
        {"an unreadable record after it", "this is no record { at all\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_converted(run_kit(body_header + full + c.rest, body_files), std_dump(keys),
                         "warning: line 89: no more room in kit patch.\n");
    }
}

struct failing_case {
    const char* name;
    std::string body;
    std::string out;  // the whole of standard output
    std::string header = body_header;
};

TEST(Body, ReportsErrorsAndWritesNoDump)
{
    const failing_case cases[] = {
        {"too few fields", "C1 1 60;\n", "error: line 2: malformed value.\n" + assigned(0)},
        {"seven fields", "C1 1 60 0 100 C 7;\n", "error: line 2: missing semicolon.\n" + assigned(0)},
        {"a forgotten semicolon swallows the next record",
         "C1 1 60 0 100 C\nD1 2 60 0 100 C;\nE1 3 60 0 100 C;\n",
         "error: line 3: missing semicolon.\n" + assigned(1)},
        {"a failing field skips to the next semicolon, over line ends",
         "{ single = 1; }\nC1 x\n60 0 100 C;\n{ }\n", "error: line 3: malformed value.\n" + assigned(2)},
        {"an erroneous assignment loses only itself",
         "{ single = 1; level = ; pitch = 50; }\n", "error: line 2: malformed value.\n" + assigned(1)},
        {"a header identifier in a braced record",
         "{ single = 1; volume = 80; }\n",
         "error: line 2: unexpected name on left-hand side.\n" + assigned(1)},
        {"channel = 110 is out of range", "{ single = 1; channel = 110; }\n",
         "error: line 2: value out of range (0 to 7).\n" + assigned(1)},
        {"a stereo position not in the output patch", "{ single = 1; channel = 3; }\n",
         "error: destination not in output patch: \"+3\".\n" + assigned(1)},
        {"an individual output not in the output patch", "{ single = 1; channel = I4; }\n",
         "error: destination not in output patch: \"I4\".\n" + assigned(1)},
        {"a single name not in the singles file", "{ single = \"Kick\"; }\n",
         "error: unknown single name: \"Kick\".\n" + assigned(1)},
        {"a single name with no singles file", "{ single = \"Kick 1\"; }\n",
         "error: unknown single name: \"Kick 1\".\n" + assigned(1),
         "name = \"kit\"; MIDI-channel = 1; patchnum = 1; output = 1; keys:\n"},
        {"single 0 and 65", "{ single = 0; }\n{ single = 65; }\n",
         "error: line 2: value out of range (1 to 64).\n"
         "error: line 3: value out of range (1 to 64).\n" + assigned(2)},
        // No number stands for "no single yet": 10000, and B9984 that adds up to it, are
        // singles out of range like any other.
        {"single 10000 and B9984", "{ single = 10000; }\n{ single = B9984; }\n",
         "error: line 2: value out of range (1 to 64).\n"
         "error: line 3: value out of range (1 to 16).\n"
         "error: line 3: value out of range (1 to 64).\n" + assigned(2)},
        {"I9884 is a destination like any other", "{ single = 1; channel = I9884; }\n",
         "error: line 2: bogus individual output.\n"
         "error: destination not in output patch: \"I9884\".\n" + assigned(1)},
        {"pitch -1 and 116", "{ single = 1; pitch = -1; }\n{ pitch = 116; }\n",
         "error: line 2: value out of range (0 to 115).\n"
         "error: line 3: value out of range (0 to 115).\n" + assigned(2)},
        {"tune -51 and 51", "{ single = 1; tune = -51; }\n{ tune = 51; }\n",
         "error: line 2: value out of range (-50 to 50).\n"
         "error: line 3: value out of range (-50 to 50).\n" + assigned(2)},
        {"level -1 and 101", "{ single = 1; level = -1; }\n{ level = 101; }\n",
         "error: line 2: value out of range (0 to 100).\n"
         "error: line 3: value out of range (0 to 100).\n" + assigned(2)},
        // The key note takes the single field's 12 as its octave; every later field
        // is read one token late, so the level field meets the letter C.
        {"a key note C followed by a single field 12 reads as C12", "C 12 60 0 100 C;\n",
         "error: line 2: value out of range (0 to 127).\n"
         "error: line 2: value out of range (21 to 108).\n"
         "error: line 2: value out of range (-50 to 50).\n"
         "error: line 2: malformed value.\n" + assigned(0)},
        {"key 20 in a braced record is not stored", "{ single = 1; key = 20; }\n",
         "error: line 2: value out of range (21 to 108).\n" + assigned(0)},
        {"key 109 in a braced record is not stored", "{ single = 1; key = 109; }\n",
         "error: line 2: value out of range (21 to 108).\n" + assigned(0)},
        {"key C8 (120) in a field record is not stored", "C8 1 60 0 100 C;\n",
         "error: line 2: value out of range (21 to 108).\n" + assigned(0)},
        {"a braced record with no single yet", "{ key = 60; }\n",
         "error: line 2: key has no single.\n" + assigned(0)},
        {"a field record with no single yet", ". . . . . .;\n{ single = 2; }\n",
         "error: line 2: key has no single.\n" + assigned(1)},
        {"end of file inside a field record", "C1 1 60\n", "fatal: line 2: unexpected end-of-file.\n"},
        {"end of file inside a field record, no line end", "{ single = 1; }\nC1 1 60",
         "fatal: line 3: unexpected end-of-file.\n"},
        {"end of file inside a braced record", "{ single = 1;\n\n",
         "fatal: line 3: unexpected end-of-file.\n"},
        {"end of file while skipping after an error", "C1 1 60 0 100 C 7\n",
         "error: line 2: missing semicolon.\nfatal: line 2: unexpected end-of-file.\n"},
    };
    for (const failing_case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_failed(run_kit(c.header + c.body, body_files), c.out);
    }
}

// What a body leaves in the key table, by MIDI key number, in the dump's terms.
std::string stored_keys(const key_table& keys)
{
    std::ostringstream text;
    for (int k = 0; k < num_keys; k++) {
        const key_settings& s = keys.at(k);
        if (s.used)
            text << k + min_key << ": single " << s[single_id] << " channel " << s[channel_id] << " level "
                 << s[level_id] << " pitch " << s[pitch_id] << " tune " << s[tune_id] << "\n";
    }
    return text.str();
}

std::string stored_keys(const std::map<int, key_fields>& keys)
{
    std::ostringstream text;
    for (const auto& kv : keys)
        text << kv.first << ": single " << kv.second.single << " channel " << kv.second.channel
             << " level " << kv.second.level << " pitch " << kv.second.pitch << " tune "
             << kv.second.tune << "\n";
    return text.str();
}

struct after_error_case {
    const char* name;
    std::string kit_text;  // header and body; no side files
    std::string out;
    std::map<int, key_fields> keys;
};

// A failed record stores nothing, but the values it set before failing stick, and
// a bad key leaves the search where it was.
TEST(Body, WhatFailedRecordsLeaveBehind)
{
    const after_error_case cases[] = {
        {"the fields before a failing one stick", "keys:\nC1 5 70;\n{ }\n",
         "error: line 2: malformed value.\n" + assigned(1), {{36, key(5, B, 100, 70)}}},
        {"a bad braced key keeps the current key",
         "keys:\n{ key = 30; single = 1; }\n{ key = 10; single = 2; }\n{ }\n",
         "error: line 3: value out of range (21 to 108).\n" + assigned(2),
         {{30, key(1)}, {31, key(2)}}},
        {"a bad field key keeps the current key",
         "keys:\n{ key = 30; single = 1; }\nC8 2 . . . .;\n{ }\n",
         "error: line 3: value out of range (21 to 108).\n" + assigned(2),
         {{30, key(1)}, {31, key(2)}}},
        {"a key past 108 does not move the search past the table",
         "keys:\n{ key = 108; single = 1; }\n{ key = 109; }\n{ }\n",
         "error: line 3: value out of range (21 to 108).\n" + assigned(2),
         {{108, key(1)}, {21, key(1)}}},
        {"a record without a single takes no key",
         "keys:\n{ }\n{ single = 2; }\n",
         "error: line 2: key has no single.\n" + assigned(1), {{21, key(2)}}},
        // The header rejects body identifiers, but the octave of a note there sticks.
        {"octaves set in the header stick into the body",
         "key = D2; pitch = G5;\nkeys:\n{ single = 1; key = E; pitch = F; }\n",
         "error: line 1: unexpected name on left-hand side.\n"
         "error: line 1: unexpected name on left-hand side.\n" + assigned(1),
         {{52, key(1, B, 100, 89)}}},
    };
    for (const after_error_case& c : cases) {
        SCOPED_TRACE(c.name);
        kit_parts p(c.kit_text);
        stdout_capture cap;
        note_octaves octaves;
        parse_header(p.r.in, octaves, p.header, p.sides, nullptr);
        parse_body(p.r.in, octaves, p.keys, p.sides);
        EXPECT_EQ(cap.text(), c.out);
        EXPECT_EQ(stored_keys(p.keys), stored_keys(c.keys));
    }
}

// Values from a kit file always carry an allowed type; a string for an integer
// field can only come from inside the program, and changes nothing.
TEST(Body, TypeGuardRejectsAStringForAnIntegerField)
{
    for (identif_t lhs : {key_id, pitch_id, tune_id, level_id, channel_id}) {
        SCOPED_TRACE(fields[lhs].name);
        kit_parts p("keys:\n");
        note_octaves octaves;
        parse_header(p.r.in, octaves, p.header, p.sides, nullptr);
        record_values rec;
        const record_values before = rec;
        value_t v;
        v.type = string_ty;
        std::strcpy(v.dat.stringd, "60");
        stdout_capture cap;
        bod_exec(p.r.in, rec, p.sides, lhs, v);
        EXPECT_EQ(cap.text(), "error: line 1: type mismatch.\n");
        EXPECT_EQ(rec.key, before.key);
        for (identif_t id : {pitch_id, tune_id, level_id, channel_id})
            EXPECT_EQ(rec.settings[id], before.settings[id]);
    }
}

}  // namespace
