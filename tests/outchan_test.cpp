// Output channels: what a number written as a key's channel stands for, and the text a
// destination has in messages.
#include "model/outchan.h"

#include <gtest/gtest.h>

#include <string>

#include "capture.h"

namespace {

TEST(Outchan, ANumberStandsForALetterADestinationOrAnIndividualOutput)
{
    struct row {
        int number;
        const char* channel;
    };
    // Rows stand on both sides of each bound: 99 is still a plain destination and 100 the first
    // letter, 115 the last letter and 116 the first individual output. A letter is the number less
    // 100, an output the number less 115: 122 gives I7.
    const row rows[] = {
        {0, "+0"},         {-7, "-7"},        {7, "+7"},         {99, "+99"},
        {100, "letter 0"}, {107, "letter 7"}, {108, "letter 8"}, {115, "letter 15"},
        {116, "I1"},       {121, "I6"},       {122, "I7"},       {-32768, "-32768"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.number);
        EXPECT_EQ(described(chan_of_number(r.number)), r.channel);
    }
}

TEST(Outchan, AnIBelowOneReadsAsTheNumber115PlusItsNumber)
{
    EXPECT_EQ(described(chan_of_indi(1)), "I1");
    EXPECT_EQ(described(chan_of_indi(9999)), "I9999");
    // 115 + 0 is the last letter's number; -15 gives 100, the first letter, and -16 gives 99, a
    // plain destination.
    EXPECT_EQ(described(chan_of_indi(0)), "letter 15");
    EXPECT_EQ(described(chan_of_indi(-15)), "letter 0");
    EXPECT_EQ(described(chan_of_indi(-16)), "+99");
}

TEST(Outchan, DestinationsMatchByKindAndNumber)
{
    EXPECT_TRUE(same_destination(indi_chan(3), indi_chan(3)));
    EXPECT_FALSE(same_destination(indi_chan(3), stereo_chan(3)));
    EXPECT_FALSE(same_destination(stereo_chan(-3), stereo_chan(3)));
}

}  // namespace
