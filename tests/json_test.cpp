// JSON strings of any bytes, and the object of one checked dump.
#include <gtest/gtest.h>

#include <string>

#include "dump.h"
#include "dump/dumpjson.h"
#include "kit/kit.h"
#include "diag/json.h"
#include "text/strdict.h"

TEST(JsonString, AnyBytesGiveAValidStringThatLosesNothing)
{
    struct row {
        const char* what;
        std::string in;
        std::string out;
    } rows[] = {
        {"plain", "disco.syx", "\"disco.syx\""},
        {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
        {"control bytes and DEL", "a\tb\x01\x1f\x7f", "\"a\\u0009b\\u0001\\u001F\\u007F\""},
        {"UTF-8 of two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\xA5\x81", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\xA5\x81\""},
        {"lone high bytes as Latin-1", "\xE9\xFF", "\"\\u00E9\\u00FF\""},
        {"a sequence cut short", "\xE2\x82.", "\"\\u00E2\\u0082.\""},
        {"an overlong form", "\xC0\xAF", "\"\\u00C0\\u00AF\""},
        {"a surrogate", "\xED\xA0\x80", "\"\\u00ED\\u00A0\\u0080\""},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\"\\u00F4\\u0090\\u0080\\u0080\""},
        {"a sequence cut by the end", "x\xF0\x9F", "\"x\\u00F0\\u009F\""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(json_string(r.in.c_str()), r.out);
    }
}


TEST(DumpJson, ASoundDumpInKitFileUnitsAndAnUnsoundOneByItsPlace)
{
    dump_fields f;
    f.channel = 10;
    f.patch = 16;
    f.card = true;
    f.name = "Rock \\";
    f.volume = 90;
    // Stored from 0 but printed from 1, so 2 comes out as "output": 3.
    f.outpatch = 2;
    // The arguments are single, channel, level, pitch and tune; channel 0 prints as "A" and 7 as
    // "H". The two keys are the ends of the keyboard, 21 and 108.
    f.keys[21] = key(1, 0, 100, 60, 0);
    f.keys[108] = key(64, 7, 0, 115, -50);
    // Single 64 has no entry here, so the second key's object must leave "name" out.
    string_dict names(num_singles, single_name_len);
    names.add_string("Kick", 1);
    names.add_string("", 2);
    EXPECT_EQ(dump_json("r.syx", found_of(make_dump(f), 462), &names),
              "  {\"file\": \"r.syx\", \"byte\": 462, \"sound\": true,\n"
              "   \"memory\": \"card\", \"patchnum\": 16, \"MIDI-channel\": 10, \"name\": \"Rock \\\\\",\n"
              "   \"volume\": 90, \"output\": 3,\n"
              "   \"keys\": [\n"
              "     {\"key\": {\"note\": \"A-1\", \"number\": 21}, \"single\": {\"bank\": \"A1\", \"number\": 1, \"name\": \"Kick\"}, "
              "\"pitch\": {\"note\": \"C3\", \"number\": 60}, \"tune\": 0, \"level\": 100, \"channel\": \"A\"},\n"
              "     {\"key\": {\"note\": \"C7\", \"number\": 108}, \"single\": {\"bank\": \"D16\", \"number\": 64}, "
              "\"pitch\": {\"note\": \"G7\", \"number\": 115}, \"tune\": -50, \"level\": 0, \"channel\": \"H\"}\n"
              "   ]}");
    f.keys.clear();
    EXPECT_NE(dump_json("r.syx", found_of(make_dump(f), 0), nullptr).find("\"keys\": []}"), std::string::npos);
    // An unsound dump yields its file, place and verdict, and none of its fields, which could not
    // be relied on.
    EXPECT_EQ(dump_json("r\x01.syx", found_of(make_dump(f), 924, false), nullptr),
              "  {\"file\": \"r\\u0001.syx\", \"byte\": 924, \"sound\": false}");
}
