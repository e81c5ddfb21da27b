// The results file "Verify.dat" as Program and Verify open it: never through a symbolic link
// and only as a regular file, refused with the reason before anything is queued; emptied only
// once the operation has started; and not needed at all by a Program that does not verify.
#include "ProgrammerTestSupport.h"

#include "FileSizeLimit.h"

#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

using namespace tarnwik_test;

namespace {

const char* const OLD_RESULTS = "0000010 AA 55\r\n";

// What stands at the results file's path before the request, and what the refusal says.
struct RefusalCase {
    const char* name;
    void (*make)(const TempFolder& dir); // makes "Verify.dat" (and what it points at) in dir
    const char* reason;                  // the line that says why, in the box
    OperationCode code;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

void LinkToFile(const TempFolder& dir) {
    WriteWholeFile(dir.File("elsewhere.dat"), OLD_RESULTS);
    ASSERT_EQ(::symlink(dir.File("elsewhere.dat").c_str(), dir.File("Verify.dat").c_str()), 0);
}
void DanglingLink(const TempFolder& dir) {
    ASSERT_EQ(::symlink(dir.File("elsewhere.dat").c_str(), dir.File("Verify.dat").c_str()), 0);
}
void Fifo(const TempFolder& dir) {
    ASSERT_EQ(::mkfifo(dir.File("Verify.dat").c_str(), 0600), 0);
}
void Folder(const TempFolder& dir) {
    ASSERT_EQ(::mkdir(dir.File("Verify.dat").c_str(), 0700), 0);
}

class ResultsFileRefused : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ResultsFileRefused, BeforeAnythingIsQueuedWithTheReason) {
    const RefusalCase& c = GetParam();
    Rig rig;
    ASSERT_TRUE(rig.Load(Bytes(0, 300, 21)));
    c.make(rig.dir);
    rig.shell.boxes.clear();
    EXPECT_FALSE(RequestOperation(rig.state, c.code));
    EXPECT_EQ(rig.state.scheduler.Current(), OP_NONE);
    EXPECT_FALSE(rig.state.VerifyResultsFile.IsOpen());
    ASSERT_EQ(rig.shell.boxes.size(), 1u);
    EXPECT_EQ(rig.shell.boxes[0].caption, "Command Error");
    EXPECT_EQ(rig.shell.boxes[0].text, "Could not create the verification results file \"" +
                                           rig.dir.File("Verify.dat") + "\" in the current folder.\n" +
                                           c.reason + "\nThe operation was not started.");
    // Nothing was written where a link points, and a dangling link made no file there.
    struct stat status {};
    if (c.make == LinkToFile) {
        EXPECT_EQ(ReadWholeFile(rig.dir.File("elsewhere.dat")), OLD_RESULTS);
    } else if (c.make == DanglingLink) {
        EXPECT_NE(::lstat(rig.dir.File("elsewhere.dat").c_str(), &status), 0);
    }
    EXPECT_TRUE(rig.board->Requests().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResultsFileRefused,
    ::testing::Values(RefusalCase{"LinkToAFile", LinkToFile,
                                  "It is a symbolic link; results are never written through one.", OP_VERIFY},
                      RefusalCase{"LinkToAFileProgram", LinkToFile,
                                  "It is a symbolic link; results are never written through one.",
                                  OP_PROGRAM},
                      RefusalCase{"DanglingLink", DanglingLink,
                                  "It is a symbolic link; results are never written through one.", OP_VERIFY},
                      RefusalCase{"FifoWithoutReader", Fifo, "It is not a regular file.", OP_VERIFY},
                      RefusalCase{"Folder", Folder, "It is not a regular file.", OP_VERIFY}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResultsFile, MissingFolderNamesTheSystemsReason) {
    Rig rig({}, "gone/Verify.dat");
    ASSERT_TRUE(rig.Load(Bytes(0, 300, 22)));
    EXPECT_FALSE(RequestOperation(rig.state, OP_VERIFY));
    ASSERT_EQ(rig.shell.boxes.size(), 1u);
    EXPECT_NE(rig.shell.boxes[0].text.find("\nNo such file or directory\n"), std::string::npos)
        << rig.shell.boxes[0].text;
}

// An operation that never starts (its port cannot be opened) leaves the earlier results as they
// were; one that starts empties them.
TEST(ResultsFile, EmptiedOnlyOnceTheOperationStarts) {
    for (const OperationCode code : {OP_VERIFY, OP_PROGRAM}) {
        Rig rig;
        const Image image = Bytes(0, 300, 23);
        ASSERT_TRUE(rig.Load(image));
        WriteWholeFile(rig.state.verifyResultsPath, OLD_RESULTS);
        const std::string port = rig.programmer.PortName();
        rig.programmer.SelectPort(rig.dir.File("no-such-port"));
        ASSERT_TRUE(rig.Run(code));
        EXPECT_EQ(rig.Text(), "Done."); // no step ran: the text of the load stays
        EXPECT_EQ(rig.shell.LastStatus(), "Serial Communication error - Command aborted.");
        EXPECT_FALSE(rig.state.VerifyResultsFile.IsOpen());
        EXPECT_EQ(rig.VerifyLines(), OLD_RESULTS) << int{code};

        rig.programmer.SelectPort(port);
        PresetImage(rig.board.Board(), BoardMemory::Primary, image);
        ASSERT_TRUE(rig.Run(code));
        EXPECT_EQ(rig.Text(), "Device verified.");
        EXPECT_EQ(rig.VerifyLines(), "") << int{code};
    }
}

// A Program too large to verify writes no results: it neither needs nor touches the file, so a
// results file that cannot be made does not stop it. Asked to verify always, it does, at any
// size, and writes its results as Verify does.
struct LargeProgramCase {
    const char* name;
    bool alwaysVerify;
    bool resultsWritable;
    const char* text;
};

void PrintTo(const LargeProgramCase& c, std::ostream* os) {
    *os << c.name;
}

class LargeProgram : public ::testing::TestWithParam<LargeProgramCase> {};

TEST_P(LargeProgram, ResultsFileOnlyWhenItVerifies) {
    const LargeProgramCase& c = GetParam();
    Rig rig({}, c.resultsWritable ? "Verify.dat" : "gone/Verify.dat");
    const Image image = Bytes(0, 10240, 24);
    ASSERT_TRUE(rig.Load(image));
    rig.programmer.SetAlwaysVerify(c.alwaysVerify);
    if (c.resultsWritable) {
        WriteWholeFile(rig.state.verifyResultsPath, OLD_RESULTS);
    }
    ASSERT_TRUE(rig.Run(OP_PROGRAM));
    EXPECT_EQ(rig.Text(), c.text);
    EXPECT_FALSE(rig.Failed());
    EXPECT_EQ(BoardImage(rig.board.Board(), BoardMemory::Primary, image), image);
    EXPECT_EQ(RequestsOf(rig.board.Board(), BOARD_READ_PRIMARY).empty(), !c.alwaysVerify);
    if (c.resultsWritable) {
        EXPECT_EQ(rig.VerifyLines(), c.alwaysVerify ? "" : OLD_RESULTS);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LargeProgram,
    ::testing::Values(LargeProgramCase{"Unverified", false, true, "Wrote 10240 bytes."},
                      LargeProgramCase{"UnverifiedWithoutAResultsFile", false, false, "Wrote 10240 bytes."},
                      LargeProgramCase{"AlwaysVerified", true, true, "Device verified."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResultsFile, AlwaysVerifiedProgramRecordsItsMismatches) {
    Rig rig;
    const Image image = Bytes(0, 12000, 25);
    ASSERT_TRUE(rig.Load(image));
    rig.programmer.SetAlwaysVerify(true);
    ASSERT_TRUE(RequestOperation(rig.state, OP_PROGRAM));
    // Once the write has gone past the first block, one of its bytes is changed behind its back.
    for (int i = 0; i < 1000 && RequestsOf(rig.board.Board(), BOARD_WRITE_PRIMARY).size() < 2; ++i) {
        ASSERT_TRUE(rig.driver.Tick());
    }
    rig.board->Preset(BoardMemory::Primary, 7, {static_cast<std::uint8_t>(image.at(7) ^ 0xFF)});
    ASSERT_TRUE(rig.driver.RunUntilIdle(200000));
    EXPECT_EQ(rig.Text(), "Verification failed.\nExecute \"Operation->Verification Results\" to view detail");
    char line[32];
    std::snprintf(line, sizeof line, "0000007 %02X %02X\r\n", image.at(7), image.at(7) ^ 0xFF);
    EXPECT_EQ(rig.VerifyLines(), line);
}

// Verify.dat belongs to one run at a time: while one holds it, a second in the same folder is
// refused before it queues anything, and leaves the first one's file alone.
TEST(ResultsFile, ASecondRunInTheFolderIsRefusedWhileOneWritesIt) {
    Rig first;
    Rig second({}, first.programmer.ResultsPath());
    const Image image = Bytes(0, 600, 26);
    ASSERT_TRUE(first.Load(image));
    ASSERT_TRUE(second.Load(image));
    ASSERT_TRUE(RequestOperation(first.state, OP_VERIFY));
    ASSERT_TRUE(first.driver.Tick()); // under way: the results emptied, its first request sent
    for (const OperationCode code : {OP_VERIFY, OP_PROGRAM}) {
        second.shell.boxes.clear();
        EXPECT_FALSE(RequestOperation(second.state, code));
        EXPECT_EQ(second.state.scheduler.Current(), OP_NONE);
        ASSERT_EQ(second.shell.boxes.size(), 1u);
        EXPECT_EQ(second.shell.boxes[0].text,
                  "The verification results file \"" + first.state.verifyResultsPath +
                      "\" in the current folder is in use.\nAnother run of the programmer in this folder is "
                      "using it.\nThe operation was not started.");
    }
    EXPECT_TRUE(second.board->Requests().empty());
    ASSERT_TRUE(first.driver.RunUntilIdle(200000));
    EXPECT_EQ(first.Text(),
              "Verification failed.\nExecute \"Operation->Verification Results\" to view detail");
    const std::size_t blocks = (600 + 191) / 192;
    EXPECT_EQ(first.VerifyLines().size(), 15 * blocks) << "the first run's lines alone";
    EXPECT_EQ(first.state.VerifyResultsFile.RecordedCount(), blocks);
    // Once it has ended, the file is free again.
    EXPECT_TRUE(RequestOperation(second.state, OP_VERIFY));
}

// A results file that cannot take every line (a full disk) says so after the verdict, keeps
// only whole lines, and the run still knows every mismatch it found.
TEST(ResultsFile, AResultsFileThatCannotBeWrittenWholeSaysSo) {
    Rig rig;
    Image image;
    for (std::uint32_t a = 0; a < 50 * 192; ++a) {
        image[a] = 0x11; // the erased board differs in every block
    }
    ASSERT_TRUE(rig.Load(image));
    ASSERT_TRUE(RequestOperation(rig.state, OP_VERIFY));
    {
        const FileSizeLimit limit(20 * 15 + 7); // twenty lines and part of the next
        ASSERT_TRUE(rig.driver.RunUntilIdle(200000));
    }
    EXPECT_EQ(rig.Text(),
              "Verification failed.\nExecute \"Operation->Verification Results\" to view detail\n" +
                  rig.state.verifyResultsPath +
                  " could not be written whole (File too large): it holds 20 of the 50 mismatches.");
    EXPECT_TRUE(rig.Failed());
    const std::string lines = rig.VerifyLines();
    EXPECT_EQ(lines.size(), 20u * 15);
    EXPECT_EQ(lines.substr(lines.size() - 15), "0000E40 11 FF\r\n"); // block 19
    const std::vector<VerifyMismatchLine>& recorded = rig.state.VerifyResultsFile.Recorded();
    ASSERT_EQ(recorded.size(), 50u);
    EXPECT_EQ(recorded.back().address, 49u * 192);
    EXPECT_EQ(recorded.back().expected, 0x11);
    EXPECT_EQ(recorded.back().received, 0xFF);
}

} // namespace
