// The programmer's door as a front end sees it: the progress figures it computes on its own
// clock from the tick that starts an operation, a request that comes while another operation
// is queued or running, and the abort with and without its question. Everything here goes
// through Programmer's public calls; the board is the simulated one on a pty.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "ProgrammerTestSupport.h"

namespace {

using namespace tarnwik_test;

constexpr std::uint32_t IMAGE_BYTES = 4096; // many blocks: a write runs over many ticks

TEST(DoorProgress, CountsFromTheTickThatStartsTheOperationAndStopsAtItsEnd) {
    Rig rig;
    ASSERT_TRUE(rig.board.Ok());
    const Image image = Bytes(0x1000, IMAGE_BYTES);
    ASSERT_TRUE(rig.Load(image));

    ASSERT_TRUE(rig.programmer.Request(OP_WRITE));
    // Queued, not started: no figures yet, whatever the load before it counted.
    ProgressFigures figures = rig.programmer.Progress();
    EXPECT_EQ(figures.done, 0u);
    EXPECT_EQ(figures.total, 0u);
    EXPECT_EQ(figures.elapsedMs, 0);

    const std::int32_t startedMs = rig.clock.nowMs; // the tick about to run starts the write
    ASSERT_TRUE(rig.driver.Tick());
    bool sawMiddle = false;
    while (rig.programmer.CurrentOperation() == OP_WRITE) {
        figures = rig.programmer.Progress();
        EXPECT_EQ(figures.total, IMAGE_BYTES);
        EXPECT_LE(figures.done, figures.total);
        // On the door's clock, which the driver moves on after each tick.
        EXPECT_EQ(figures.elapsedMs, rig.clock.nowMs - startedMs);
        EXPECT_LE(figures.phaseMs, figures.elapsedMs);
        if (figures.done > 0 && figures.done < figures.total) {
            sawMiddle = true;
            EXPECT_GE(figures.remainingMs, 0) << "an estimate once bytes are done";
        }
        ASSERT_TRUE(rig.driver.Tick());
        ASSERT_LT(rig.driver.ticks, 10000);
    }
    EXPECT_TRUE(sawMiddle) << "the write ran over several ticks";
    EXPECT_EQ(rig.Text(), "Wrote 4096 bytes.");

    // Ended: the figures stay as the end left them while the clock runs on.
    const ProgressFigures ended = rig.programmer.Progress();
    EXPECT_EQ(ended.done, IMAGE_BYTES);
    EXPECT_EQ(ended.total, IMAGE_BYTES);
    EXPECT_EQ(ended.remainingMs, 0);
    ASSERT_TRUE(rig.driver.RunUntilIdle(10));
    rig.clock.Advance(5000);
    EXPECT_EQ(rig.programmer.Progress().elapsedMs, ended.elapsedMs);
    EXPECT_GT(ended.elapsedMs, 0);
}

// A request while another operation is queued (before its first tick) or running (part of its
// blocks exchanged).
struct BusyCase {
    const char* name;
    OperationCode running;
    OperationCode refused;
    int ticksFirst; // ticks of the running operation before the second request
    const char* endText;
};

class DoorBusy : public testing::TestWithParam<BusyCase> {};

TEST_P(DoorBusy, IsRefusedAndTheRunningOperationEndsAsItWouldHave) {
    const BusyCase& c = GetParam();
    Rig rig;
    ASSERT_TRUE(rig.board.Ok());
    const Image image = Bytes(0x2000, IMAGE_BYTES, 7);
    ASSERT_TRUE(rig.Load(image));
    if (c.running == OP_VERIFY || c.running == OP_READ) {
        PresetImage(rig.board.Board(), BoardMemory::Primary, image);
        rig.programmer.SetReadRange(ReadRange{0x2000, IMAGE_BYTES}); // a read of the image's part alone
    }
    rig.board->ClearRequests();
    ASSERT_TRUE(rig.programmer.Request(c.running));
    for (int i = 0; i < c.ticksFirst; ++i) {
        ASSERT_TRUE(rig.driver.Tick());
    }
    ASSERT_EQ(rig.programmer.CurrentOperation(), c.running);
    const int wakes = rig.shell.wakes;

    EXPECT_FALSE(rig.programmer.Request(c.refused));
    EXPECT_EQ(rig.programmer.CurrentOperation(), c.running);
    EXPECT_TRUE(rig.shell.boxes.empty());
    EXPECT_EQ(rig.shell.wakes, wakes);

    ASSERT_TRUE(rig.driver.RunUntilIdle(10000));
    EXPECT_EQ(rig.Text(), c.endText);
    EXPECT_TRUE(rig.shell.boxes.empty());
    EXPECT_FALSE(rig.programmer.Aborted());
    // Only the first operation's requests reached the board, and it did what that one asks.
    for (const BoardRequest& request : rig.board->Requests()) {
        EXPECT_NE(request.code, BOARD_ERASE_PRIMARY) << c.name;
    }
    EXPECT_EQ(BoardImage(rig.board.Board(), BoardMemory::Primary, image), image);

    // Idle again: the same request is taken.
    EXPECT_TRUE(rig.programmer.Request(c.refused));
    EXPECT_EQ(rig.programmer.CurrentOperation(), c.refused);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DoorBusy,
    testing::Values(BusyCase{"EraseWhileAWriteRuns", OP_WRITE, OP_ERASE, 3, "Wrote 4096 bytes."},
                    BusyCase{"EraseWhileAWriteIsQueued", OP_WRITE, OP_ERASE, 0, "Wrote 4096 bytes."},
                    BusyCase{"EraseWhileAVerifyRuns", OP_VERIFY, OP_ERASE, 3, "Device verified."},
                    BusyCase{"ProgramWhileAReadRuns", OP_READ, OP_PROGRAM, 3, "Done."}),
    [](const testing::TestParamInfo<BusyCase>& info) { return std::string(info.param.name); });

// The abort: with its question (answered yes or no) or without it, in the middle of a write.
struct AbortCase {
    const char* name;
    bool withQuestion;
    bool answer;
    bool aborted;
};

class DoorAbort : public testing::TestWithParam<AbortCase> {};

TEST_P(DoorAbort, EndsTheOperationAtTheNextTickOrLetsItRun) {
    const AbortCase& c = GetParam();
    Rig rig;
    ASSERT_TRUE(rig.board.Ok());
    const Image image = Bytes(0x0, IMAGE_BYTES, 3);
    ASSERT_TRUE(rig.Load(image));
    rig.shell.boxes.clear();
    ASSERT_TRUE(rig.programmer.Request(OP_WRITE));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(rig.driver.Tick());
    }
    ASSERT_EQ(rig.programmer.CurrentOperation(), OP_WRITE);

    rig.shell.answer = c.answer;
    if (c.withQuestion) {
        rig.programmer.AbortClick();
        ASSERT_EQ(rig.shell.boxes.size(), 1u);
        EXPECT_EQ(rig.shell.boxes[0].caption, "Abort Operation");
        EXPECT_EQ(rig.shell.boxes[0].kind, BoxKind::Question);
        ASSERT_FALSE(rig.shell.beeps.empty());
        EXPECT_EQ(rig.shell.beeps.back(), BeepKind::Question);
    } else {
        rig.programmer.RequestAbort();
        EXPECT_TRUE(rig.shell.boxes.empty());
    }
    EXPECT_EQ(rig.programmer.AbortRequested(), c.aborted);
    rig.shell.answer = true;

    ASSERT_TRUE(rig.driver.Tick());
    if (c.aborted) {
        EXPECT_EQ(rig.programmer.CurrentOperation(), OP_NONE) << "ended at the next tick";
        EXPECT_EQ(rig.shell.LastStatus(), "Operation aborted");
        EXPECT_LT(rig.programmer.Progress().done, IMAGE_BYTES);
    }
    ASSERT_TRUE(rig.driver.RunUntilIdle(10000));
    EXPECT_EQ(rig.programmer.Aborted(), c.aborted);
    EXPECT_FALSE(rig.programmer.AbortRequested());
    if (c.aborted) {
        EXPECT_EQ(rig.shell.LastStatus(), "Operation aborted");
    } else {
        EXPECT_EQ(rig.Text(), "Wrote 4096 bytes.");
    }
    EXPECT_EQ(rig.shell.boxes.size(), c.withQuestion ? 1u : 0u) << "no error box after an abort";
    if (!c.aborted) {
        EXPECT_EQ(BoardImage(rig.board.Board(), BoardMemory::Primary, image), image);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DoorAbort,
                         testing::Values(AbortCase{"QuestionAnsweredYes", true, true, true},
                                         AbortCase{"QuestionAnsweredNo", true, false, false},
                                         AbortCase{"WithoutTheQuestion", false, true, true}),
                         [](const testing::TestParamInfo<AbortCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(DoorAbort, AskedForWhileIdleIsClearedByTheIdleTickAndStopsNothingLater) {
    Rig rig;
    ASSERT_TRUE(rig.board.Ok());
    ASSERT_TRUE(rig.Load(Bytes(0x0, 256)));
    rig.programmer.RequestAbort();
    EXPECT_TRUE(rig.programmer.AbortRequested());
    EXPECT_TRUE(rig.programmer.NeedsTicks()) << "a tick must come to clear it";
    ASSERT_TRUE(rig.driver.RunUntilIdle(10));
    EXPECT_FALSE(rig.programmer.AbortRequested());
    EXPECT_TRUE(rig.Run(OP_WRITE));
    EXPECT_FALSE(rig.programmer.Aborted());
    EXPECT_EQ(rig.Text(), "Wrote 256 bytes.");
}

} // namespace
