// Every operation against every fault of the simulated board: each ends with its own text or
// recovers as the exchange allows, and none reports success for a transfer that did not
// happen in full and correctly.
#include "ProgrammerTestSupport.h"
#include <ostream>

using namespace tarnwik_test;

namespace {

constexpr std::uint32_t IMAGE_BASE = 0x3000;
constexpr std::uint32_t IMAGE_SIZE = 600;
constexpr std::uint32_t DATA_END = 0x3400; // where the board's primary data ends for Read
constexpr std::uint32_t ROUTINES_OFFSET = BOOT_RAM_BASE - IMAGE_BASE;

struct Op {
    const char* name;
    OperationCode code;
    const char* success; // the final text of a full, correct run
};

// Test output names the row, not its bytes.
void PrintTo(const Op& c, std::ostream* os) {
    *os << c.name;
}

const Op OPS[] = {
    {"Write", OP_WRITE, "Wrote 600 bytes."},
    {"Verify", OP_VERIFY, "Device verified."},
    {"Read", OP_READ, "Done."},
    {"Program", OP_PROGRAM, "Device verified."},
    {"DownloadRoutines", OP_DOWNLOAD_ROUTINES, "Boot RAM verified."},
    {"VerifyRoutines", OP_VERIFY_ROUTINES, "Boot RAM verified."},
    {"ReadRoutines", OP_READ_ROUTINES, "Done."},
};

constexpr const char* ANY_FAILURE = "*";

struct Fault {
    const char* name;
    void (*apply)(BoardFaults&);
    // The expected final text for an operation: nullptr for success, ANY_FAILURE when the
    // text depends on where the fault struck.
    const char* (*expect)(OperationCode);
};

// Test output names the row, not its bytes.
void PrintTo(const Fault& c, std::ostream* os) {
    *os << c.name;
}

const char* Succeeds(OperationCode) {
    return nullptr;
}

const Fault FAULTS[] = {
    {"None", [](BoardFaults&) {}, Succeeds},
    {"Silent", [](BoardFaults& f) { f.silent = true; }, [](OperationCode) { return TEXT_NO_ACK; }},
    {"WrongAck", [](BoardFaults& f) { f.wrongAck = true; }, [](OperationCode) { return TEXT_NO_ACK; }},
    {"WrongAckTwiceThenRight", [](BoardFaults& f) { f.wrongAckFirst = 2; }, Succeeds},
    {"NoResult", [](BoardFaults& f) { f.noResult = true; }, [](OperationCode) { return TEXT_NO_RESULT; }},
    {"LateResultWithinTheWait", [](BoardFaults& f) { f.lateResultMs = 1500; }, Succeeds},
    {"LateResultBeyondTheWait", [](BoardFaults& f) { f.lateResultMs = 6000; },
     [](OperationCode) { return TEXT_NO_RESULT; }},
    {"EraseError", [](BoardFaults& f) { f.eraseError = 9; },
     [](OperationCode code) -> const char* {
         return code == OP_PROGRAM ? "Erase failed. Error code: 9" : nullptr;
     }},
    {"WriteError", [](BoardFaults& f) { f.writeError = 4; },
     [](OperationCode code) -> const char* {
         if (code == OP_WRITE || code == OP_PROGRAM) {
             return "Write failed (Error Code: 4) at address 0003000.";
         }
         return code == OP_DOWNLOAD_ROUTINES ? "Write failed at address 0000400." : nullptr;
     }},
    {"CorruptChecksums", [](BoardFaults& f) { f.corruptEvery = 2; },
     [](OperationCode) { return TEXT_NO_RESULT; }}, // every result frame is dropped
    {"Garbage", [](BoardFaults& f) { f.garbageBytes = 7; }, Succeeds},
    {"ShortReads", [](BoardFaults& f) { f.readLimit = 37; }, Succeeds},
    {"HangUpMidTransfer", [](BoardFaults& f) { f.hangUpAfterFrames = 3; },
     [](OperationCode) { return ANY_FAILURE; }},
};

class OperationFaults : public ::testing::TestWithParam<std::tuple<Fault, Op>> {};

TEST_P(OperationFaults, EndWithTheirTextAndNeverClaimAnIncompleteSuccess) {
    const Fault& fault = std::get<0>(GetParam());
    const Op& op = std::get<1>(GetParam());
    BoardOptions options;
    options.faults.readEnd = DATA_END;
    fault.apply(options.faults);
    Rig rig(options);
    const Image image = Bytes(IMAGE_BASE, IMAGE_SIZE, 21);
    ASSERT_TRUE(rig.Load(image));
    auto& board = rig.board.Board();
    if (op.code == OP_VERIFY) {
        PresetImage(board, BoardMemory::Primary, image);
    }
    if (op.code == OP_VERIFY_ROUTINES) {
        PresetImage(board, BoardMemory::BootRam, image, ROUTINES_OFFSET);
    }
    if (op.code == OP_READ) {
        PresetImage(board, BoardMemory::Primary, image);
    }

    ASSERT_TRUE(rig.Run(op.code, 100000)) << "the operation did not end";
    const char* expected = fault.expect(op.code);
    if (expected == nullptr) {
        EXPECT_EQ(rig.Text(), op.success);
        EXPECT_FALSE(rig.Failed());
    } else if (std::string(expected) == ANY_FAILURE) {
        EXPECT_TRUE(rig.Failed()) << rig.Text();
        EXPECT_NE(rig.Text(), op.success);
    } else {
        EXPECT_EQ(rig.Text(), expected);
        EXPECT_TRUE(rig.Failed());
    }
    EXPECT_FALSE(rig.state.link.port->IsOpen());
    EXPECT_FALSE(rig.state.VerifyResultsFile.IsOpen());
    if (rig.Failed()) {
        return;
    }
    // A success is a full and correct transfer.
    switch (op.code) {
    case OP_WRITE:
    case OP_PROGRAM:
        EXPECT_EQ(BoardImage(board, BoardMemory::Primary, image), image);
        break;
    case OP_DOWNLOAD_ROUTINES:
        EXPECT_EQ(BoardImage(board, BoardMemory::BootRam, image, ROUTINES_OFFSET), image);
        break;
    case OP_READ: {
        const Image read = ImageOf(rig.state.hexFile);
        EXPECT_EQ(read.size(), DATA_END);
        EXPECT_EQ(read, BoardImage(board, BoardMemory::Primary, read));
        break;
    }
    case OP_READ_ROUTINES: {
        const Image read = ImageOf(rig.state.hexFile);
        // Up to 0x600 at least: 576 bytes with full answers, fewer with short ones.
        EXPECT_GE(read.size(), 0x200u);
        EXPECT_LE(read.size(), 576u);
        EXPECT_EQ(read.begin()->first, BOOT_RAM_BASE);
        EXPECT_EQ(read, BoardImage(board, BoardMemory::BootRam, read));
        break;
    }
    default:
        break;
    }
}

TEST(OperationFaultsDetail, WrongAcknowledgementSendsTheRequestThreeTimes) {
    BoardOptions options;
    options.faults.wrongAck = true;
    Rig rig(options);
    ASSERT_TRUE(rig.Load(Bytes(0, 16)));
    ASSERT_TRUE(rig.Run(OP_WRITE));
    const auto writes = RequestsOf(rig.board.Board(), BOARD_WRITE_PRIMARY);
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0].payload, writes[2].payload);
}

INSTANTIATE_TEST_SUITE_P(All, OperationFaults,
                         ::testing::Combine(::testing::ValuesIn(FAULTS), ::testing::ValuesIn(OPS)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

} // namespace
