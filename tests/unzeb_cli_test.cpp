// unzeb end to end: the real binary in a temporary directory.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>

#include "dump.h"
#include "harness.h"
#include "dump/layout.h"

// A byte changed and the checksum kept right, so that only that field is wrong.
static std::string changed(size_t at, int value)
{
    // Starts from a dump that is right in each field, so the one byte set below is the only thing
    // to complain of. The offset counts from the dump's first byte, as the messages do when the
    // dump opens the file.
    bytes d = make_dump(rock());
    d[at] = uchar(value);
    // The checksum has to be worked out after the byte is set; the other way round it would belong
    // to the old data and the run could fail on the checksum instead. It also means that a wrong
    // checksum cannot be made with this function: the value set at at_checksum would be
    // overwritten here.
    d[at_checksum] = dump_checksum(d.data());
    return text_of(d);
}

// The short way to run the binary, for tests that need arguments and input files and nothing else.
// A test that needs the environment, a setup step, a look at file contents or a limit fills a
// run_spec itself. Both parameters are taken by value and moved on, so callers can pass braced
// lists.
static run_result unzeb(std::vector<std::string> args, std::map<std::string, std::string> files)
{
    run_spec spec;
    spec.program = UNZEB_BINARY;
    spec.args = std::move(args);
    spec.files = std::move(files);
    return run_zeb(spec);
}

// Stands for a kit file the user already has. A comment line and no more, it cannot be mistaken
// for what unzeb writes, which begins "// Kit read back from", so comparing with it tells whether
// a file was replaced.
static const char* const old_kit = "// my own kit\n";

// Every refusal: exit 1, the one message, and the files as they were.
TEST(UnzebErrors, RefuseWithTheMessageAndLeaveEveryFileAsItWas)
{
    // Changed by hand, since changed() would put the checksum right again. The byte at 460 becomes
    // 0x12 while the data still add up to 0x6A, and the message must give both values.
    std::string bad_sum = rock_dump();
    bad_sum[at_checksum] = 0x12;
    // Offsets in the messages count from the start of the file, not of the dump. With a dump of
    // 462 bytes, the third of three begins at 2 * 462 = 924, and a dump behind a three-byte note
    // message begins at byte 3. One byte inserted at 100 makes the length 463. rock_dump() without
    // arguments is internal patch 3, which is why two of them clash and rock_dump(4) does not.
    struct row {
        const char* what;
        std::vector<std::string> args;
        std::map<std::string, std::string> files;
        // The whole of standard error, compared exactly: a second message or a missing newline
        // fails the row as well.
        std::string err;
    } rows[] = {
        {"checksum", {"-f", "rock.syx"}, {{"rock.syx", bad_sum}, {"rock.kit", old_kit}},
         "unzeb: rock.syx: byte 460: checksum is 0x12; the data give 0x6A.\n"},
        {"key level", {"rock.syx"}, {{"rock.syx", changed(142, 120)}},
         "unzeb: rock.syx: byte 142 (key 45, level): 120 is not between 0 and 100.\n"},
        {"MIDI channel", {"rock.syx"}, {{"rock.syx", changed(2, 0x10)}},
         "unzeb: rock.syx: byte 2 (MIDI channel): 0x10 is not between 0x00 and 0x0F.\n"},
        {"memory", {"rock.syx"}, {{"rock.syx", changed(6, 1)}},
         "unzeb: rock.syx: byte 6 (memory): 0x01 is neither 0x00 (internal) nor 0x02 (card).\n"},
        {"patch", {"rock.syx"}, {{"rock.syx", changed(7, 0x50)}},
         "unzeb: rock.syx: byte 7 (patch): 0x50 is not between 0x40 and 0x4F.\n"},
        {"name", {"rock.syx"}, {{"rock.syx", changed(14, 'x')}},
         "unzeb: rock.syx: byte 14 (name): 0x78 after the name's end, where only 0x00 may stand.\n"},
        {"volume", {"rock.syx"}, {{"rock.syx", changed(18, 101)}},
         "unzeb: rock.syx: byte 18 (volume): 101 is not between 0 and 100.\n"},
        {"output patch", {"rock.syx"}, {{"rock.syx", changed(19, 16)}},
         "unzeb: rock.syx: byte 19 (output patch): 16 is not between 0 and 15.\n"},
        {"too long", {"rock.syx"}, {{"rock.syx", rock_dump().insert(100, "\x01")}},
         "unzeb: rock.syx: byte 0: kit dump is 463 bytes long, not 462.\n"},
        {"cut short by the end", {"rock.syx"}, {{"rock.syx", rock_dump().substr(0, 200)}},
         "unzeb: rock.syx: byte 0: kit dump cut short after 200 bytes, before its F7.\n"},
        {"cut short by a status byte", {"rock.syx"}, {{"rock.syx", "\x90\x24\x40" + rock_dump().substr(0, 50) + "\x90\x24\x40"}},
         "unzeb: rock.syx: byte 3: kit dump cut short after 50 bytes, before its F7.\n"},
        {"bad hex", {"rock.txt"}, {{"rock.txt", "F0 40 09\n20 00 06\nzz\n"}},
         "unzeb: rock.txt: line 3: hex text holds something other than pairs of hex digits.\n"},
        {"no kit dump", {"rock.syx"}, {{"rock.syx", "\x90\x24\x40"}}, "unzeb: rock.syx: holds no kit dump.\n"},
        {"no file", {"none.syx"}, {}, "unzeb: none.syx: can't open the sysex file: No such file or directory.\n"},
        {"same patch twice", {"two.syx", "out/"}, {{"two.syx", rock_dump() + rock_dump(4) + rock_dump()}, {"out/x", ""}},
         "unzeb: two.syx: byte 924: a second kit dump for internal patch 3; the first is at byte 0.\n"},
        {"same patch three times", {"three.syx", "out/"}, {{"three.syx", rock_dump() + rock_dump() + rock_dump()}, {"out/x", ""}},
         "unzeb: three.syx: byte 462: a second kit dump for internal patch 3; the first is at byte 0.\n"
         "unzeb: three.syx: byte 924: a second kit dump for internal patch 3; the first is at byte 0.\n"},
        {"several to standard output", {"two.syx", "-"}, {{"two.syx", rock_dump() + rock_dump(4)}},
         "unzeb: two.syx: 2 kit dumps cannot go to standard output; name a directory.\n"},
        {"several to one file", {"two.syx", "both.kit"}, {{"two.syx", rock_dump() + rock_dump(4)}},
         "unzeb: two.syx: 2 kit dumps cannot go to one kit file; name a directory.\n"},
        {"kit file exists", {"rock.syx"}, {{"rock.syx", rock_dump()}, {"rock.kit", old_kit}},
         "unzeb: rock.kit: the kit file exists; -f replaces it.\n"},
        {"one of several exists", {"two.syx"}, {{"two.syx", rock_dump() + rock_dump(4)}, {"two-04.kit", old_kit}},
         "unzeb: two-04.kit: the kit file exists; -f replaces it.\n"},
        {"the input itself", {"-f", "rock.kit", "rock.kit"}, {{"rock.kit", rock_dump()}},
         "unzeb: rock.kit: the kit file would replace the sysex file.\n"},
        {"no such directory", {"rock.syx", "nowhere/"}, {{"rock.syx", rock_dump()}},
         "unzeb: nowhere/: no such directory.\n"},
        {"no singles file", {"-s", "drums", "rock.syx"}, {{"rock.syx", rock_dump()}},
         "unzeb: can't open singles file \"drums.dat\".\n"},
        {"singles outside the data directory", {"-s", "../drums", "rock.syx"}, {{"rock.syx", rock_dump()}},
         "unzeb: ../drums: the singles file's name cannot stand in a kit file.\n"},
        {"singles by an absolute name", {"-s", "/tmp/drums", "rock.syx"}, {{"rock.syx", rock_dump()}},
         "unzeb: /tmp/drums: the singles file's name cannot stand in a kit file.\n"},
    };
    // These rows do not go through unzeb(), because the contents of the files have to be read
    // back, and that takes an inspect function.
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        run_spec spec;
        spec.program = UNZEB_BINARY;
        spec.args = r.args;
        spec.files = r.files;
        // Filled by the inspect function during run_zeb and compared after it. The files member of
        // the result holds names alone, so it could not show that a file kept its name but lost
        // its contents.
        std::map<std::string, std::string> left;
        // Reads back just the files the row put there. A file that unzeb added is not seen here;
        // the count of names below catches it.
        spec.inspect = [&](const std::string& dir) {
            for (const auto& kv : r.files)
                left[kv.first] = text_of(read_bytes(dir + "/" + kv.first));
        };
        run_result res = run_zeb(spec);
        EXPECT_EQ(res.status, 1);
        EXPECT_EQ(res.err, r.err);
        EXPECT_EQ(res.out, "");
        // The result lists directories as entries of their own, while the row's map names files
        // only. A row with "two.syx" and "out/x" has two files but leaves three names: "out",
        // "out/x" and "two.syx". Hence the one added for rows that have "out/x". A new row with
        // another directory needs its own allowance.
        EXPECT_EQ(res.files.size(), r.files.size() + (r.files.count("out/x") ? 1 : 0)) << "a file was written";
        EXPECT_EQ(left, r.files);
    }
}

// How the kit file's name is made from the arguments and the dumps. Rows succeed without a
// message, and the names left in the directory are the result under test; the contents are looked
// at in other tests.
TEST(UnzebNames, OneDumpSeveralDumpsDirectoriesAndStandardOutput)
{
    // The same patch number in internal and card memory. These are two different patches, so they
    // do not count as a repeat, and the names must keep them apart: "two-03.kit" and
    // "two-card03.kit".
    std::string two = rock_dump(3) + rock_dump(3, true);
    // One dump takes the input's name with its last extension replaced, so "rock.v2.syx" gives
    // "rock.v2.kit". Several dumps add the patch number in two digits. "out" without a slash still
    // counts as a directory because the file "out/a" makes it exist. In the last row the backslash
    // is part of a single file name on this system, yet what stands before it is dropped as a
    // folder would be.
    struct row {
        const char* what;
        std::vector<std::string> args;
        std::map<std::string, std::string> files;
        // All names after the run, directories included, in sorted order: the vectors are compared
        // element by element, so a row written in another order fails.
        std::vector<std::string> left;
    } rows[] = {
        {"beside the input", {"sub/rock.v2.syx"}, {{"sub/rock.v2.syx", rock_dump()}},
         {"sub", "sub/rock.v2.kit", "sub/rock.v2.syx"}},
        {"named, with .kit by default", {"rock.syx", "mine"}, {{"rock.syx", rock_dump()}}, {"mine.kit", "rock.syx"}},
        {"into a directory", {"sub/rock.syx", "out"}, {{"sub/rock.syx", rock_dump()}, {"out/a", ""}},
         {"out", "out/a", "out/rock.kit", "sub", "sub/rock.syx"}},
        {"several, internal and card", {"two.syx"}, {{"two.syx", two}}, {"two-03.kit", "two-card03.kit", "two.syx"}},
        {"several into a directory", {"two.syx", "out/"}, {{"two.syx", two}, {"out/a", ""}},
         {"out", "out/a", "out/two-03.kit", "out/two-card03.kit", "two.syx"}},
        {"standard output", {"rock.syx", "-"}, {{"rock.syx", rock_dump()}}, {"rock.syx"}},
        {"a folder by either separator", {"sub\\rock.syx", "out/"}, {{"sub\\rock.syx", rock_dump()}, {"out/a", ""}},
         {"out", "out/a", "out/rock.kit", "sub\\rock.syx"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        run_result res = unzeb(r.args, r.files);
        EXPECT_EQ(res.status, 0) << res.err;
        EXPECT_EQ(res.err, "");
        // For the row with "-" this is also the proof that no kit file was written beside the
        // input; what went to standard output is not compared here.
        EXPECT_EQ(res.files, r.left);
    }
}

TEST(UnzebNames, StandardInputGoesToStandardOutput)
{
    run_spec spec;
    // The redirection is the shell's work, so the shell is the program that is run. unzeb is the
    // only command in the line, and the shell's exit status is therefore unzeb's own.
    spec.program = "/bin/sh";
    spec.files = {{"rock.syx", rock_dump()}};
    spec.args = {"-c", std::string(UNZEB_BINARY) + " - < rock.syx"};
    run_result res = run_zeb(spec);
    EXPECT_EQ(res.status, 0) << res.err;
    // 65 is the length of the expected text with both newlines, so the blank line after the
    // heading is checked too. With no file name to show, the heading says "standard input".
    EXPECT_EQ(res.out.substr(0, 65), "// Kit read back from standard input, byte 0: internal patch 3.\n\n");
    // The leading newline ties the match to the start of a line. Without a singles file the sound
    // is written by its number, A1; the test with -s below expects a name in the same place.
    EXPECT_NE(res.out.find("\nC1  A1  C3  0  100  A;\n"), std::string::npos) << res.out;
    EXPECT_EQ(res.files, std::vector<std::string>{"rock.syx"});
}

// The singles file is found in zeb_dir as zeb finds it; the other settings of zeb's
// environment do not concern unzeb, so a bad zeb_channel does not stop it.
TEST(UnzebNames, SinglesAreFoundInTheDataDirectory)
{
    run_spec spec;
    spec.program = UNZEB_BINARY;
    // The name is given without folder or extension: "drums" together with zeb_dir "sets/" must
    // lead to "sets/drums.dat". The "-" sends the kit to standard output, where the checks below
    // can search it.
    spec.args = {"-s", "drums", "rock.syx", "-"};
    spec.files = {{"rock.syx", rock_dump()}, {"sets/drums.dat", "Kick\nSnare\n"}};
    spec.env = {{"zeb_dir", "sets/"}, {"zeb_channel", "abc"}};
    run_result res = run_zeb(spec);
    EXPECT_EQ(res.status, 0) << res.err;
    // Two names instead of 64 bring a warning, not a refusal, so the status stays 0 and the kit is
    // still written.
    EXPECT_EQ(res.err, "unzeb: warning: expected 64 lines in singles file; found 2.\n");
    // The kit file names the singles file as -s gave it, without the folder or the extension.
    EXPECT_NE(res.out.find("singles = \"drums\";\n"), std::string::npos) << res.out;
    // The sound that is A1 without a singles file comes out as the first line of that file,
    // "Kick". The rest of the line is unchanged.
    EXPECT_NE(res.out.find("\nC1  \"Kick\"  C3  0  100  A;\n"), std::string::npos) << res.out;
}

// Two runs of one spec, which differ in the file size limit alone: the first must replace the old
// kit file, the second must fail and leave it whole.
TEST(UnzebReplace, ForceReplacesAndAFailedReplacementKeepsTheOldFile)
{
    run_spec spec;
    spec.program = UNZEB_BINARY;
    spec.args = {"-f", "rock.syx"};
    spec.files = {{"rock.syx", rock_dump()}, {"rock.kit", old_kit}};
    // Asks run_zeb to hand back the contents of this file in the result's dump member, which stays
    // empty if there is nothing to hand back.
    spec.output = "rock.kit";
    run_result res = run_zeb(spec);
    EXPECT_EQ(res.status, 0) << res.err;
    // An ASSERT and not an EXPECT, because the next check dereferences the optional, and doing
    // that to an empty one is undefined.
    ASSERT_TRUE(res.dump.has_value());
    EXPECT_EQ(text_of(*res.dump).substr(0, 22), "// Kit read back from ");

    spec.fsize_limit = 10;  // the new kit file cannot be written whole
    // This run starts again from the files of the spec, with old_kit in place, and not from what
    // the first run left. Otherwise the comparison with old_kit below could not hold.
    res = run_zeb(spec);
    EXPECT_EQ(res.status, 1);
    EXPECT_EQ(res.err, "unzeb: rock.kit: can't write the kit file.\n");
    ASSERT_TRUE(res.dump.has_value());
    EXPECT_EQ(text_of(*res.dump), old_kit);
    // The two names also show that the attempt left no half-written file of another name behind.
    EXPECT_EQ(res.files, (std::vector<std::string>{"rock.kit", "rock.syx"}));
}

TEST(UnzebCheckOnly, OneLinePerDumpAndTheStatusOfTheWhole)
{
    // A four-byte sysex message of another kind stands between two kit dumps. It begins at byte
    // 462, right after the first dump, and pushes the second to 462 + 4 = 466; the listing and the
    // warning must give these offsets.
    std::string mixed = rock_dump(3) + "\xF0\x41\x10\xF7" + rock_dump(5, true);
    run_result res = unzeb({"-t", "mixed.syx", "rock.syx"}, {{"mixed.syx", mixed}, {"rock.syx", rock_dump()}});
    // A message that is no kit dump is skipped with a warning and does not count as a failure. The
    // status would be 1 if one of the kit dumps were bad.
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.out,
              "mixed.syx: byte 0: internal patch 3, MIDI channel 10, \"Rock\", 1 key, checksum ok\n"
              "mixed.syx: byte 466: card patch 5, MIDI channel 10, \"Rock\", 1 key, checksum ok\n"
              "rock.syx: byte 0: internal patch 3, MIDI channel 10, \"Rock\", 1 key, checksum ok\n");
    EXPECT_EQ(res.err, "unzeb: warning: mixed.syx: byte 462: not a kit dump; skipped.\n");
    EXPECT_EQ(res.files, (std::vector<std::string>{"mixed.syx", "rock.syx"}));

    // Two kinds of failure in one run. A bad dump still gets its line on standard output, with the
    // reason on standard error; a file without dumps gets a message and no line. That both
    // messages are there shows that the first failure does not end the run.
    res = unzeb({"-t", "bad.syx", "empty.syx"}, {{"bad.syx", changed(18, 101)}, {"empty.syx", ""}});
    EXPECT_EQ(res.status, 1);
    EXPECT_EQ(res.out, "bad.syx: byte 0: bad kit dump\n");
    EXPECT_EQ(res.err,
              "unzeb: bad.syx: byte 18 (volume): 101 is not between 0 and 100.\n"
              "unzeb: empty.syx: holds no kit dump.\n");

    // No error limit: a dump with a fault in every key block still lets the next
    // file be listed.
    bytes all_bad = make_dump(rock());
    // Sets the level of each key to 101, one above the highest allowed value of 100. block_at
    // gives the start of a key's block in the dump, and dump_at the place of the level within it.
    for (int k = 0; k < dump_keys; k++)
        all_bad[size_t(block_at(k) + fields[level_id].dump_at)] = 101;
    // Once after the loop is enough, since the checksum depends on the final bytes. Without it the
    // run could complain of the checksum, and the count of messages below would no longer be one
    // for each key.
    all_bad[at_checksum] = dump_checksum(all_bad.data());
    res = unzeb({"-t", "bad.syx", "rock.syx"}, {{"bad.syx", text_of(all_bad)}, {"rock.syx", rock_dump()}});
    EXPECT_EQ(res.status, 1);
    EXPECT_EQ(res.out, "bad.syx: byte 0: bad kit dump\n"
                       "rock.syx: byte 0: internal patch 3, MIDI channel 10, \"Rock\", 1 key, checksum ok\n");
    // Each message ends in one newline, so counting newlines counts messages: one for each key,
    // and none beyond them.
    EXPECT_EQ(std::count(res.err.begin(), res.err.end(), '\n'), dump_keys);
    EXPECT_EQ(res.err.find("too many errors"), std::string::npos);

    // A file name's control bytes are escaped in its lines as in its messages.
    res = unzeb({"-t", "\x1b[2Jrock\x7f.syx", "bad\x07.syx"},
                {{"\x1b[2Jrock\x7f.syx", rock_dump() + "\xF0\x41\x10\xF7"}, {"bad\x07.syx", changed(18, 101)}});
    // The 1 comes from the second file's bad volume. The stray message in the first file only
    // warns.
    EXPECT_EQ(res.status, 1);
    EXPECT_EQ(res.out, "\\x1B[2Jrock\\x7F.syx: byte 0: internal patch 3, MIDI channel 10, \"Rock\", 1 key, checksum ok\n"
                       "bad\\x07.syx: byte 0: bad kit dump\n");
    EXPECT_EQ(res.err, "unzeb: warning: \\x1B[2Jrock\\x7F.syx: byte 462: not a kit dump; skipped.\n"
                       "unzeb: bad\\x07.syx: byte 18 (volume): 101 is not between 0 and 100.\n");
}

// Sending a bank with two dumps for one patch would replace the first: -t tells it
// as the decoding refuses it, but as a warning, and still lists both. A bad dump
// for that patch is no second dump.
TEST(UnzebCheckOnly, ASecondDumpForAPatchIsFlagged)
{
    // Five dumps of 462 bytes, starting at 0, 462, 924, 1386 and 1848. The one at 462 is a card
    // patch and clashes with nothing. The bad one starts at 1386, so its volume is at 1386 + 18 =
    // 1404. The two repeats of internal patch 3 are at 924 and 1848, and both refer to the first
    // at byte 0.
    std::string bank = rock_dump(3) + rock_dump(3, true) + rock_dump(3) + changed(18, 101) + rock_dump(3);
    run_result res = unzeb({"-t", "bank.syx"}, {{"bank.syx", bank}});
    EXPECT_EQ(res.status, 1);  // the bad dump's
    // Each dump is told of as it ends, in the file's order.
    EXPECT_EQ(res.err, "unzeb: warning: bank.syx: byte 924: a second kit dump for internal patch 3; the first is at byte 0.\n"
                       "unzeb: bank.syx: byte 1404 (volume): 101 is not between 0 and 100.\n"
                       "unzeb: warning: bank.syx: byte 1848: a second kit dump for internal patch 3; the first is at byte 0.\n");
    // One line for each dump, the repeats and the bad one included.
    EXPECT_EQ(std::count(res.out.begin(), res.out.end(), '\n'), 5);

    // A bank of repeats is told of 100 times, then once, whether checked or decoded;
    // -t still lists every dump.
    std::string repeats;
    // 103 dumps of one patch are the first and 102 repeats. 100 repeats are told of, and the last
    // two fall under the single closing message, so the limit is really passed and not just
    // reached.
    for (int n = 0; n < 103; n++)
        repeats += rock_dump(3);
    std::string told;
    // Repeat n starts at 462 * n, because the first dump takes bytes 0 to 461. The loop stops at
    // 100, the last repeat that has a message of its own.
    for (int n = 1; n <= 100; n++)
        told += "unzeb: warning: many.syx: byte " + std::to_string(462 * n) +
                ": a second kit dump for internal patch 3; the first is at byte 0.\n";
    res = unzeb({"-t", "many.syx"}, {{"many.syx", repeats}});
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.err, told + "unzeb: warning: many.syx: further kit dumps for patches already seen are skipped without a message.\n");
    // The limit holds for the messages, not for the listing: all 103 lines are there.
    EXPECT_EQ(std::count(res.out.begin(), res.out.end(), '\n'), 103);
    res = unzeb({"many.syx", "out/"}, {{"many.syx", repeats}, {"out/x", ""}});
    EXPECT_EQ(res.status, 1);
    std::string as_errors = told;
    // Turns the expected warnings into the expected errors by cutting out "warning: ", which is 9
    // characters long. After each cut the search goes on from the same place, now the text behind
    // the cut, so it moves forward until nothing is found.
    for (size_t at = 0; (at = as_errors.find("warning: ", at)) != std::string::npos;)
        as_errors.erase(at, 9);
    EXPECT_EQ(res.err, as_errors + "unzeb: many.syx: further kit dumps for patches already seen are skipped without a message.\n");

    // From here the same kind of file, two dumps of one patch, goes through the three modes. -t
    // and -j warn and end with 0; decoding refuses and ends with 1, since two dumps would claim
    // one kit file.
    res = unzeb({"-t", "two.syx"}, {{"two.syx", rock_dump(3) + rock_dump(3)}});
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.err, "unzeb: warning: two.syx: byte 462: a second kit dump for internal patch 3; the first is at byte 0.\n");
    EXPECT_EQ(res.out, "two.syx: byte 0: internal patch 3, MIDI channel 10, \"Rock\", 1 key, checksum ok\n"
                       "two.syx: byte 462: internal patch 3, MIDI channel 10, \"Rock\", 1 key, checksum ok\n");
    res = unzeb({"-j", "two.syx"}, {{"two.syx", rock_dump(3) + rock_dump(3)}});
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.err, "unzeb: warning: two.syx: byte 462: a second kit dump for internal patch 3; the first is at byte 0.\n");
    res = unzeb({"two.syx", "out/"}, {{"two.syx", rock_dump(3) + rock_dump(3)}, {"out/x", ""}});
    EXPECT_EQ(res.status, 1);
    EXPECT_EQ(res.err, "unzeb: two.syx: byte 462: a second kit dump for internal patch 3; the first is at byte 0.\n");
    // Not even the first dump, which is good in itself, was written to the directory.
    EXPECT_EQ(res.files, (std::vector<std::string>{"out", "out/x", "two.syx"}));
}

// Held in full, because it is compared in two places: alone on standard output for -h and --help,
// and after the one-line reason on standard error for a misuse. A change to the program's usage
// text has to be made here as well.
static const char* const unzeb_usage =
    "Usage: unzeb [-f] [-s <singles file>] <sysex file> [<kit file> | <directory>/]\n"
    "       unzeb -t <sysex file>...\n"
    "       unzeb -j [-s <singles file>] <sysex file>...\n"
    "       unzeb -h | --help | --version\n"
    "Reads the XD-5 kit dumps of a sysex file back into kit files.\n"
    "   -f: replace kit files that exist.\n"
    "   -s: write singles by their names in the singles file.\n"
    "   -t: check the dumps and list them; write nothing.\n"
    "   -j: check the dumps and print them as JSON; write nothing.\n"
    "A <sysex file> or <kit file> of \"-\" is standard input or output.\n";

// A misuse ends with 2, which sets it apart from the 1 of a file that could not be read or
// converted. The table below also fixes which complaint wins when a command line has several
// faults.
TEST(UnzebCommandLine, UsageHelpAndVersion)
{
    // Each misuse is told in one line, then the usage text; nothing is read.
    const struct {
        // Some rows have two faults. With "-t a.syx -s drums" the place of the option is told
        // before the clash of -t with -s. A lone "-s" is told of its missing value, not of the
        // missing sysex file. In "-f -s drums" the last word is the value of -s, so no sysex file
        // is left. -h counts only when it stands alone: with a file after it, it is an unknown
        // option.
        std::vector<std::string> args;
        const char* why;
    } unusable[] = {
        {{}, "give at least one sysex file."},
        {{"-f", "-s", "drums"}, "give at least one sysex file."},
        {{"-t"}, "give at least one sysex file."},
        {{"-x", "a.syx"}, "unknown option \"-x\"."},
        {{"a.syx", "--force"}, "options come before the files; -- before a file name that begins with -."},
        {{"-h", "a.syx"}, "unknown option \"-h\"."},
        {{"-tf", "a.syx"}, "-t and -j take no -f or -s."},
        {{"-\x1b[2J", "a.syx"}, "unknown option \"-\\x1B[2J\"."},
        {{"a.syx", "b", "c"}, "give one sysex file and at most one kit file or directory."},
        {{"-t", "-f", "a.syx"}, "-t and -j take no -f or -s."},
        {{"-t", "a.syx", "-s", "drums"}, "options come before the files; -- before a file name that begins with -."},
        {{"-sdrums", "-t", "a.syx", "b.syx"}, "-t and -j take no -f or -s."},
        {{"-s"}, "-s needs a file name."},
        {{"a.syx", "-s"}, "options come before the files; -- before a file name that begins with -."},
        {{"-s", "", "a.syx"}, "-s needs a file name."},
        {{"a.syx", ""}, "the kit file name is empty."},
        {{"-f", "a.syx", ""}, "the kit file name is empty."},
        {{"-j"}, "give at least one sysex file."},
        {{"-j", "-t", "a.syx"}, "-t and -j take no -f or -s."},
        {{"-j", "-f", "a.syx"}, "-t and -j take no -f or -s."},
        {{"-j", "-z", "a.syx"}, "unknown option \"-z\"."},
    };
    for (const auto& row : unusable) {
        // The rows have no label, so the trace prints the arguments themselves.
        SCOPED_TRACE(testing::PrintToString(row.args));
        // "a.syx" is there and good in each row, so a refusal can come from the command line alone
        // and not from a file that is missing.
        run_result res = unzeb(row.args, {{"a.syx", rock_dump()}});
        EXPECT_EQ(res.status, 2);
        EXPECT_EQ(res.err, "unzeb: " + std::string(row.why) + "\n" + unzeb_usage);
        EXPECT_EQ(res.out, "");
        EXPECT_EQ(res.files, std::vector<std::string>{"a.syx"});
    }
    // A later -s holds, as a later flag does for zeb.
    run_result twice = unzeb({"-s", "none", "-s", "drums", "a.syx", "-"}, {{"a.syx", rock_dump()}, {"drums.dat", "Kick\n"}});
    EXPECT_EQ(twice.status, 0);
    EXPECT_EQ(twice.err, "unzeb: warning: expected 64 lines in singles file; found 1.\n");
    EXPECT_NE(twice.out.find("singles = \"drums\";"), std::string::npos);
    // Help that was asked for is a success: it goes to standard output with status 0, without a
    // reason line before it.
    for (const char* help : {"-h", "--help"}) {
        run_result res = unzeb({help}, {});
        EXPECT_EQ(res.status, 0);
        EXPECT_EQ(res.out, unzeb_usage);
        EXPECT_EQ(res.err, "");
    }
    run_result res = unzeb({"--version"}, {});
    EXPECT_EQ(res.status, 0);
    // ZEB_VERSION must be a string literal, since it is joined to its neighbours when the test is
    // compiled.
    EXPECT_EQ(res.out, "unzeb " ZEB_VERSION "\n");
}


// What follows the file name and ": " in the listing of -t for rock_dump(). The rows below put
// their own name before it, such as "-x.syx: " or "standard input: ".
static const char* const rock_line = "byte 0: internal patch 3, MIDI channel 10, \"Rock\", 1 key, checksum ok\n";

// Command lines as scripts write them: flags grouped, a value joined to its flag, --
// before names that begin with -, - for standard input. An option after a file is
// refused, never taken for a file name. Each row: what is printed, the status, and
// the files left.
TEST(UnzebCommandLine, FlagsGroupValuesJoinAndDashesEndTheOptions)
{
    // Builds the whole of standard error for a misuse, so that a row gives just the reason.
    auto misused = [](const std::string& why) { return "unzeb: " + why + "\n" + unzeb_usage; };
    const std::string kick = "unzeb: warning: expected 64 lines in singles file; found 1.\n";
    const std::string after = "options come before the files; -- before a file name that begins with -.";
    // Rows that must be refused start with a kit file in place. If a misplaced -f were obeyed
    // after all, old_kit would be gone from it.
    const std::map<std::string, std::string> rock_and_old = {{"rock.syx", rock_dump()}, {"rock.kit", old_kit}};
    const std::map<std::string, std::string> with_singles = {
        {"rock.syx", rock_dump()}, {"rock.kit", old_kit}, {"drums.dat", "Kick\n"}};
    // How a group is read: in "-fsdrums", f is a flag and s takes the rest, "drums", as its value;
    // in "-fs drums" nothing is left in the group, so s takes the next argument. "-ts" with
    // nothing after it is told of the missing value before the clash of -t and -s. In "-fx" the
    // message names the bad letter as "-x", not the group.
    const struct row {
        const char* what;
        std::vector<std::string> args;  // with "<" standing for "- < rock.syx", run by the shell
        std::map<std::string, std::string> files;
        int status;
        std::string out;  // the start of standard output; empty: nothing
        std::string err;
        std::vector<std::string> left;
        // Both empty in rows where no kit file is looked at; the file is then neither read nor
        // searched.
        std::string kit, kit_holds;  // a kit file and a line it holds
    } rows[] = {
        {"grouped flags, the value after them", {"-fs", "drums", "rock.syx"}, with_singles, 0, "", kick,
         {"drums.dat", "rock.kit", "rock.syx"}, "rock.kit", "singles = \"drums\";\n"},
        {"grouped flags, the value joined", {"-fsdrums", "rock.syx"}, with_singles, 0, "", kick,
         {"drums.dat", "rock.kit", "rock.syx"}, "rock.kit", "singles = \"drums\";\n"},
        {"a joined value, then a grouped check", {"-sdrums", "-j", "rock.syx"}, with_singles, 0,
         "[\n  {\"file\": \"rock.syx\"", kick, {"drums.dat", "rock.kit", "rock.syx"}, "", ""},
        {"-- before a sysex file that begins with -", {"-t", "--", "-x.syx"}, {{"-x.syx", rock_dump()}}, 0,
         std::string("-x.syx: ") + rock_line, "", {"-x.syx"}, "", ""},
        {"-- before a kit file that begins with -", {"--", "rock.syx", "-out"}, {{"rock.syx", rock_dump()}}, 0, "", "",
         {"-out.kit", "rock.syx"}, "-out.kit", "C1  A1  C3  0  100  A;\n"},
        {"-- alone is no file", {"-t", "--"}, {{"rock.syx", rock_dump()}}, 2, "",
         misused("give at least one sysex file."), {"rock.syx"}, "", ""},
        {"- is standard input", {"-t", "<"}, {{"rock.syx", rock_dump()}}, 0, std::string("standard input: ") + rock_line,
         "", {"rock.syx"}, "", ""},
        {"- is standard input after --", {"-f", "--", "<"}, {{"rock.syx", rock_dump()}}, 0,
         "// Kit read back from standard input, byte 0: internal patch 3.\n", "", {"rock.syx"}, "", ""},
        {"a flag after the sysex file", {"rock.syx", "-f"}, rock_and_old, 2, "", misused(after),
         {"rock.kit", "rock.syx"}, "rock.kit", old_kit},
        {"a flag after the kit file", {"rock.syx", "rock.kit", "-f"}, rock_and_old, 2, "", misused(after),
         {"rock.kit", "rock.syx"}, "rock.kit", old_kit},
        {"a flag after the files of -t", {"-t", "rock.syx", "-j"}, rock_and_old, 2, "", misused(after),
         {"rock.kit", "rock.syx"}, "", ""},
        {"-- after a file", {"-t", "rock.syx", "--", "-x.syx"}, {{"rock.syx", rock_dump()}, {"-x.syx", rock_dump()}}, 2,
         "", misused(after), {"-x.syx", "rock.syx"}, "", ""},
        {"-s after a file", {"rock.syx", "-s"}, rock_and_old, 2, "", misused(after), {"rock.kit", "rock.syx"}, "", ""},
        {"an unknown flag in a group", {"-fx", "rock.syx"}, rock_and_old, 2, "", misused("unknown option \"-x\"."),
         {"rock.kit", "rock.syx"}, "rock.kit", old_kit},
        {"a long option", {"--force", "rock.syx"}, rock_and_old, 2, "", misused("unknown option \"--force\"."),
         {"rock.kit", "rock.syx"}, "rock.kit", old_kit},
        {"-s ends a group without its value", {"-ts"}, {}, 2, "", misused("-s needs a file name."), {}, "", ""},
        {"-s as the last argument", {"-f", "-s"}, {}, 2, "", misused("-s needs a file name."), {}, "", ""},
        {"-t and -j grouped", {"-tj", "rock.syx"}, {{"rock.syx", rock_dump()}}, 2, "",
         misused("-t and -j take no -f or -s."), {"rock.syx"}, "", ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        run_spec spec;
        spec.program = UNZEB_BINARY;
        spec.args = r.args;
        spec.files = r.files;
        // back() needs at least one argument, so a row with an empty list cannot be added here
        // without a test for it first.
        if (r.args.back() == "<") {
            std::string command = std::string(UNZEB_BINARY);
            // Puts together the arguments before the "<": {"-f", "--", "<"} becomes the binary's
            // name, then "-f -- - < rock.syx". They are joined without quotes, so such a row must
            // not hold spaces or characters that mean something to the shell. Writing n + 1 <
            // size() leaves out the last argument without a subtraction that could wrap round.
            for (size_t n = 0; n + 1 < r.args.size(); n++)
                command += " " + r.args[n];
            spec.program = "/bin/sh";
            spec.args = {"-c", command + " - < rock.syx"};
        }
        std::string kit;
        spec.inspect = [&](const std::string& dir) {
            if (!r.kit.empty())
                kit = file_text(dir + "/" + r.kit);
        };
        run_result res = run_zeb(spec);
        EXPECT_EQ(res.status, r.status);
        EXPECT_EQ(res.err, r.err);
        // Empty has to be handled apart: the check in the other branch compares only as many
        // characters as the row gives, and with none given it would accept any output.
        if (r.out.empty()) {
            EXPECT_EQ(res.out, "");
        } else {
            EXPECT_EQ(res.out.substr(0, r.out.size()), r.out);
        }
        EXPECT_EQ(res.files, r.left);
        // For most refusals this finds old_kit, which proves the file was left alone; for the runs
        // that succeed it finds a line that only the new kit has.
        if (!r.kit.empty()) {
            EXPECT_NE(kit.find(r.kit_holds), std::string::npos) << kit;
        }
    }
}

// A file that cannot be opened or created is told with the system's reason, and
// nothing is written.
TEST(UnzebErrors, OpenAndCreateFailuresSayWhy)
{
    const struct row {
        const char* what;
        std::vector<std::string> args;
        std::map<std::string, std::string> files;
        // Changes what the spec's files look like before the program runs, such as their
        // permissions. It is nullptr where the plain files are enough.
        std::function<void(const std::string&)> setup;
        // Set in the rows that rely on permission bits. Root is not held back by them, so run as
        // root the program would succeed where the row expects "Permission denied".
        bool as_other_user;
        std::string err;
    } rows[] = {
        {"a missing sysex file", {"none.syx"}, {}, nullptr, false,
         "unzeb: none.syx: can't open the sysex file: No such file or directory.\n"},
        {"a missing sysex file with -t", {"-t", "rock.syx", "none.syx"}, {{"rock.syx", rock_dump()}}, nullptr, false,
         "unzeb: none.syx: can't open the sysex file: No such file or directory.\n"},
        {"a directory as the sysex file", {"-j", "dir.syx"}, {{"dir.syx/x", ""}}, nullptr, false,
         "unzeb: dir.syx: can't open the sysex file: Is a directory.\n"},
        {"an unreadable sysex file", {"rock.syx"}, {{"rock.syx", rock_dump()}},
         [](const std::string& dir) { chmod((dir + "/rock.syx").c_str(), 0200); }, true,
         "unzeb: rock.syx: can't open the sysex file: Permission denied.\n"},
        {"a kit file in a missing directory", {"rock.syx", "none/rock.kit"}, {{"rock.syx", rock_dump()}}, nullptr, false,
         "unzeb: none/rock.kit: can't create the kit file: No such file or directory.\n"},
        {"a kit file in a directory that may not be written", {"rock.syx", "ro/"}, {{"rock.syx", rock_dump()}, {"ro/x", ""}},
         [](const std::string& dir) { chmod((dir + "/ro").c_str(), 0555); }, true,
         "unzeb: ro/rock.kit: can't create the kit file: Permission denied.\n"},
        {"replacing a kit file in a directory that may not be written", {"-f", "rock.syx", "ro/"},
         {{"rock.syx", rock_dump()}, {"ro/rock.kit", old_kit}},
         [](const std::string& dir) { chmod((dir + "/ro").c_str(), 0555); }, true,
         "unzeb: ro/rock.kit: can't create the kit file: Permission denied.\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        run_spec spec;
        spec.program = UNZEB_BINARY;
        spec.args = r.args;
        spec.files = r.files;
        // Where the program cannot be run as such a user, this row alone is passed over.
        // GTEST_SKIP would return from the test and drop the rows after it too, so a line is
        // printed and the loop goes on.
        if (r.as_other_user && !as_user_not_root(spec)) {
            std::printf("skipped \"%s\": %s\n", r.what, not_root_skip);
            continue;
        }
        std::map<std::string, std::string> left;
        spec.setup = r.setup;
        spec.inspect = [&](const std::string& dir) {
            // The setup made this directory 0555, in which a user who is not root can remove
            // nothing. Write permission is given back once the program has run.
            if (r.files.count("ro/x") || r.files.count("ro/rock.kit"))
                chmod((dir + "/ro").c_str(), 0755);
            for (const auto& kv : r.files)
                left[kv.first] = file_text(dir + "/" + kv.first);
        };
        run_result res = run_zeb(spec);
        EXPECT_EQ(res.status, 1);
        EXPECT_EQ(res.err, r.err);
        // As the result names directories too, one is added for "ro" and one for "dir.syx", which
        // here is a directory. The row with "dir.syx/x" has one file and must leave two names. A
        // leftover of a failed attempt to create the kit file would push the count up.
        EXPECT_EQ(res.files.size(), r.files.size() + (r.files.count("ro/x") || r.files.count("ro/rock.kit") ? 1 : 0) +
                                        (r.files.count("dir.syx/x") ? 1 : 0))
            << "a file was written";
        EXPECT_EQ(left, r.files);
    }
}
// Three different patches, so none is refused as a repeat. Their kit files are "three-01.kit" to
// "three-03.kit", and the tests below put their obstacle at the second or third, where earlier
// files could already have been put in place.
static std::string bank_of_three() { return rock_dump(1) + rock_dump(2) + rock_dump(3); }

// A kit file is put in place only when every kit file of the run is written: a fault
// at the third name leaves no kit file and no new file behind.
TEST(UnzebReplace, ABankIsWrittenWholeOrNotAtAll)
{
    // The symbolic link in the third row points into a directory that does not exist. The name is
    // thus taken, but not by a directory, and creating the file through it fails with "No such
    // file or directory". The last row shows that a single dump, named without a number, meets the
    // same check.
    struct row {
        const char* what;
        std::vector<std::string> args;
        std::string err;
        std::function<void(const std::string&)> setup;
        // What is left apart from "rock.syx", which is added for each row below. "three-01.kit"
        // and "three-02.kit" are in none of the lists: that is the point of the test.
        std::vector<std::string> left;
    } rows[] = {
        {"a directory at the third name", {"three.syx", "o/"}, "unzeb: o/three-03.kit: a directory has that name.\n",
         [](const std::string& dir) { mkdir((dir + "/o/three-03.kit").c_str(), 0755); },
         {"o", "o/three-03.kit", "three.syx"}},
        {"a directory at the third name, with -f", {"-f", "three.syx", "o/"},
         "unzeb: o/three-03.kit: a directory has that name.\n",
         [](const std::string& dir) { mkdir((dir + "/o/three-03.kit").c_str(), 0755); },
         {"o", "o/three-03.kit", "three.syx"}},
        {"the third cannot be created, with -f", {"-f", "three.syx", "o/"},
         "unzeb: o/three-03.kit: can't create the kit file: No such file or directory.\n",
         [](const std::string& dir) { symlink("nodir/k.kit", (dir + "/o/three-03.kit").c_str()); },
         {"o", "o/three-03.kit", "three.syx"}},
        {"a directory at the one name", {"-f", "rock.syx"}, "unzeb: rock.kit: a directory has that name.\n",
         [](const std::string& dir) { mkdir((dir + "/rock.kit").c_str(), 0755); }, {"o", "rock.kit", "three.syx"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        run_spec spec;
        spec.program = UNZEB_BINARY;
        spec.args = r.args;
        spec.files = {{"three.syx", bank_of_three()}, {"rock.syx", rock_dump()}};
        // The directory "o" has to exist before the row's own step runs, because three of the four
        // steps make something inside it.
        spec.setup = [&](const std::string& dir) {
            mkdir((dir + "/o").c_str(), 0755);
            r.setup(dir);
        };
        std::vector<std::string> left = r.left;
        left.push_back("rock.syx");
        // The added name belongs in the middle: "o", "rock.kit", "rock.syx", "three.syx". Without
        // the sort the comparison with the result would fail on order alone.
        std::sort(left.begin(), left.end());
        run_result res = run_zeb(spec);
        EXPECT_EQ(res.status, 1);
        EXPECT_EQ(res.err, r.err);
        EXPECT_EQ(res.files, left);
    }
}

// A kit-file argument naming a pipe or a device is used as named and written in place,
// with or without -f: it replaces no file.
TEST(UnzebNames, APipeOrADeviceIsWrittenAsNamed)
{
    run_spec spec;
    spec.program = "/bin/sh";
    // The reader is started first and in the background, because opening a pipe for writing waits
    // until someone opens it for reading. The status of unzeb is kept in s, since wait would
    // replace it, and wait is needed so that cat has written all of "got" before the shell ends.
    spec.args = {"-c", "cat pipe > got & " + std::string(UNZEB_BINARY) + " rock.syx pipe; s=$?; wait; exit $s"};
    spec.files = {{"rock.syx", rock_dump()}};
    spec.setup = [](const std::string& dir) { ASSERT_EQ(mkfifo((dir + "/pipe").c_str(), 0644), 0); };
    spec.output = "got";
    run_result res = run_zeb(spec);
    EXPECT_EQ(res.status, 0) << res.err;
    ASSERT_TRUE(res.dump);
    // 54 characters take the heading as far as the word "patch". This checks that the kit's text
    // came through the pipe from its start.
    EXPECT_EQ(text_of(*res.dump).substr(0, 54), "// Kit read back from rock.syx, byte 0: internal patch");
    EXPECT_NE(text_of(*res.dump).find("\nC1  A1  C3  0  100  A;\n"), std::string::npos);
    // "pipe" is still there and there is no "pipe.kit": the default extension that turns "mine"
    // into "mine.kit" is not added to the name of a pipe.
    EXPECT_EQ(res.files, (std::vector<std::string>{"got", "pipe", "rock.syx"}));

    // This skips the device half alone. The checks on the pipe have been made by now, and a
    // failure among them still counts.
    if (!can_make_devices())
        GTEST_SKIP() << "only root may make the private null device this test writes to";
    for (const std::vector<std::string>& args : {std::vector<std::string>{"rock.syx", "null"}, {"-f", "rock.syx", "null"}}) {
        SCOPED_TRACE(args[0]);
        run_spec dev;
        dev.program = UNZEB_BINARY;
        dev.args = args;
        dev.files = {{"rock.syx", rock_dump()}};
        dev.setup = [](const std::string& dir) { ASSERT_TRUE(make_private_device(dir + "/null", null_device)); };
        // Starts as false, so the test fails if the inspect function does not run or the device
        // was replaced by an ordinary file, which the list of names could not tell.
        bool still_device = false;
        dev.inspect = [&](const std::string& dir) { still_device = is_char_device(dir + "/null"); };
        res = run_zeb(dev);
        EXPECT_EQ(res.status, 0) << res.err;
        EXPECT_EQ(res.err, "");
        EXPECT_TRUE(still_device);
        EXPECT_EQ(res.files, (std::vector<std::string>{"null", "rock.syx"}));
    }
}

// An immutable or append-only kit file cannot be replaced, root neither: it is found
// before any kit file of the bank is put in place. Setting either flag needs root and
// a file system that keeps it.
TEST(UnzebReplace, AnImmutableOrAppendOnlyKitFileStopsTheBankBeforeAnyIsInPlace)
{
    // The letters are those of chattr: i makes a file immutable, a append-only. Each gets a run
    // and a directory of its own.
    for (const char* flag : {"i", "a"}) {
        SCOPED_TRACE(flag);
        run_spec spec;
        spec.program = UNZEB_BINARY;
        spec.args = {"-f", "three.syx", "o/"};
        // Two old kit files, but only the third gets the flag. The first could be replaced without
        // trouble, so finding old_kit in it afterwards shows that the fault was met before
        // anything was put in place.
        spec.files = {{"three.syx", bank_of_three()}, {"o/three-01.kit", old_kit}, {"o/three-03.kit", old_kit}};
        bool set = false;
        spec.setup = [&](const std::string& dir) {
            // chattr ends with 0 only when it has set the flag. The result is kept, because both
            // the undo step and the decision to skip depend on it.
            set = std::system(("chattr +" + std::string(flag) + " " + dir + "/o/three-03.kit 2>/dev/null").c_str()) == 0;
        };
        std::map<std::string, std::string> after;
        spec.inspect = [&](const std::string& dir) {
            for (const char* n : {"o/three-01.kit", "o/three-03.kit"})
                after[n] = text_of(read_bytes(dir + "/" + n));
        };
        // A file with either flag cannot be deleted, not even by root, so the flag must come off
        // before the temporary directory can be removed. If that fails the test fails too, rather
        // than leave the file behind without a word.
        spec.undo = [&](const std::string& dir) {
            if (set && std::system(("chattr -" + std::string(flag) + " " + dir + "/o/three-03.kit").c_str()) != 0)
                ADD_FAILURE() << "the kit file keeps its flag";
        };
        run_result res = run_zeb(spec);
        // Known only now, since the flag is tried inside run_zeb. The skip returns from the whole
        // test, so when i cannot be set, a is not tried.
        if (!set)
            GTEST_SKIP() << "chattr needs root and a file system that keeps the flag";
        EXPECT_EQ(res.status, 1);
        EXPECT_EQ(res.err, "unzeb: o/three-03.kit: can't write the kit file.\n");
        EXPECT_EQ(after["o/three-01.kit"], old_kit);
        EXPECT_EQ(after["o/three-03.kit"], old_kit);
        // There was no "three-02.kit" before the run and there is none after it.
        EXPECT_EQ(res.files, (std::vector<std::string>{"o", "o/three-01.kit", "o/three-03.kit", "three.syx"}));
    }
}

// In a sticky directory that anyone may write, another user's kit file cannot be
// replaced by the caller: it is found before any kit file of the bank is put in place.
// Giving the files to another user needs root.
TEST(UnzebReplace, AnotherUsersKitFileInASharedDirectoryStopsTheBank)
{
    if (!can_run_as_other_user())
        GTEST_SKIP() << "only root may give files to another user, and the built unzeb must be one a user who is not root can run";
    run_spec spec;
    spec.program = UNZEB_BINARY;
    // The caller must not be root, whom the sticky bit does not stop.
    spec.other_user = true;
    spec.args = {"-f", "three.syx", "shared/"};
    spec.files = {{"three.syx", bank_of_three()}, {"shared/three-03.kit", old_kit}};
    spec.setup = [](const std::string& dir) {
        const std::string shared = dir + "/shared";
        // In a sticky directory a file may be renamed over or removed by its owner, by the
        // directory's owner or by root. Both the file and the directory go to root here, so none
        // of these is the caller. If the directory stayed the caller's, the replacement would be
        // allowed.
        ASSERT_EQ(chown((shared + "/three-03.kit").c_str(), 0, 0), 0);
        ASSERT_EQ(chown(shared.c_str(), 0, 0), 0);
        // 01777 is the sticky bit with write permission for all, as on /tmp. The caller can create
        // new files here, so the run fails at the old file and not earlier.
        ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    };
    spec.output = "shared/three-03.kit";
    run_result res = run_zeb(spec);
    EXPECT_EQ(res.status, 1);
    EXPECT_EQ(res.err, "unzeb: shared/three-03.kit: can't write the kit file.\n");
    ASSERT_TRUE(res.dump);
    EXPECT_EQ(text_of(*res.dump), old_kit);
    EXPECT_EQ(res.files, (std::vector<std::string>{"shared", "shared/three-03.kit", "three.syx"}));
}

// A rename that fails after another succeeded needs a fault of the file system; strace
// injects one into the second rename. The message names the kit file already in place.
TEST(UnzebReplace, AFaultAfterAKitFileIsInPlaceNamesIt)
{
    const char* const strace = "/usr/bin/strace";
    run_spec probe;
    probe.program = strace;
    probe.args = {"-qq", "-o", "trace.txt", "/bin/true"};
    // That strace is there is not enough: a container may forbid tracing. So it is tried on a
    // program that does nothing but succeed. The file test comes first, and a missing strace is
    // not run at all.
    if (access(strace, X_OK) != 0 || run_zeb(probe).status != 0)
        GTEST_SKIP() << "strace is missing or may not trace here, so no rename can be made to fail";
    run_spec spec;
    spec.program = strace;
    // Only rename calls are traced, and the second fails with EIO without reaching the file
    // system. -o sends the trace to a file and -qq keeps strace's own notices away; both matter,
    // because standard error is compared exactly below.
    spec.args = {"-qq", "-o", "trace.txt", "-e", "trace=rename", "-e", "inject=rename:error=EIO:when=2",
                 UNZEB_BINARY, "-f", "three.syx", "o/"};
    spec.env = {{"ASAN_OPTIONS", "detect_leaks=0"}};  // the leak check cannot run under a tracer
    spec.files = {{"three.syx", bank_of_three()}, {"o/three-01.kit", old_kit}, {"o/three-02.kit", old_kit},
                  {"o/three-03.kit", old_kit}};
    std::map<std::string, std::string> after;
    spec.inspect = [&](const std::string& dir) {
        for (const char* n : {"o/three-01.kit", "o/three-02.kit", "o/three-03.kit"})
            after[n] = text_of(read_bytes(dir + "/" + n));
    };
    run_result res = run_zeb(spec);
    EXPECT_EQ(res.status, 1);
    // The file that failed comes first, then the one that had already been replaced, so the user
    // knows which kit is new. The third is not mentioned, as it was never put in place.
    EXPECT_EQ(res.err, "unzeb: o/three-02.kit: can't write the kit file.\n"
                       "unzeb: o/three-01.kit: already in place when a later kit file failed.\n");
    // The first rename went through, so this file holds the new kit. The two below it are as they
    // were.
    EXPECT_NE(after["o/three-01.kit"], old_kit);
    EXPECT_EQ(after["o/three-02.kit"], old_kit);
    EXPECT_EQ(after["o/three-03.kit"], old_kit);
    // "trace.txt" is strace's. Apart from it there are just the files of the spec, so the new
    // versions of the second and third kit file were cleared away after the failure.
    EXPECT_EQ(res.files, (std::vector<std::string>{"o", "o/three-01.kit", "o/three-02.kit", "o/three-03.kit",
                                                   "three.syx", "trace.txt"}));
}
