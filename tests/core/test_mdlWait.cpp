/*
 * Checks WaitSeconds against a manual clock and pump. A wait must last at least its span and end
 * within 100 ms of it. A wall date near midnight must not shorten it. Zero or negative spans
 * return without waiting on the pump.
 */
#include <gtest/gtest.h>

#include "core/mdlWait.h"
#include "platform/testing/Doubles.h"

using platform::testing::ManualClock;
using platform::testing::ManualPump;

TEST(WaitSeconds, ReturnsWhenTheSpanHasPassedOnTheMonotonicClock) {
    ManualClock clock;
    ManualPump pump(&clock);
    const int64_t start = clock.ms;
    WaitSeconds(1.5);
    EXPECT_GE(clock.ms - start, 1500);
    EXPECT_LT(clock.ms - start, 1600);
    EXPECT_GE(pump.waits, 1);
}

TEST(WaitSeconds, EndsOnTimeAcrossMidnight) {
    ManualClock clock;
    ManualPump pump(&clock);
    // Only the wall date moves to just before midnight; the elapsed span is still measured on
    // clock.ms.
    clock.date = {2026, 12, 14, 23, 59, 59};
    const int64_t start = clock.ms;
    WaitSeconds(0.5);
    EXPECT_GE(clock.ms - start, 500);
}

TEST(WaitSeconds, ZeroOrNegativeReturnsAtOnce) {
    ManualClock clock;
    ManualPump pump(&clock);
    WaitSeconds(0);
    WaitSeconds(-3);
    EXPECT_EQ(pump.waits, 0);
}
