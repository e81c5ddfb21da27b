// A buffer read from the board is a complete Intel HEX file: its working file ends with the end
// record when the read finishes, fails or is aborted, so that Save writes a file that stricter
// readers (srec_cat) take without a warning.
#include "Process.h"
#include "ProgrammerTestSupport.h"
#include "WorkingCopy.h"

using namespace tarnwik_test;

namespace {

std::string LastLine(const std::string& text) {
    const std::size_t end = text.size() >= 2 ? text.size() - 2 : 0;
    const std::size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
    return text.substr(start == std::string::npos ? 0 : start + 1);
}

// srec_cat's complaints about a file (its stderr), and its exit status.
std::string SrecCatComplaints(const std::string& hex, const std::string& scratch, int& status) {
    const CommandResult r = RunShell("srec_cat '" + hex + "' -intel -o '" + scratch + ".bin' -binary");
    status = r.exitCode;
    return r.err;
}

void ExpectCompleteWhenSaved(Rig& rig, const char* how) {
    const std::string working = ReadWorkingCopy(rig.state.hexFile.WorkingName());
    EXPECT_EQ(LastLine(working), ":00000001FF\r\n") << how;
    EXPECT_EQ(working.find(":00000001FF"), working.size() - 13) << how << ": one end record, at the end";
    const std::string saved = rig.dir.File("saved.hex");
    ASSERT_TRUE(rig.state.hexFile.Save(saved.c_str())) << how;
    int status = 0;
    EXPECT_EQ(SrecCatComplaints(saved, rig.dir.File("srec"), status), "") << how;
    EXPECT_EQ(status, 0) << how;
    // Saving again adds nothing.
    ASSERT_TRUE(rig.state.hexFile.Save(saved.c_str())) << how;
    EXPECT_EQ(ReadWholeFile(saved), working) << how;
}

TEST(ReadEndRecord, AFinishedReadEndsItsImage) {
    BoardOptions options;
    options.faults.readEnd = 0x1000;
    Rig rig(options);
    ASSERT_TRUE(rig.Run(OP_READ));
    ASSERT_EQ(rig.Text(), "Done.");
    ExpectCompleteWhenSaved(rig, "finished");
    EXPECT_EQ(rig.state.hexFile.ByteCount(), 0x1000u);
}

TEST(ReadEndRecord, AnAbortedReadEndsItsImage) {
    Rig rig;
    ASSERT_TRUE(RequestOperation(rig.state, OP_READ));
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(rig.driver.Tick());
    }
    ASSERT_EQ(rig.state.scheduler.Current(), OP_READ);
    RequestAbort(rig.state);
    ASSERT_TRUE(rig.driver.Tick());
    ASSERT_EQ(rig.shell.LastStatus(), "Operation aborted");
    ASSERT_GT(rig.state.hexFile.ByteCount(), 0u);
    ExpectCompleteWhenSaved(rig, "aborted");
}

TEST(ReadEndRecord, AFailedReadEndsItsImage) {
    BoardOptions options;
    options.faults.readEnd = 0x2000;
    Rig rig(options);
    ASSERT_TRUE(RequestOperation(rig.state, OP_READ));
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(rig.driver.Tick());
    }
    ASSERT_EQ(rig.state.scheduler.Current(), OP_READ);
    rig.board->Faults().silent = true; // the board stops answering: the read ends with its error
    ASSERT_TRUE(rig.driver.RunUntilIdle(2000));
    ASSERT_TRUE(rig.Failed());
    ASSERT_GT(rig.state.hexFile.ByteCount(), 0u);
    ExpectCompleteWhenSaved(rig, "failed");
}

} // namespace
