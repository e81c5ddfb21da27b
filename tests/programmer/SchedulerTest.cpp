// The scheduler's tick, window-free: the file-size panel, the idle tick, the port error with its
// two texts, dropped codes, the frame-ready hand-over, abort, final answers and the "Command
// Error" box, the abort question and the request handlers.
#include <gtest/gtest.h>

#include <filesystem>
#include <termios.h>
#include <unistd.h>

#include "CommandLine.h"
#include "Exchange.h"
#include "FileSizeText.h"
#include "Files.h"
#include "HandBoard.h"
#include "Operations.h"
#include "SchedulerHarness.h"
#include "TempFolder.h"

namespace {

using namespace tarnwik_test;

using Bytes = std::vector<std::uint8_t>;

// A port failure is told twice: this short text goes to the status bar and the longer one below
// into the box.
constexpr const char* PORT_ERROR_STATUS = "Serial Communication error - Command aborted.";
constexpr const char* PORT_ERROR_BOX =
    "Selected serial port is not available.Make sure that selected port is "
    "present and board is connected to it.";

struct SizeCase {
    std::uint32_t bytes;
    const char* text;
};

// A value moves to the next unit only when it exceeds 1024 of the current one, so 1024 stays in
// bytes and 1048576 reads 1024.000 KB. One byte more gives 1025 / 1024 = 1.001 KB, rounded to
// three places. The largest 32-bit size is still shown in MB.
TEST(FormatFileSize, UnitsArePowersOfTwoAndComparisonsStrict) {
    const SizeCase cases[] = {
        {0, "0 Bytes"},           {1, "1 Bytes"},        {1024, "1024 Bytes"},        {1025, "1.001 KB"},
        {1048576, "1024.000 KB"}, {1048577, "1.000 MB"}, {0xFFFFFFFF, "4096.000 MB"},
    };
    for (const SizeCase& c : cases) {
        EXPECT_EQ(FormatFileSize(c.bytes), c.text) << c.bytes;
    }
}

// Holds a whole programmer without a window. The test plays the board by hand over a
// pseudo-terminal and decides when a tick happens, so the state can be examined between any two
// ticks. Members are built in the order of their declaration: the programmer needs the clock and
// the shell, and the hand needs the state and the pseudo-terminal.
class TickTest : public testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test goes on without its
    // pseudo-terminal.
    void SetUp() override { ASSERT_TRUE(pty.Ok()); }
    void UnavailablePort() { SelectPort(state, "/dev/no-such-tarnwik-port"); }

    TestClock clock;
    LoggingShell shell;
    Programmer programmer{shell, clock.Options()};
    ProgrammerState& state = StateOf(programmer); // inside the programmer
    RawPty pty;
    HandBoard hand{state, pty, clock};
};

TEST_F(TickTest, IdleTickShowsTheSizeClearsTheAbortAndLeavesTheStatus) {
    RequestAbort(state);
    state.scheduler.MarkBusy(); // as a tick of an operation leaves it
    // Switched on after the set-up, so that the log holds just what the tick itself reports.
    shell.logBusy = true;
    hand.Tick();
    EXPECT_EQ(shell.fileSizeText, "0 Bytes");
    EXPECT_EQ(state.scheduler.Busy(), false);
    EXPECT_EQ(state.scheduler.AbortRequested(), false);
    EXPECT_EQ(shell.log, (std::vector<std::string>{"idle"}));
}

TEST_F(TickTest, PortErrorEndsTheRequestWithItsTwoTextsAndNoStep) {
    UnavailablePort();
    // A step that ran would replace this text, so finding it again at the end shows that none did.
    state.scheduler.Message().Set("Earlier text");
    shell.logBusy = true;
    ASSERT_TRUE(RequestOperation(state, OP_ERASE));
    hand.Tick();
    // The log fixes the order: the status text comes first, then the sound, then the box. With
    // busy logging on, the absence of a busy entry shows that the controls were left alone.
    EXPECT_EQ(shell.log, (std::vector<std::string>{"status:" + std::string(PORT_ERROR_STATUS), "beep:warning",
                                                   "box:Command Error:" + std::string(PORT_ERROR_BOX)}));
    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_EQ(shell.boxes[0].kind, BoxKind::Error);
    EXPECT_EQ(shell.portStatusText, "Not Available");
    EXPECT_EQ(state.scheduler.Current(), OP_NONE);
    EXPECT_EQ(state.scheduler.Busy(), false); // the controls were never made busy
    EXPECT_STREQ(state.scheduler.Message().c_str(), "Earlier text");
    // A sub-state other than 0 would make a later operation in that slot start in the middle.
    for (const OperationSlot& slot : state.scheduler.Slots()) {
        EXPECT_EQ(slot.subState, 0);
    }
    EXPECT_FALSE(state.link.port->IsOpen());
}

// Loading a file does not involve the board, so the tick must run it without trying the port;
// otherwise the port error would end it.
TEST_F(TickTest, OpenFileRunsWithNoPortAvailable) {
    UnavailablePort();
    const TempFolder dir;
    const std::string name = dir.File("open.hex");
    ASSERT_TRUE(WriteWholeFile(name, ":0400000001020304F2\n:00000001FF\n"));
    state.fileName = name;
    ASSERT_TRUE(RequestOperation(state, OP_OPEN_FILE));
    hand.Tick();
    // With the source file gone, the size shown by the next tick can come only from what was
    // loaded.
    std::filesystem::remove(name);
    EXPECT_TRUE(shell.boxes.empty());
    EXPECT_EQ(state.scheduler.Current(), OP_NONE);
    EXPECT_EQ(state.hexFile.ByteCount(), 4u);
    // The load ended in the tick before; the size panel is brought up to date by this idle one.
    hand.Tick();
    EXPECT_EQ(shell.fileSizeText, "4 Bytes");
}

// The rate is read back from the terminal device itself, not from the programmer's settings, so
// the test shows that the second open really applied the new rate although nobody closed the port
// in between.
TEST_F(TickTest, OpenSelectedPortClosesFirstSoANewBaudRateTakesEffect) {
    state.baudRate = 19200;
    ASSERT_TRUE(OpenSelectedPort(state));
    EXPECT_EQ(shell.portStatusText, "");
    termios t{};
    ASSERT_EQ(::tcgetattr(static_cast<int>(state.link.port->WaitHandle()), &t), 0);
    EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B19200));

    state.baudRate = 115200;
    ASSERT_TRUE(OpenSelectedPort(state));
    ASSERT_EQ(::tcgetattr(static_cast<int>(state.link.port->WaitHandle()), &t), 0);
    EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B115200));

    UnavailablePort();
    EXPECT_FALSE(OpenSelectedPort(state));
    EXPECT_EQ(shell.portStatusText, "Not Available");
    EXPECT_FALSE(state.link.port->IsOpen()); // the open port was closed before the attempt
    SelectPort(state, "");
    // An empty port name fails like a missing device, and closing a port that is not open still
    // counts as success.
    EXPECT_FALSE(OpenSelectedPort(state));
    EXPECT_TRUE(ClosePort(state));
}

// A serial device that refuses every rate, as an adapter refuses one it cannot make.
class RateRefusingPort : public Port {
public:
    bool Open(const std::string&, int) override { return false; }
    bool Close() override { return true; }
    bool IsOpen() const override { return false; }
    bool Write(const std::uint8_t*, int) override { return false; }
    int BytesWaiting() override { return 0; }
    int Read(std::uint8_t*, int) override { return 0; }
    PortWaitHandle WaitHandle() const override { return NO_PORT_WAIT; }
    PortKind Kind() const override { return PortKind::Serial; }
    // Open reports just success or failure; this code is what lets the caller tell a refused rate
    // from a missing device.
    int LastError() const override { return PORT_ERROR_RATE_REFUSED; }
    std::uint64_t BytesWritten() const override { return 0; }
    std::uint64_t BytesRead() const override { return 0; }
};

TEST_F(TickTest, ARateThePortRefusesIsToldInThePortStatusAndTheBox) {
    // The port object is replaced before the request because the tick is what tries to open it.
    // The selected name stays that of the pseudo-terminal, which is why the reason quotes its
    // path.
    state.link.port = std::make_unique<RateRefusingPort>();
    state.baudRate = 250000;
    ASSERT_TRUE(RequestOperation(state, OP_ERASE));
    hand.Tick();
    const std::string reason = "The baud rate 250000 is not supported by " + pty.SlavePath() + ".";
    EXPECT_EQ(state.portOpenReason, reason); // the port status's tooltip
    EXPECT_EQ(shell.portStatusText, "Not Available");
    ASSERT_EQ(shell.boxes.size(), 1u);
    // The usual text stays as it is, with the reason added after a blank line; the status bar
    // keeps the short text alone.
    EXPECT_EQ(shell.boxes[0].text, std::string(PORT_ERROR_BOX) + "\n\n" + reason);
    EXPECT_EQ(shell.LastStatus(), PORT_ERROR_STATUS);
}

// Adds a code as parameter to the tick fixture, for codes that can be queued but that have no
// operation to run.
class DroppedCodeTest : public TickTest, public testing::WithParamInterface<int> {};

// The port is opened and the controls are made busy before the code is looked at, so a dropped
// code leaves both behind. The next idle tick clears the busy state.
TEST_P(DroppedCodeTest, OpensThePortThenDropsTheCodeSilently) {
    state.scheduler.Message().Set("Earlier text");
    ASSERT_TRUE(RequestOperation(state, static_cast<OperationCode>(GetParam())));
    hand.Tick();
    EXPECT_EQ(state.scheduler.Current(), OP_NONE);
    EXPECT_TRUE(state.link.port->IsOpen()); // left open until the next operation ends
    EXPECT_EQ(state.scheduler.Busy(), true);
    EXPECT_TRUE(shell.boxes.empty());
    EXPECT_TRUE(shell.beeps.empty());
    EXPECT_TRUE(shell.statusTexts.empty());
    EXPECT_TRUE(hand.Requests().empty());
    hand.Tick();
    EXPECT_EQ(state.scheduler.Busy(), false);
}

// The same order seen from the other side: with no port, the error comes before the code could be
// dropped, so the user gets a box even for a code that does nothing.
TEST_P(DroppedCodeTest, WithNoPortGetsThePortErrorFirst) {
    UnavailablePort();
    ASSERT_TRUE(RequestOperation(state, static_cast<OperationCode>(GetParam())));
    hand.Tick();
    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_EQ(shell.boxes[0].text, PORT_ERROR_BOX);
    EXPECT_EQ(state.scheduler.Current(), OP_NONE);
}

// Test names may hold only letters, digits and underscores, so the number gets a word in front, as
// in Code15.
INSTANTIATE_TEST_SUITE_P(Scheduler, DroppedCodeTest,
                         testing::Values(int{OP_EXECUTE}, int{OP_TEST}, int{OP_EXCHANGE}, 15, 255),
                         [](const testing::TestParamInfo<int>& info) {
                             return "Code" + std::to_string(info.param);
                         });

TEST_F(TickTest, AFrameStillReadyKeepsTheDecoderAwayFromThePort) {
    // A dropped code leaves the port open; bytes that come then wait at the port.
    ASSERT_TRUE(RequestOperation(state, OP_EXECUTE));
    // This tick opens the port; the acknowledgement is sent after it so that there is an open port
    // for the bytes to wait at.
    hand.Tick();
    const Bytes ack = EncodedFrame(BOARD_ACK, {BOARD_ERASE_PRIMARY});
    ASSERT_TRUE(hand.Send(ack));

    // A ready frame has not been consumed yet. Decoding more bytes now would overwrite it, so the
    // tick must leave the whole acknowledgement at the port.
    state.link.frame.ready = 1;
    ASSERT_TRUE(RequestOperation(state, OP_EXECUTE));
    hand.Tick();
    EXPECT_EQ(state.link.port->BytesWaiting(), static_cast<int>(ack.size()));

    // Marking the frame as consumed lets the next tick drain the port and hand over the
    // acknowledgement.
    state.link.frame.ready = 0;
    ASSERT_TRUE(RequestOperation(state, OP_EXECUTE));
    hand.Tick();
    EXPECT_EQ(state.link.port->BytesWaiting(), 0);
    EXPECT_EQ(state.link.frame.ready, 1); // set by the tick when the decoder completed it
    EXPECT_EQ(state.link.frame.command, BOARD_ACK);
}

// The abort comes at the awkward moment: the board has accepted the erase but has not yet sent its
// result, so the exchange is still open. The operation must end anyway, without waiting for the
// board.
TEST_F(TickTest, AbortEndsTheOperationAtTheNextTickWithoutABox) {
    ASSERT_TRUE(RequestOperation(state, OP_ERASE));
    hand.Tick();
    EXPECT_EQ(shell.LastStatus(), "Erasing entire memory...");
    EXPECT_EQ(hand.Requests(), std::vector<std::uint8_t>{BOARD_ERASE_PRIMARY});
    ASSERT_TRUE(hand.Send(EncodedFrame(BOARD_ACK, {BOARD_ERASE_PRIMARY})));
    hand.Tick(); // acknowledgement taken; the exchange waits for the result
    ASSERT_EQ(state.link.exchange.state, EXCHANGE_AWAIT_RESULT);

    RequestAbort(state);
    // Cleared so that the comparison below sees the abort tick alone: one status text, no sound
    // and no box.
    shell.log.clear();
    hand.Tick();
    EXPECT_EQ(shell.log, (std::vector<std::string>{"status:Operation aborted"}));
    EXPECT_EQ(state.scheduler.Current(), OP_NONE);
    EXPECT_EQ(state.scheduler.AbortRequested(), false);
    EXPECT_FALSE(state.link.port->IsOpen());
    // The abort writes to the status bar only; the operation's own message keeps the text of its
    // last step.
    EXPECT_STREQ(state.scheduler.Message().c_str(), "Erasing entire memory...");
    for (const OperationSlot& slot : state.scheduler.Slots()) {
        EXPECT_EQ(slot.subState, 0);
    }
    EXPECT_EQ(state.scheduler.Busy(), true);
    hand.Tick();
    EXPECT_EQ(state.scheduler.Busy(), false);
    EXPECT_TRUE(shell.boxes.empty());
}

// The erase is answered in two frames: an acknowledgement that names the command, then a result
// under the command's own code. A result byte of 0 means success, and another value, here 7, is
// shown in the text.
TEST_F(TickTest, FailureShowsTheBoxWithTheTextThatThenStaysInTheStatusBar) {
    ASSERT_TRUE(RequestOperation(state, OP_ERASE));
    hand.Tick();
    ASSERT_TRUE(hand.Send(EncodedFrame(BOARD_ACK, {BOARD_ERASE_PRIMARY})));
    hand.Tick();
    ASSERT_TRUE(hand.Send(EncodedFrame(BOARD_ERASE_PRIMARY, {7})));
    shell.log.clear();
    hand.Tick();
    const std::string text = "Erase failed. Error code: 7";
    // The status text comes last, after the box has been closed, so it is what remains visible.
    EXPECT_EQ(shell.log,
              (std::vector<std::string>{"beep:warning", "box:Command Error:" + text, "status:" + text}));
    EXPECT_EQ(shell.boxes.back().kind, BoxKind::Error);
    EXPECT_FALSE(state.link.port->IsOpen());
    EXPECT_EQ(state.scheduler.Current(), OP_NONE);
    EXPECT_EQ(state.scheduler.Busy(), true); // until the idle tick
    hand.Tick();
    EXPECT_EQ(state.scheduler.Busy(), false);
    EXPECT_EQ(shell.LastStatus(), text);
}

TEST_F(TickTest, BoxComesAfterTheOperationHasEndedAndTicksInsideItAreIdle) {
    // A box runs a nested message loop in which the timer goes on: the operation must be over
    // by then, and the ticks inside the box find the scheduler idle.
    bool endedAtBox = false;
    bool idleInsideBox = false;
    // Runs while the box is open, in place of the message loop of a real one. The ended state is
    // captured before the ticks inside, because those would otherwise be able to change what is
    // being checked.
    shell.onBox = [&] {
        endedAtBox = state.scheduler.Current() == OP_NONE && !state.link.port->IsOpen();
        for (const OperationSlot& slot : state.scheduler.Slots()) {
            endedAtBox = endedAtBox && slot.subState == 0;
        }
        hand.Tick();
        hand.Tick();
        // Both the scheduler and the shell are asked, since the controls must be usable again
        // while the box is still open.
        idleInsideBox = !state.scheduler.Busy() && !shell.busy && state.scheduler.Current() == OP_NONE;
    };
    ASSERT_TRUE(RequestOperation(state, OP_ERASE));
    hand.Tick();
    // The acknowledgement names another command than the one sent. The request goes out again
    // after the first and the second wrong answer, and the third ends the operation: three
    // requests in all and a single box.
    ASSERT_TRUE(hand.Send(EncodedFrame(BOARD_ACK, {0x55}))); // wrong three times
    hand.Tick();
    hand.Tick();
    ASSERT_TRUE(hand.Send(EncodedFrame(BOARD_ACK, {0x55})));
    hand.Tick();
    hand.Tick();
    ASSERT_TRUE(hand.Send(EncodedFrame(BOARD_ACK, {0x55})));
    hand.Tick();
    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_TRUE(endedAtBox);
    EXPECT_TRUE(idleInsideBox);
    EXPECT_EQ(shell.LastStatus(), shell.boxes[0].text); // set once the box has closed
    EXPECT_EQ(hand.Requests().size(), 3u);
}

TEST_F(TickTest, SuccessHasNoSoundNoBoxAndAnIdleTickAfter) {
    ASSERT_TRUE(RequestOperation(state, OP_ERASE));
    hand.Tick();
    ASSERT_TRUE(hand.Send(EncodedFrame(BOARD_ACK, {BOARD_ERASE_PRIMARY})));
    hand.Tick();
    ASSERT_TRUE(hand.Send(EncodedFrame(BOARD_ERASE_PRIMARY, {0})));
    shell.logBusy = true;
    shell.log.clear();
    hand.Tick();
    // Success leaves just two entries, the busy mark of the tick and the final text. A beep or a
    // box would show up here as well.
    EXPECT_EQ(shell.log, (std::vector<std::string>{"busy", "status:Memory erased."}));
    EXPECT_FALSE(state.link.port->IsOpen());
    shell.log.clear();
    hand.Tick();
    EXPECT_EQ(shell.log, (std::vector<std::string>{"idle"}));

    // An abort answered after the end aborts nothing: the idle tick clears it.
    RequestAbort(state);
    hand.Tick();
    EXPECT_EQ(state.scheduler.AbortRequested(), false);
    EXPECT_EQ(shell.LastStatus(), "Memory erased.");
}

// The flag says which of the two question texts belongs to the operation.
struct AbortCase {
    OperationCode code;
    bool shortText;
};

TEST_F(TickTest, AbortQuestionIsShortOnlyForWriteReadAndVerify) {
    const AbortCase cases[] = {{OP_WRITE, true},          {OP_READ, true},
                               {OP_VERIFY, true},         {OP_PROGRAM, false},
                               {OP_ERASE, false},         {OP_DOWNLOAD_ROUTINES, false},
                               {OP_READ_ROUTINES, false}, {OP_VERIFY_ROUTINES, false}};
    for (const AbortCase& c : cases) {
        for (const bool yes : {false, true}) {
            shell.boxes.clear();
            shell.beeps.clear();
            shell.answer = yes;
            // Clears the abort that the previous round's yes left behind, which would make the
            // following no look like a yes.
            state.scheduler.MarkIdle(); // no abort asked for yet
            // Queued directly and not through a request, so that Program and Verify need neither a
            // buffer nor a results file here. No tick runs, so the operation stays current.
            state.scheduler.Queue(c.code);
            OperationAbortClick(state);
            ASSERT_EQ(shell.beeps, std::vector<BeepKind>{BeepKind::Question});
            ASSERT_EQ(shell.boxes.size(), 1u);
            EXPECT_EQ(shell.boxes[0].caption, "Abort Operation");
            EXPECT_EQ(shell.boxes[0].kind, BoxKind::Question);
            EXPECT_EQ(shell.boxes[0].text, c.shortText ? TEXT_ABORT_SHORT : TEXT_ABORT_LONG) << int{c.code};
            EXPECT_EQ(state.scheduler.AbortRequested(), yes);
            EXPECT_EQ(state.scheduler.Current(), c.code); // the operation goes on meanwhile
        }
    }
}

// The work is split in two: the request clears the mismatch flag and disables the results command
// at once, while the file keeps its old lines until the tick that starts the operation.
TEST_F(TickTest, ProgramAndVerifyRequestsEmptyTheResultsFile) {
    const TempFolder dir;
    state.verifyResultsPath = dir.File("Verify.dat");
    for (const OperationCode code : {OP_PROGRAM, OP_VERIFY}) {
        ASSERT_TRUE(WriteWholeFile(state.verifyResultsPath, "0000000 00 FF\r\n"));
        // Leftovers of an earlier run that found mismatches; the request has to clear both.
        state.VerifyMismatch = true;
        shell.verificationResultsEnabled = true;
        ASSERT_TRUE(RequestOperation(state, code));
        EXPECT_EQ(state.scheduler.Current(), code);
        EXPECT_FALSE(state.VerifyMismatch);
        EXPECT_FALSE(shell.verificationResultsEnabled);
        // The file is emptied once the operation has started (here it ends at once: no buffer).
        hand.Tick();
        EXPECT_EQ(state.scheduler.Current(), OP_NONE);
        state.VerifyResultsFile.Close();
        ASSERT_TRUE(std::filesystem::exists(state.verifyResultsPath));
        EXPECT_EQ(ReadWholeFile(state.verifyResultsPath), "");
        // The idle tick after the end, so that the next round starts from an idle scheduler.
        hand.Tick();
    }

    // A results file that cannot be made: the operation is not queued, and the box says why.
    state.verifyResultsPath = dir.File("gone/Verify.dat");
    // The folder does not exist, so the file cannot be created, and the request itself fails
    // instead of queueing an operation that would fail later.
    EXPECT_FALSE(RequestOperation(state, OP_VERIFY));
    EXPECT_EQ(state.scheduler.Current(), OP_NONE);
    ASSERT_FALSE(shell.boxes.empty());
    EXPECT_EQ(shell.boxes.back().caption, "Command Error");
}

// The core needs its ticks from a request until the idle tick after the operation's end, and
// while an abort request waits for a tick; never while idle, so that a front end's timer can
// stop. Whatever queues an operation (or asks for an abort) wakes the front end's ticks.
struct TicksCase {
    // The length of the last list also sets how many ticks a row runs: one fewer than its entries.
    // The start is a plain function pointer, so the lambdas capture nothing and get what they need
    // as arguments.
    const char* name;
    void (*start)(Programmer& programmer, RecordingShell& shell, const std::string& file);
    int wakes;                    // WakeTicks calls the start made
    std::vector<bool> needsTicks; // NeedsTicks after the start, then after each tick
};

// An operation that made the controls busy reads true, true, false: queued, ended but still busy,
// then idle. A port error reads true, false because the controls never became busy, and so does an
// abort with nothing running. A declined abort asks for no tick and wakes nobody.
const TicksCase TICKS_CASES[] = {
    {"IdleNeedsNone", [](Programmer&, RecordingShell&, const std::string&) {}, 0, {false}},
    {"AbortAnsweredAfterTheEndIsClearedByOneTick",
     [](Programmer& programmer, RecordingShell&, const std::string&) { programmer.AbortClick(); },
     1,
     {true, false}},
    {"AbortAnsweredNo",
     [](Programmer& programmer, RecordingShell& shell, const std::string&) {
         shell.answer = false;
         programmer.AbortClick();
     },
     0,
     {false}},
    {"PortErrorLeavesTheControlsIdle",
     [](Programmer& programmer, RecordingShell&, const std::string&) {
         programmer.SelectPort("/dev/no-such-tarnwik-port");
         programmer.Request(OP_ERASE);
     },
     1,
     {true, false}},
    {"DroppedCodeThenTheIdleTick",
     [](Programmer& programmer, RecordingShell&, const std::string&) { programmer.Request(OP_EXECUTE); },
     1,
     {true, true, false}},
    {"LoadThenTheIdleTick",
     [](Programmer& programmer, RecordingShell&, const std::string& file) { programmer.QueueLoad(file); },
     1,
     {true, true, false}},
    {"CommandLineFileQueuesItsLoad",
     [](Programmer& programmer, RecordingShell&, const std::string& file) {
         COMMAND_LINE_OPTIONS options;
         options.portDevice = programmer.PortName(); // never a real COM1
         options.fileName = file;
         ApplyCommandLine(programmer, options);
     },
     1,
     {true, true, false}},
    {"CommandLineWithoutAFileQueuesNothing",
     [](Programmer& programmer, RecordingShell&, const std::string&) {
         COMMAND_LINE_OPTIONS options;
         options.portDevice = programmer.PortName();
         ApplyCommandLine(programmer, options);
     },
     0,
     {false}},
};

// The rows share one programmer, so each has to leave it idle for the next. A wake missing after a
// request would leave a stopped timer stopped and the operation waiting, while a need that never
// ends would keep the timer running for nothing.
TEST_F(TickTest, TicksAreNeededFromARequestUntilTheIdleTickAfterIt) {
    const TempFolder dir;
    const std::string file = dir.File("ticks.hex");
    ASSERT_TRUE(WriteWholeFile(file, ":0400000001020304F2\n:00000001FF\n"));
    const std::string port = programmer.PortName();
    for (const TicksCase& c : TICKS_CASES) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(NeedsTicks(state));
        shell.wakes = 0;
        shell.answer = true;
        // One row selects a device that does not exist, so the working port is chosen again before
        // each start. Choosing a port wakes nothing, as the rows that expect no wake confirm.
        programmer.SelectPort(port);
        c.start(programmer, shell, file);
        EXPECT_EQ(shell.wakes, c.wakes);
        std::vector<bool> needs{NeedsTicks(state)};
        // The first entry was taken before any tick; each further one follows exactly one tick.
        while (needs.size() < c.needsTicks.size()) {
            hand.Tick();
            needs.push_back(NeedsTicks(state));
        }
        EXPECT_EQ(needs, c.needsTicks);
        EXPECT_EQ(state.scheduler.AbortRequested(), false);
        // A dropped code leaves its port open, which must not carry over into the next row.
        state.link.port->Close();
    }
}

// Memory selection: the check marks decide, the value follows every change.
struct SelectionCase {
    // The start and the result are given as whether the primary memory is selected; the secondary
    // one is its opposite throughout.
    const char* name;
    bool startPrimary;
    void (*click)(ProgrammerState&);
    bool primaryAfter;
};

void PrintTo(const SelectionCase& c, std::ostream* os) {
    *os << c.name;
}

// Selecting a memory needs neither port nor clock, so a bare state with a recording shell is
// enough here.
class MemorySelectionTest : public testing::TestWithParam<SelectionCase> {};

TEST_P(MemorySelectionTest, ChoosingEitherControlSelectsThatMemory) {
    const SelectionCase& c = GetParam();
    RecordingShell shell;
    ProgrammerState state{ProgrammerOptions{}, &shell};
    SelectMemory(state, MemoryChoice::Primary);
    ASSERT_TRUE(IsPrimaryMemorySelected(state)); // as after start-up
    if (!c.startPrimary) {
        SelectMemory(state, MemoryChoice::Secondary);
    }
    // With both marks cleared, the expected one has to be set again by the handler, so a row whose
    // memory was already selected cannot pass on the old mark.
    shell.primaryChecked = false; // the click puts the check marks as they are to be
    shell.secondaryChecked = false;
    c.click(state);
    EXPECT_EQ(IsPrimaryMemorySelected(state), c.primaryAfter);
    EXPECT_EQ(shell.primaryChecked, c.primaryAfter);
    EXPECT_EQ(shell.secondaryChecked, !c.primaryAfter);
    // The stored choice and the check marks are separate, and a handler that changed just one of
    // them would fail here.
    EXPECT_EQ(state.MemorySelection, c.primaryAfter ? MemoryChoice::Primary : MemoryChoice::Secondary);
}

// The menu handlers take only the state, while the button handlers are also told whether the
// button is now checked; the lambdas bring these to the one signature of the table. A button that
// reports being unchecked must not select its memory, so the last row stays on the primary one.
INSTANTIATE_TEST_SUITE_P(
    Scheduler, MemorySelectionTest,
    testing::Values(SelectionCase{"SecondaryMenuItem", true, OperationSecondaryMemoryClick, false},
                    SelectionCase{"PrimaryMenuItem", false, OperationPrimaryMemoryClick, true},
                    SelectionCase{"PrimaryMenuItemAlreadyChecked", true, OperationPrimaryMemoryClick, true},
                    SelectionCase{"SecondaryMenuItemAlreadyChecked", false, OperationSecondaryMemoryClick,
                                  false},
                    SelectionCase{"SecondaryButton", true,
                                  [](ProgrammerState& s) { SecondaryMemoryButtonClick(s, true); }, false},
                    SelectionCase{"PrimaryButton", false,
                                  [](ProgrammerState& s) { PrimaryMemoryButtonClick(s, true); }, true},
                    SelectionCase{"PrimaryButtonAlreadySelected", true,
                                  [](ProgrammerState& s) { PrimaryMemoryButtonClick(s, true); }, true},
                    SelectionCase{"UncheckedButtonChangesNothing", true,
                                  [](ProgrammerState& s) { SecondaryMemoryButtonClick(s, false); }, true}),
    [](const testing::TestParamInfo<SelectionCase>& info) { return info.param.name; });

} // namespace
