// The cap on a message that may come many times: the turns of a run of messages.
#include <gtest/gtest.h>

#include <string>

#include "diag/cap.h"

namespace {

// A run of turns as one letter each: t(ell), f(urther), s(ilent).
std::string turns(int limit, int messages)
{
    message_cap cap{limit};
    std::string seen;
    for (int n = 0; n < messages; n++)
        seen += "tfs"[cap.next()];
    return seen;
}

TEST(MessageCap, TellsTheFirstLimitThenSaysFurtherOnceThenNothing)
{
    struct row {
        int limit;
        int messages;
        const char* expected;
    };
    const row rows[] = {
        {3, 2, "tt"},        // under the cap: no further line
        {3, 3, "ttt"},       // exactly the cap: still no further line
        {3, 4, "tttf"},      // the first past the cap is the further line
        {3, 7, "tttfsss"},   // then silence
        {1, 3, "tfs"},
        {0, 2, "fs"},        // a cap of none says only that messages go untold
    };
    for (const row& r : rows) {
        SCOPED_TRACE("limit " + std::to_string(r.limit) + ", " + std::to_string(r.messages) + " messages");
        EXPECT_EQ(turns(r.limit, r.messages), r.expected);
    }
    EXPECT_EQ(turns(100, 102), std::string(100, 't') + "fs");  // the programs' caps
}

// The free function, for a count kept elsewhere, gives the turns the struct gives.
TEST(MessageCap, TurnAfterACountKeptElsewhere)
{
    EXPECT_EQ(cap_turn_after(0, 100), cap_tell);
    EXPECT_EQ(cap_turn_after(99, 100), cap_tell);
    EXPECT_EQ(cap_turn_after(100, 100), cap_further);
    EXPECT_EQ(cap_turn_after(101, 100), cap_silent);
}

// The count stops once the messages fall silent, so that a flood cannot overflow it.
TEST(MessageCap, StopsCountingWhenSilent)
{
    message_cap cap{2};
    for (int n = 0; n < 1000; n++)
        cap.next();
    EXPECT_EQ(cap.told, 3);
    EXPECT_EQ(cap.next(), cap_silent);
}

}  // namespace
