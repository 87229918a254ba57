// The one-pass record reader must read a record exactly as the statement parser does:
// the same stored values, octaves, places of every field and cursor. Where it cannot,
// it must leave everything as it was, so that the statement parser reads the record.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "capture.h"
#include "kit_run.h"
#include "read/quick_record.h"

namespace {

// The output patch std_outpatch and the singles std_singles, in a directory of their own.
class side_dir {
public:
    side_dir()
    {
        char tmpl[] = "/tmp/zeb-quick-XXXXXX";
        path = std::string(mkdtemp(tmpl)) + "/";
        put("output01.dat", std_outpatch);
        put("drums.dat", std_singles());
    }
    ~side_dir()
    {
        std::remove((path + "output01.dat").c_str());
        std::remove((path + "drums.dat").c_str());
        rmdir(path.c_str());
    }
    std::string path;

private:
    void put(const char* name, const std::string& text)
    {
        FILE* f = std::fopen((path + name).c_str(), "w");
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }
};

// A kit whose body holds one record, read up to the record's start as parse_body reads
// it; the octaves and the values the record starts from are not the first record's.
struct at_record {
    at_record(const std::string& dir, const std::string& record)
        : r("output = 1; singles = \"drums\";\nkeys:\n" + record + "\n"), sides(dir.c_str())
    {
        kit_header header;
        parse_header(r.in, octaves, header, sides, nullptr);
        octaves = {1, 4};
        rec.key = 10;
        rec.settings[single_id] = 7;
        rec.has_single = true;
        rec.set_on[tune_id - key_id] = 1;
        r.in.skipwhite();
        rec.start = r.in.place();
        rec.braced = r.in.lex_text("{");
    }
    memory_reader r;
    side_names sides;
    note_octaves octaves;
    record_values rec;
};

std::string place_text(text_place p) { return std::to_string(p.line) + ":" + std::to_string(p.column); }

// Everything the record leaves for storing it and for the run object, and the cursor.
std::string state_of(at_record& a)
{
    const record_values& rec = a.rec;
    std::string s = "key " + std::to_string(rec.key) + (rec.key_ok ? "" : " bad") +
                    (rec.has_single ? " single" : "") + " octaves " + std::to_string(a.octaves.key) + "/" +
                    std::to_string(a.octaves.pitch) + " at " + place_text(a.r.in.place()) + " [" + a.r.rest() + "]";
    for (int id = single_id; id < err_id; id++)
        s += " " + std::string(fields[id].name) + "=" + std::to_string(rec.settings[identif_t(id)]);
    for (int f = 0; f < num_key_fields; f++)
        s += " | " + place_text(rec.field_from[f]) + "-" + place_text(rec.field_to[f]) + (rec.gave[f] ? " gave " : " ") +
             std::to_string(rec.set_on[f]);
    return s;
}

// The statement parser's reading of the record, as parse_body does it, and its messages.
std::string read_fully(at_record& a)
{
    stdout_capture cap;
    if (a.rec.braced) {
        run_statements(a.r.in, a.octaves, "}",
                       [&](identif_t lhs, const value_t& rhs) { bod_exec(a.r.in, a.rec, a.sides, lhs, rhs); });
    } else {
        bool read = true;
        for (int id = key_id; id < err_id && read; id++)
            read = parse_field(a.r.in, a.octaves, a.rec, a.sides, identif_t(id));
        if (read)
            expect_semicolon(a.r.in, a.rec.start);
    }
    return cap.text();
}

}  // namespace

TEST(QuickRecord, ReadsARecordAsTheStatementParserDoes)
{
    side_dir dir;
    const char* const records[] = {
        "{ key = C3; single = A5; pitch = D#1; tune = -47; level = 3; channel = D; }  // a comment",
        "{ key =60 ;single =\"Kick 1\"; channel =-3;}{ }",
        "{ key = cb3; pitch = bb-1; channel = I2; single = d16; }",
        "{ key = C; pitch = G#; }",  // each note takes its own last octave
        "{ channel = 107; tune = +0; level = 100; }",  // the number of letter H
        "{ key = 30; key = 31; }",
        "{ }",
        "25    A5           4      -46    4 E  ;    // a field record",
        ". . . . . .;",
        "C3 \"Snare 1\" C#4 +5 100 I1;",
        "C \"Kick 2\" F3 1 2 F;",
        "25A5 4 -46 4E;",  // a number ends where a letter begins, and so does a channel letter
        ".5 . . . .;",  // a "." is only its dot: the single is 5
        "\t108\tB16\t115\t50\t0\t+7\t;",
    };
    for (const char* record : records) {
        SCOPED_TRACE(record);
        at_record quick(dir.path, record);
        at_record full(dir.path, record);
        ASSERT_TRUE(quick_record(quick.r.in, quick.octaves, quick.rec, quick.sides));
        EXPECT_EQ(read_fully(full), "");
        EXPECT_EQ(state_of(quick), state_of(full));
    }
}

// Records the statement parser tells of, or might read past their line or in a way of
// its own: the one-pass reader gives up on them before changing anything.
TEST(QuickRecord, LeavesToTheStatementParserWhatItCannotReadAlike)
{
    side_dir dir;
    const char* const records[] = {
        "{ key = 200; }",                // out of range
        "{ tune = -51; }",
        "{ key = 5-3; }",                // the number takes the "-3"
        "25 A5 4-46 4 E;",
        "{ key = C3x; }",                // characters the value leaves
        "{ key = C 3; }",                // an octave read from the next token
        "{ key = H3; }",
        "{ single = E1; }",
        "{ single = \"nobody\"; }",      // unknown name
        "{ single = \"a/b\"; }",         // a "/" may start a comment
        "{ single = 1; // the record goes on\n}",
        "{ channel = +5; }",             // not in the output patch
        "{ channel = I4; }",
        "{ channel = I7; }",
        "{ channel = a; }",
        "{ channel = 108; }",            // a letter beyond H
        "{ volume = 3; }",               // a header setting
        "{ key=3; }",                    // "key=3" is one word
        "{ key = 00021; }",              // more digits than the reader takes
        "{ key = 21 }",
        "C3 1 60 0 100 C\n;",            // the record goes on to the next line
        "C3 1 60 0 100;",
    };
    for (const char* record : records) {
        SCOPED_TRACE(record);
        at_record a(dir.path, record);
        std::string before = state_of(a);
        EXPECT_FALSE(quick_record(a.r.in, a.octaves, a.rec, a.sides));
        EXPECT_EQ(state_of(a), before);
    }
}
