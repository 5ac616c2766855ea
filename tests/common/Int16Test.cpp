/*
 * Checks that Int16 holds exactly the signed 16-bit range: it throws OverflowError past either end
 * and keeps its value when an increment fails.
 */
#include "common/Int16.h"

#include <gtest/gtest.h>

TEST(Int16, CountsUpToTheLimitThenThrows)
{
    Int16 counter(32766);
    ++counter;
    EXPECT_EQ(counter.value(), 32767);
    EXPECT_THROW(++counter, OverflowError);
    EXPECT_EQ(counter.value(), 32767); // unchanged by the failed step
    EXPECT_THROW(Int16(-32769), OverflowError);
    EXPECT_EQ(Int16(-32768).value(), -32768);
}
