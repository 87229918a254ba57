// The dump checker and the kit-file writer, in process.
#include "dump/check.h"
#include "dump/kittext.h"
#include "dump/listing.h"

#include <gtest/gtest.h>

#include "diag_capture.h"
#include "dump.h"
#include "kit_run.h"
#include "kit/kit.h"
#include "text/strdict.h"

// Builds kit dumps in memory and compares, character for character, what check_dump, kit_text and
// dump_summary say about them. Most tests start from make_dump with the fields of rock_edges, and
// changed then spoils one byte; the byte numbers in the expected messages follow from that layout.
// Messages are gathered by a diag_capture, whose take() hands over what came since the last call,
// so one capture can serve many checks. msg_of wraps bytes as a message that has its closing F7,
// starting at the given offset in its file.
static sysex_msg msg_of(const bytes& d, size_t offset = 0) { return {offset, d, true}; }

// The unzeb tests' rock kit with keys at the edges of their fields' ranges.
static dump_fields rock_edges()
{
    dump_fields f;
    f.channel = 10;
    f.patch = 3;
    f.name = "Rock";
    f.volume = 90;
    f.outpatch = 2;
    // The arguments are single, channel, level, pitch and tune. Key 21 is the lowest key, so its
    // five bytes are the first block, bytes 20 to 24.
    f.keys[21] = key(1, 0, 100, 60, 0);
    // Key 45 takes the other ends of the ranges. Its block starts at 20 + (45 - 21) * 5 = 140,
    // which puts its channel at byte 141 and its pitch at 143.
    f.keys[45] = key(64, 7, 0, 115, -50);
    return f;
}

// Puts value at offset and, unless the row is about the checksum, keeps the checksum right.
static bytes changed(size_t at, int value)
{
    bytes d = make_dump(rock_edges());
    d[at] = uchar(value);
    // Without a fresh checksum a changed field would bring a second fault with it. For the
    // checksum row the step is left out, as it would undo the change.
    if (at != size_t(at_checksum))
        d[at_checksum] = dump_checksum(d.data());
    return d;
}

// Many of the values lie one step outside their range, such as 64 for a single or 116 for a pitch,
// so a limit that is off by one is noticed.
TEST(CheckDump, EachFaultIsNamedWithItsByteValueAndRange)
{
    struct row {
        const char* what;
        // Counts from the start of the dump, which is also the position in the file here, since
        // msg_of gets no offset.
        size_t at;
        // The byte as stored, not the number a kit file shows: tune is stored with 50 added, so
        // 101 would stand for +51.
        int value;
        const char* message;
    } rows[] = {
        {"channel", 2, 0x10, "unzeb: rock.syx: byte 2 (MIDI channel): 0x10 is not between 0x00 and 0x0F.\n"},
        {"memory", 6, 0x01, "unzeb: rock.syx: byte 6 (memory): 0x01 is neither 0x00 (internal) nor 0x02 (card).\n"},
        {"patch low", 7, 0x3F, "unzeb: rock.syx: byte 7 (patch): 0x3F is not between 0x40 and 0x4F.\n"},
        {"patch high", 7, 0x50, "unzeb: rock.syx: byte 7 (patch): 0x50 is not between 0x40 and 0x4F.\n"},
        {"quote in name", 9, '"', "unzeb: rock.syx: byte 9 (name): 0x22 is not printable ASCII other than '\"'.\n"},
        {"control in name", 8, 0x09, "unzeb: rock.syx: byte 8 (name): 0x09 is not printable ASCII other than '\"'.\n"},
        {"after the name", 13, 'x',
         "unzeb: rock.syx: byte 13 (name): 0x78 after the name's end, where only 0x00 may stand.\n"},
        {"volume", 18, 101, "unzeb: rock.syx: byte 18 (volume): 101 is not between 0 and 100.\n"},
        {"output patch", 19, 16, "unzeb: rock.syx: byte 19 (output patch): 16 is not between 0 and 15.\n"},
        {"single", 20, 64, "unzeb: rock.syx: byte 20 (key 21, single): 64 is not between 0 and 63.\n"},
        {"channel of a key", 141, 8, "unzeb: rock.syx: byte 141 (key 45, channel): 8 is not between 0 and 7.\n"},
        {"level", 142, 120, "unzeb: rock.syx: byte 142 (key 45, level): 120 is not between 0 and 100.\n"},
        {"pitch", 143, 116, "unzeb: rock.syx: byte 143 (key 45, pitch): 116 is not between 0 and 115.\n"},
        {"tune", 24, 101, "unzeb: rock.syx: byte 24 (key 21, tune): 101 is not between 0 and 100.\n"},
        {"checksum", 460, 0x12, "unzeb: rock.syx: byte 460: checksum is 0x12; the data give 0x1B.\n"},
    };
    diag_capture diag;
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_FALSE(check_dump("rock.syx", msg_of(changed(r.at, r.value))));
        // Compares the whole text, so a second message about the same byte would fail the row.
        EXPECT_EQ(diag.take(), r.message);
    }
}

TEST(CheckDump, SoundDumpsPassAndOffsetsCountFromTheFile)
{
    diag_capture diag;
    EXPECT_TRUE(check_dump("rock.syx", msg_of(make_dump(rock_edges()))));
    EXPECT_EQ(diag.take(), "");
    bytes bad = changed(460, 0x12);
    // The dump starts at byte 1000 of its file, so the checksum at 460 is reported as 1000 + 460 =
    // 1460.
    EXPECT_FALSE(check_dump("two.syx", msg_of(bad, 1000)));
    EXPECT_EQ(diag.take(), "unzeb: two.syx: byte 1460: checksum is 0x12; the data give 0x1B.\n");

    // Real-time bytes inside the dump are no part of it, but they stand in the file.
    bad.insert(bad.begin() + 100, {0xF8, 0xFE});
    // find_sysex has to drop the two inserted bytes and still remember where the others stood: the
    // checksum is byte 460 of the dump but byte 460 + 2 = 462 of the file.
    found_sysex found = find_sysex(bad);
    // Must stop the test on failure, because msgs[0] is used next.
    ASSERT_EQ(found.msgs.size(), 1u);
    EXPECT_FALSE(check_dump("clock.syx", found.msgs[0]));
    EXPECT_EQ(diag.take(), "unzeb: clock.syx: byte 462: checksum is 0x12; the data give 0x1B.\n");
}

TEST(CheckDump, LengthAndCutShortComeBeforeTheFields)
{
    diag_capture diag;
    bytes d = make_dump(rock_edges());
    // Losing one byte also moves all later fields and the checksum, yet the length is the one
    // thing reported, at the dump's first byte.
    d.erase(d.begin() + 100);
    EXPECT_FALSE(check_dump("rock.syx", msg_of(d, 7)));
    EXPECT_EQ(diag.take(), "unzeb: rock.syx: byte 7: kit dump is 461 bytes long, not 462.\n");
    d.resize(300);
    // The false says that no F7 was found. This is told ahead of the length, though 300 bytes is a
    // wrong length too.
    EXPECT_FALSE(check_dump("rock.syx", {0, d, false}));
    EXPECT_EQ(diag.take(), "unzeb: rock.syx: byte 0: kit dump cut short after 300 bytes, before its F7.\n");
}

TEST(CheckDump, AnEmptyNameIsAWarningOnly)
{
    dump_fields f = rock_edges();
    f.name = "";
    diag_capture diag;
    // zeb refuses a kit without a name, but the dump itself is sound, so the check passes and the
    // error count stays at 0.
    EXPECT_TRUE(check_dump("rock.syx", msg_of(make_dump(f))));
    EXPECT_EQ(diag.take(), "unzeb: warning: rock.syx: byte 8 (name): the name is empty; zeb needs one to convert the kit.\n");
    EXPECT_EQ(err_count, 0);
}

TEST(KitText, IsTheKitFileAPersonWouldWrite)
{
    dump_fields f = rock_edges();
    f.card = true;
    // Key 108 is the highest key. Single 17 is the first of bank B, as 17 = 16 + 1, channel 3 is D
    // counted from A = 0, and pitch 0 is written C-2.
    f.keys[108] = key(17, 3, 55, 0, 7);
    // The null pointer means no singles names are at hand, so singles appear in bank form: 64 = 3
    // * 16 + 16 becomes D16. The offset 462 shows up in the heading comment.
    EXPECT_EQ(kit_text("rock.syx", found_of(make_dump(f), 462), nullptr),
              "// Kit read back from rock.syx, byte 462: card patch 3.\n"
              "\n"
              "name = \"Rock\";\n"
              "MIDI-channel = 10;\n"
              "patchnum = 3;\n"
              "use-card = 1;\n"
              "volume = 90;\n"
              "output = 3;  // zeb warns when output03.dat is missing; the channel letters below need nothing from it\n"
              "\n"
              "keys:\n"
              "\n"
              "// Field records: key single pitch tune level channel.\n"
              "A-1  A1   C3   0    100  A;\n"
              "A1   D16  G7   -50  0    H;\n"
              "C7   B1   C-2  7    55   D;\n");
}

TEST(KitText, EmptyNameIsLeftForThePersonToFill)
{
    dump_fields f;
    f.name = "";
    std::string text = kit_text("-", found_of(make_dump(f)), nullptr);
    EXPECT_NE(text.find("name = \"\";  // zeb needs a name here before it converts the kit\n"), std::string::npos) << text;
}

// A line end in the input's name would end the first comment line and turn the rest
// of the name into kit-file text.
TEST(KitText, TheInputsNameCannotLeaveItsComment)
{
    std::string text = kit_text("a\nname = \"X\";\x7F.syx", found_of(make_dump(dump_fields())), nullptr);
    // Cuts at the first line end. Had the newline in the name got through, this piece would stop
    // after "a". The quotes may stay, since they do no harm inside a comment.
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "// Kit read back from a?name = \"X\";?.syx, byte 0: internal patch 1.\n");
}

// Only names that zeb looks up as the same single replace the bank form.
TEST(KitText, SinglesByNameWhereZebFindsThemAgain)
{
    string_dict names(num_singles, single_name_len);
    const char* lines[] = {"Kick", "", "Say \"hi\"", "Kick", "Snare 1"};
    for (int n = 0; n < 5; n++)
        names.add_string(lines[n], n + 1);
    kit_singles singles = {"drums", &names};
    dump_fields f;
    // Gives keys 21 to 26 the singles 1 to 6, one more than there are names.
    for (int s = 1; s <= 6; s++)
        f.keys[20 + s] = key(s);
    std::string text = kit_text("k.syx", found_of(make_dump(f)), &singles);
    EXPECT_NE(text.find("singles = \"drums\";\n"), std::string::npos) << text;
    // A2 has an empty name, A3 has quotes in its name, A4 repeats "Kick", which finds single 1,
    // and A6 has no name at all; these four keep the bank form.
    const char* records =
        "A-1   \"Kick\"     C3  0  100  B;\n"
        "A#-1  A2         C3  0  100  B;\n"
        "B-1   A3         C3  0  100  B;\n"
        "C0    A4         C3  0  100  B;\n"
        "C#0   \"Snare 1\"  C3  0  100  B;\n"
        "D0    A6         C3  0  100  B;\n";
    EXPECT_EQ(text.substr(text.size() - std::string(records).size()), records);
}

// The line is read from the dump's bytes alone: it must tell what the whole reader
// reads of the same bytes. A block is in use by any one of its bytes, and the last
// block ends before the checksum.
TEST(DumpSummary, OneLinePerDumpFromItsBytes)
{
    struct row {
        const char* name;
        dump_fields fields;
        // One row uses 5000000000, which does not fit in 32 bits, so an offset cut short on its
        // way to the text would show.
        size_t offset;
        const char* line;
    };
    dump_fields one = rock_edges();
    one.keys.erase(45);
    dump_fields edges = rock_edges();
    edges.card = true;
    edges.patch = 16;
    edges.channel = 16;
    // Ten characters fill the name field, bytes 8 to 17, leaving no zero byte to end it.
    edges.name = "A b-C_d!#9";
    dump_fields all;
    all.channel = 1;
    all.name = "";
    for (int k = min_key; k <= max_key; k++)
        all.keys[k] = key(1 + k % 64, k % 8, k % 101, k, k % 101 - 50);
    dump_fields lone_bytes;  // each key's block holds one byte other than 0x00
    // Single is stored less 1 and tune plus 50, so single 2 with tune -50 leaves a lone 1 in the
    // first byte, and tune -49 below leaves it in the last.
    lone_bytes.keys[21] = key(2, 0, 0, 0, -50);
    lone_bytes.keys[60] = key(1, 0, 0, 0, -49);
    lone_bytes.keys[108] = key(1, 1, 0, 0, -50);
    const std::vector<row> rows = {
        {"one key", one, 0, "rock.syx: byte 0: internal patch 3, MIDI channel 10, \"Rock\", 1 key, checksum ok"},
        {"the highest values", edges, 5000000000u,
         "rock.syx: byte 5000000000: card patch 16, MIDI channel 16, \"A b-C_d!#9\", 2 keys, checksum ok"},
        {"every key, no name", all, 462, "rock.syx: byte 462: internal patch 1, MIDI channel 1, \"\", 88 keys, checksum ok"},
        {"blocks of one byte", lone_bytes, 7,
         "rock.syx: byte 7: internal patch 1, MIDI channel 1, \"kit\", 3 keys, checksum ok"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        bytes d = make_dump(r.fields);
        EXPECT_EQ(dump_summary("rock.syx", d, r.offset), r.line);
        // The full reader's result is the yardstick: list_dump reads the raw bytes by itself and
        // must agree on the header and the number of keys.
        found_dump whole = found_of(d);
        dump_listing l = list_dump(d.data());
        EXPECT_EQ(l.card, whole.kit.header.card);
        EXPECT_EQ(l.patch, whole.kit.header.patch);
        EXPECT_EQ(l.midi_channel, whole.kit.header.midi_channel);
        EXPECT_STREQ(l.name, whole.kit.header.name);
        EXPECT_EQ(l.keys, whole.kit.keys.assigned());
    }
}

// The slot settings, as the page adds them to a kit whose header sets neither, put it in
// that kit patch: what zeb writes is the dump for that slot.
TEST(KitText, SlotSettingsPutAKitInThatPatch)
{
    struct row { int patch; bool card; };
    // The lowest and highest patch, in both memories.
    for (row r : {row{1, false}, row{16, false}, row{1, true}, row{16, true}}) {
        SCOPED_TRACE(std::to_string(r.patch) + (r.card ? " card" : " internal"));
        std::string header = "name = \"demo\"; MIDI-channel = 1; output = 1;\n";
        std::vector<slot_setting> settings = slot_settings(r.patch, r.card);
        ASSERT_EQ(settings.size(), 2u);
        EXPECT_EQ(settings[0].statement, "patchnum = " + std::to_string(r.patch) + ";");
        EXPECT_EQ(settings[1].statement, std::string("use-card = ") + (r.card ? "1;" : "0;"));
        // Internal memory is what a kit gets without use-card, so that statement is needed for a
        // card slot alone.
        EXPECT_EQ(settings[1].needed, r.card);
        for (const slot_setting& s : settings)
            if (s.needed)
                header = s.statement + "\n" + header;
        dump_fields f = std_fields();
        f.patch = r.patch;
        f.card = r.card;
        // Converts the finished text with zeb and expects the standard dump with nothing but patch
        // and memory changed.
        expect_converted(run_kit(header + "keys:\n"), f);
        EXPECT_STREQ(memory_word(r.card), r.card ? "card" : "internal");
    }
}
