// The string dictionary: fill order, exact search, shortened keys and overflow.
#include <gtest/gtest.h>

#include <string>

#include "capture.h"
#include "text/strdict.h"

TEST(StringDict, FindsExactKeysAndTheFirstOfEqualOnes)
{
    string_dict d(8, 8);
    EXPECT_EQ(d.find_string("+3"), -1);  // empty dictionary
    stdout_capture cap;
    d.add_string("+3", 0);
    d.add_string("I1", 1);
    d.add_string("+3", 2);
    d.add_string("", 3);
    EXPECT_EQ(d.find_string("+3"), 0);
    EXPECT_EQ(d.find_string("I1"), 1);
    EXPECT_EQ(d.find_string("i1"), -1);  // letter case matters
    EXPECT_EQ(d.find_string(""), 3);
    EXPECT_EQ(d.find_string("+"), -1);
    EXPECT_EQ(d.find_string("+30"), -1);
    EXPECT_EQ(d.size(), 4);
    EXPECT_EQ(cap.text(), "");
}

// Every key of a full dictionary is found, and a key is found as a span of a longer text,
// as the record reader looks a single's name up where it stands on the line.
TEST(StringDict, FindsEveryKeyOfAFullDictionaryAlsoAsASpan)
{
    string_dict d(64, 11);
    for (int n = 1; n <= 64; n++)
        d.add_string(("s" + std::to_string(n)).c_str(), n);
    for (int n = 1; n <= 64; n++)
        EXPECT_EQ(d.find_string(("s" + std::to_string(n)).c_str()), n) << n;
    const char line[] = "single = \"s12\"; // s99999999999";
    EXPECT_EQ(d.find_span(line + 10, 3), 12);
    EXPECT_EQ(d.find_span(line + 10, 2), 1);
    EXPECT_EQ(d.find_span(line + 10, 0), -1);
    EXPECT_EQ(d.find_span(line + 19, 12), -1);  // longer than any key
}

TEST(StringDict, KeepsItsOwnCopyOfEachKey)
{
    string_dict d(2, 11);
    char name[] = "Kick";
    d.add_string(name, 7);
    name[0] = 'S';
    EXPECT_EQ(d.find_string("Kick"), 7);
    EXPECT_EQ(d.find_string("Sick"), -1);
}

TEST(StringDict, ShortensLongKeysWithAWarning)
{
    struct row {
        std::string key, warning, found_by, not_found_by;
    };
    // "Snare Drum1" has exactly 11 characters and is kept whole; one more is cut. The searched
    // string is not shortened, so the 12-character key that was added no longer finds its own
    // entry.
    const row rows[] = {
        {"Snare Drum1", "", "Snare Drum1", "Snare Drum"},
        {"Snare Drum12", "warning: \"Snare Drum12\" truncated to 11 characters.\n", "Snare Drum1",
         "Snare Drum12"},
        {std::string(40, 'x'), "warning: \"" + std::string(40, 'x') + "\" truncated to 11 characters.\n",
         std::string(11, 'x'), std::string(12, 'x')},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.key);
        string_dict d(64, 11);
        stdout_capture cap;
        d.add_string(r.key.c_str(), 42);
        EXPECT_EQ(cap.text(), r.warning);
        EXPECT_EQ(d.find_string(r.found_by.c_str()), 42);
        EXPECT_EQ(d.find_string(r.not_found_by.c_str()), -1);
    }
}

TEST(StringDictDeathTest, OverflowEndsTheRunNamingTheString)
{
    string_dict d(8, 8);
    const char* const dests[] = {"-7", "-3", "+0", "+3", "+7", "I1", "I2", "I3"};
    for (int n = 0; n < 8; n++)
        d.add_string(dests[n], n);
    EXPECT_EQ(d.find_string("I3"), 7);  // the eighth fits
    // EXPECT_EXIT runs the statement in a child process and matches that child's stderr, so the
    // message written to stdout has to be redirected first.
    EXPECT_EXIT((stdout_to_stderr(), d.add_string("I4", 8)), ::testing::ExitedWithCode(1),
                "^fatal: dictionary overflow on \"I4\"\\.\n$");
}

TEST(StringDictDeathTest, ADictionaryOfNoEntriesTakesNone)
{
    string_dict d(0, 8);
    EXPECT_EQ(d.find_string(""), -1);
    EXPECT_EXIT((stdout_to_stderr(), d.add_string("x", 0)), ::testing::ExitedWithCode(1),
                "^fatal: dictionary overflow on \"x\"\\.\n$");
}
