// The figures of a running operation: bytes done of the total, the time since the operation
// began, and the time left of the current phase at its rate so far; a new phase (a count that
// falls back, a new total) starts the estimate again.
#include <gtest/gtest.h>

#include "Progress.h"

namespace {

TEST(ProgressClock, StartMiddleAndEndOfATransfer) {
    ProgressClock clock;
    clock.Start(1000);
    ProgressFigures f = clock.Update(0, 4096, 1000);
    EXPECT_EQ(f.done, 0u);
    EXPECT_EQ(f.total, 4096u);
    EXPECT_EQ(f.elapsedMs, 0);
    EXPECT_EQ(f.remainingMs, -1); // nothing done yet: no estimate
    f = clock.Update(1024, 4096, 3000);
    EXPECT_EQ(f.elapsedMs, 2000);
    EXPECT_EQ(f.remainingMs, 6000); // 1024 bytes in 2 s: 3072 more in 6 s
    f = clock.Update(4096, 4096, 9000);
    EXPECT_EQ(f.elapsedMs, 8000);
    EXPECT_EQ(f.remainingMs, 0);
}

TEST(ProgressClock, ANewPhaseStartsTheEstimateAgain) {
    ProgressClock clock;
    clock.Start(0);
    clock.Update(0, 0, 0);       // an erase: nothing counted
    clock.Update(0, 600, 45000); // the write begins after a 45 s erase
    ProgressFigures f = clock.Update(300, 600, 46000);
    EXPECT_EQ(f.elapsedMs, 46000);  // since the operation began
    EXPECT_EQ(f.phaseMs, 1000);     // since the write began
    EXPECT_EQ(f.remainingMs, 1000); // at the write's own rate
    clock.Update(600, 600, 47000);
    clock.Update(0, 600, 47000); // the verify: the count falls back
    f = clock.Update(200, 600, 47500);
    EXPECT_EQ(f.remainingMs, 1000);
    EXPECT_EQ(f.elapsedMs, 47500);
}

TEST(ProgressClock, AWaitBeforeTheFirstByteDoesNotSlowTheEstimate) {
    ProgressClock clock;
    clock.Start(0);
    clock.Update(0, 6000, 0);    // Program's count, its total known from the start
    clock.Update(0, 6000, 5000); // five seconds of erase: nothing counted
    const ProgressFigures f = clock.Update(600, 6000, 6000);
    EXPECT_EQ(f.elapsedMs, 6000);
    EXPECT_EQ(f.phaseMs, 1000);
    EXPECT_EQ(f.remainingMs, 9000); // 600 bytes a second since the first byte went
}

TEST(ProgressClock, NoEstimateWithoutATotal) {
    ProgressClock clock;
    clock.Start(0);
    const ProgressFigures f = clock.Update(0, 0, 5000);
    EXPECT_EQ(f.total, 0u);
    EXPECT_EQ(f.elapsedMs, 5000);
    EXPECT_EQ(f.remainingMs, -1);
}

TEST(FormatDuration, MinutesAndSecondsThenHours) {
    struct Case {
        long long ms;
        const char* text;
    };
    const Case cases[] = {{0, "0:00"},     {499, "0:00"},     {500, "0:01"},        {59499, "0:59"},
                          {60000, "1:00"}, {754000, "12:34"}, {3723000, "1:02:03"}, {-20, "0:00"}};
    for (const Case& c : cases) {
        EXPECT_EQ(FormatDuration(c.ms), c.text) << c.ms;
    }
}

} // namespace
