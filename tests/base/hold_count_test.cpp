// The data-protection hold: each owner lowers only its own hold.
#include "base/hold_count.hpp"

#include <gtest/gtest.h>

using varuno::base::Hold;
using varuno::base::HoldCount;

TEST(HoldCount, StaysRaisedUntilEveryOwnerHasLowered) {
    HoldCount count;
    EXPECT_TRUE(count.raise_alone());
    count.raise();  // a second owner that must not be refused
    EXPECT_FALSE(count.raise_alone());
    count.lower();
    EXPECT_TRUE(count.load());  // the first owner still holds it
    count.lower();
    EXPECT_FALSE(count.load());
}

TEST(HoldCount, AKeptHoldOutlivesItsOwner) {
    HoldCount count;
    {
        count.raise();
        Hold ended(count);
        count.raise();
        Hold kept(count);
        kept.keep();
    }
    EXPECT_TRUE(count.load());
}
