// What tarnwik-cli refuses before it sends anything, end to end: a read whose image could not
// be saved where it was asked to go, a "Verify.dat" that is a symbolic link, an image with no
// data. The port is a bare pseudo-terminal that the test holds: whatever the programmer sent
// would wait at its master, so "nothing on the wire" is seen, not assumed.
#include "ProgrammerTestSupport.h"

#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

#include "AsNobody.h"
#include "BoardProcess.h"
#include "PtyHarness.h"
#include "Texts.h"

namespace {

using namespace tarnwik_test;
using tarnwik_test::CommandResult;
using tarnwik_test::RawPty;
using tarnwik_test::RunCommand;

// tarnwik-cli as this test runs it: as root, who may write anywhere, it runs as the user
// "nobody", so that a read-only folder is read-only to it.
std::vector<std::string> CliAsUser() {
    if (::geteuid() != 0) {
        return {TARNWIK_CLI_EXE};
    }
    std::vector<std::string> command = tarnwik_test::AsNobodyPrefix();
    command.push_back(tarnwik_test::RunnableByNobody(TARNWIK_CLI_EXE));
    return command;
}

struct Refusals : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(pty.Ok());
        // The test's folders and its port are open to the user the program may run as.
        ASSERT_EQ(::chmod(dir.File("").c_str(), 0755), 0);
        ASSERT_EQ(::chmod(pty.SlavePath().c_str(), 0666), 0);
        for (const std::string& folder : {work, temporary}) {
            ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
            ASSERT_EQ(::chmod(folder.c_str(), 0777), 0); // whatever the umask
        }
    }
    // Runs tarnwik-cli in the work folder on the test's pty, as CliAsUser gives it.
    CommandResult Cli(const std::vector<std::string>& args) {
        std::vector<std::string> command = CliAsUser();
        command.insert(command.end(), {"--port", pty.SlavePath()});
        command.insert(command.end(), args.begin(), args.end());
        return RunCommand(command, {{"TMPDIR", temporary}}, work);
    }
    // The bytes the programmer sent, at most count, waiting at most timeoutMs for them.
    std::size_t BytesSent(int timeoutMs = 100) { return pty.ReadMaster(1, timeoutMs).size(); }
    bool TemporaryFolderEmpty() const { return std::filesystem::is_empty(temporary); }

    TempFolder dir;
    RawPty pty;
    const std::string work = dir.File("work");
    const std::string temporary = dir.File("tmp");
};

// Where the read was asked to save its image, and why that cannot be.
struct DestinationCase {
    const char* name;
    void (*make)(const std::string& work); // prepares the work folder
    std::string out;                       // the name given, relative to the work folder
    const char* reason;
};

void PrintTo(const DestinationCase& c, std::ostream* os) {
    *os << c.name;
}

void Nothing(const std::string&) {}
void ReadOnlyFolder(const std::string& work) {
    ASSERT_EQ(::mkdir((work + "/ro").c_str(), 0700), 0);
    ASSERT_EQ(::chmod((work + "/ro").c_str(), 0555), 0);
}
void ReadOnlyFile(const std::string& work) {
    WriteWholeFile(work + "/out.hex", "precious\r\n");
    ASSERT_EQ(::chmod((work + "/out.hex").c_str(), 0444), 0);
}
void Fifo(const std::string& work) {
    ASSERT_EQ(::mkfifo((work + "/out.hex").c_str(), 0666), 0);
}
void Folder(const std::string& work) {
    ASSERT_EQ(::mkdir((work + "/out.hex").c_str(), 0777), 0);
}

class ReadDestination : public Refusals, public ::testing::WithParamInterface<DestinationCase> {};

TEST_P(ReadDestination, IsRefusedBeforeTheFirstRequest) {
    const DestinationCase& c = GetParam();
    c.make(work);
    const CommandResult r = Cli({"read", c.out});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.err, "Save Error: cannot save to " + c.out + "\n" + c.reason +
                         "\nNothing was read from the board.\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(BytesSent(), 0u);
    EXPECT_TRUE(TemporaryFolderEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadDestination,
    ::testing::Values(
        DestinationCase{"MissingFolder", Nothing, "gone/out.hex", "The folder \"gone\" does not exist."},
        DestinationCase{"ReadOnlyFolder", ReadOnlyFolder, "ro/out.hex",
                        "The folder \"ro\" cannot be written: Permission denied."},
        DestinationCase{"ReadOnlyFile", ReadOnlyFile, "out.hex", "It is read-only."},
        DestinationCase{"NameTooLong", Nothing, std::string(300, 'a') + ".hex", "The name is too long."},
        DestinationCase{"Fifo", Fifo, "out.hex", "It is not a regular file."},
        DestinationCase{"Folder", Folder, "out.hex", "It is a folder, not a file."},
        DestinationCase{"Device", Nothing, "/dev/null", "It is not a regular file."}),
    [](const auto& info) { return std::string(info.param.name); });

// The same user and folders with a writable destination: the read does reach the line, so the
// refusals above are the check's, not the harness's.
TEST_F(Refusals, WritableDestinationReachesTheBoard) {
    const CommandResult r = Cli({"read", "out.hex"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(Has(r.err, "Did not receive ack from board.")) << r.err;
    EXPECT_GT(BytesSent(), 0u);
}

// A folder on a read-only file system, seen from a mount namespace of the test's own (a
// read-only bind mount of the work folder): refused before the first request, with or without
// a file there, for whoever runs it (root in the namespace writes nothing there either).
TEST_F(Refusals, ReadOnlyFileSystemIsRefusedBeforeTheFirstRequest) {
    const std::string ro = work + "/ro";
    ASSERT_EQ(::mkdir(ro.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(ro.c_str(), 0777), 0);
    WriteWholeFile(ro + "/old.hex", "old\r\n");
    ASSERT_EQ(::chmod((ro + "/old.hex").c_str(), 0666), 0);
    const CommandResult probe =
        RunCommand({"/usr/bin/unshare", "-rm", "sh", "-c", "mount --bind -o ro \"$0\" \"$0\"", ro});
    if (probe.exitCode != 0) {
        GTEST_SKIP() << "no mount namespace for a read-only mount here: " << probe.err;
    }
    for (const std::string name : {"new.hex", "old.hex"}) {
        const CommandResult r = RunCommand(
            {"/usr/bin/unshare", "-rm", "sh", "-c", "mount --bind -o ro \"$0\" \"$0\" && exec \"$@\"", ro,
             TARNWIK_CLI_EXE, "--port", pty.SlavePath(), "read", ro + "/" + name},
            {{"TMPDIR", temporary}}, work);
        EXPECT_EQ(r.exitCode, 1) << name << ": " << r.err;
        EXPECT_EQ(r.err,
                  "Save Error: cannot save to " + ro + "/" + name + "\nThe folder \"" + ro +
                      "\" cannot be written: Read-only file system.\nNothing was read from the board.\n")
            << name;
        EXPECT_EQ(BytesSent(), 0u) << name;
    }
    EXPECT_EQ(ReadWholeFile(ro + "/old.hex"), "old\r\n");
}

// A read-only folder that already holds a writable OUT.hex: the image is written into that file
// in place, so the read is not refused.
TEST_F(Refusals, ReadOnlyFolderWithAWritableFileIsSavedInPlace) {
    tarnwik_test::BoardProcess board({"--read-end", "0x200"});
    ASSERT_TRUE(board.Ok()) << board.Error();
    ASSERT_EQ(::chmod(board.DevicePath().c_str(), 0666), 0);
    const std::string folder = work + "/ro";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    WriteWholeFile(folder + "/out.hex", "old\r\n");
    ASSERT_EQ(::chmod((folder + "/out.hex").c_str(), 0666), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    std::vector<std::string> command = CliAsUser();
    command.insert(command.end(), {"--port", board.DevicePath(), "read", folder + "/out.hex"});
    const CommandResult r = RunCommand(command, {{"TMPDIR", temporary}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "Saved 512 bytes to " + folder + "/out.hex.")) << r.out;
    HexFile saved;
    ASSERT_TRUE(saved.Open((folder + "/out.hex").c_str(), FILE_READ));
    EXPECT_EQ(saved.ByteCount(), 512u);
    EXPECT_TRUE(TemporaryFolderEmpty());
}

// A "Verify.dat" that links elsewhere is never written through: Verify is refused with the
// reason, the file it points at keeps its contents, and nothing goes to the board.
TEST_F(Refusals, VerifyResultsFileThatIsASymbolicLink) {
    const std::string image = work + "/image.hex";
    WriteWholeFile(image, HexText(Bytes(0, 300, 41)));
    const std::string elsewhere = dir.File("precious.txt");
    WriteWholeFile(elsewhere, "keep me\n");
    ASSERT_EQ(::chmod(elsewhere.c_str(), 0666), 0);
    ASSERT_EQ(::symlink(elsewhere.c_str(), (work + "/Verify.dat").c_str()), 0);
    for (const char* command : {"verify", "program"}) {
        const CommandResult r = Cli({command, "image.hex"});
        EXPECT_EQ(r.exitCode, 1) << command;
        EXPECT_TRUE(Has(r.err,
                        "Command Error: Could not create the verification results file \"Verify.dat\" in the "
                        "current folder.\nIt is a symbolic link; results are never written through one.\n"
                        "The operation was not started.\n"))
            << r.err;
        EXPECT_EQ(ReadWholeFile(elsewhere), "keep me\n");
        EXPECT_EQ(BytesSent(), 0u) << command;
        EXPECT_TRUE(TemporaryFolderEmpty()) << command;
    }
}

// An image without data: Program and Write send nothing at all.
TEST_F(Refusals, ImageWithoutDataSendsNothing) {
    WriteWholeFile(work + "/empty.hex", ":00000001FF\r\n");
    for (const char* command : {"program", "write", "verify"}) {
        const CommandResult r = Cli({command, "empty.hex"});
        EXPECT_EQ(r.exitCode, 1) << command;
        EXPECT_TRUE(Has(r.err, "empty.hex holds no data")) << r.err;
        EXPECT_EQ(BytesSent(), 0u) << command;
    }
}

// A FIFO as the image is refused at once, not waited on for a writer that never comes.
TEST_F(Refusals, FifoAsTheImageIsRefusedAtOnce) {
    ASSERT_EQ(::mkfifo((work + "/pipe.hex").c_str(), 0666), 0);
    for (const char* command : {"write", "program", "verify"}) {
        const auto started = std::chrono::steady_clock::now();
        const CommandResult r = Cli({command, "pipe.hex"});
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << command;
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, 1) << command;
        EXPECT_TRUE(Has(r.err, "Command Error: Could not open file.\n")) << r.err;
        EXPECT_EQ(BytesSent(), 0u) << command;
        EXPECT_TRUE(TemporaryFolderEmpty()) << command;
    }
}

} // namespace
