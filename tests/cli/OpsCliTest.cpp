// tarnwik-cli's transfer commands against tarnwik-board, as separate programs on a
// pseudo-terminal: one test per command, with what a user or a script sees (exit code,
// texts, the saved file, "Verify.dat" in the current folder).
#include "ProgrammerTestSupport.h"

#include "BoardProcess.h"

namespace {

using namespace tarnwik_test;
using tarnwik_test::BoardProcess;
using tarnwik_test::CommandResult;
using tarnwik_test::RunCommand;
using tarnwik_test::RunningProgram;

// Wraps text in single quotes, inside which a POSIX shell takes every character literally, so only
// the single quote itself needs work: it closes the quoting, adds an escaped quote and opens it
// again. The text it's becomes 'it'\''s', and an empty text becomes '', which still counts as an
// argument.
std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Google Test builds a new fixture for each test, so no test sees another's files. Within one test
// the Cli calls share the folder, and with it "Verify.dat", while the board keeps its memory from
// one call to the next.
struct OpsCli : ::testing::Test {
    // Runs tarnwik-cli in the test's own folder, so "Verify.dat" lands there.
    CommandResult Cli(const BoardProcess& board, const std::vector<std::string>& args) {
        // The && keeps the program from running in the wrong folder if the cd fails, and exec puts
        // it in the shell's place, so the exit code is the program's own.
        std::string line = "cd " + Quote(dir.File("")) + " && exec " + Quote(TARNWIK_CLI_EXE) + " --port " +
                           Quote(board.DevicePath());
        for (const std::string& arg : args) {
            line += " " + Quote(arg);
        }
        return RunShell(line);
    }
    // Gives back the path so that a test can make the file right inside an argument list.
    std::string HexFileOf(const std::string& name, const Image& image) {
        const std::string path = dir.File(name);
        WriteWholeFile(path, HexText(image));
        return path;
    }
    static bool Has(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }

    TempFolder dir;
};

// Makes an image that differs from the board's at known addresses. XOR with a nonzero value
// changes a byte whatever it was, but an address listed twice would get its old byte back. The
// image is taken by value, so the caller's copy still holds what was written and can serve as the
// device's side of the comparison.
Image Changed(Image image, const std::vector<std::uint32_t>& addresses) {
    for (std::uint32_t address : addresses) {
        image[address] = static_cast<std::uint8_t>(image[address] ^ 0x5A);
    }
    return image;
}

TEST_F(OpsCli, Write) {
    BoardProcess board;
    ASSERT_TRUE(board.Ok()) << board.Error();
    const Image image = Bytes(0, 2000, 1);
    const std::string file = HexFileOf("a.hex", image);
    CommandResult r = Cli(board, {"write", file});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The first progress text names the end of the first 192-byte block: 0xC0 is 192. The address
    // is in lower-case hex here, while the verify lines use upper case.
    EXPECT_TRUE(Has(r.out, "Writing 192 of 2000 bytes at 00000c0...")) << r.out;
    EXPECT_TRUE(Has(r.out, "Wrote 2000 bytes.  [2000 of 2000 bytes, ")) << r.out;
    EXPECT_EQ(r.err, "");
    r = Cli(board, {"verify", file}); // what was written is on the board
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST_F(OpsCli, Verify) {
    BoardProcess board;
    ASSERT_TRUE(board.Ok()) << board.Error();
    const Image image = Bytes(0, 2000, 2);
    ASSERT_EQ(Cli(board, {"write", HexFileOf("a.hex", image)}).exitCode, 0);
    CommandResult r = Cli(board, {"verify", HexFileOf("a.hex", image)});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "Device verified.")) << r.out;
    EXPECT_EQ(ReadWholeFile(dir.File("Verify.dat")), "");

    // Differences in three blocks, two of them in the same block.
    const Image other = Changed(image, {10, 20, 400, 1999});
    r = Cli(board, {"verify", HexFileOf("b.hex", other)});
    EXPECT_EQ(r.exitCode, 1);
    // A block gives one line, for its first difference: 10 and 20 both lie in bytes 0 to 191, so
    // 20 is not listed, while 400 (0x190) and 1999 (0x7CF) fall in later blocks. Each line has a
    // seven-digit address, then the file's byte, then the board's.
    char lines[3][32];
    std::snprintf(lines[0], sizeof lines[0], "000000A %02X %02X", other.at(10), image.at(10));
    std::snprintf(lines[1], sizeof lines[1], "0000190 %02X %02X", other.at(400), image.at(400));
    std::snprintf(lines[2], sizeof lines[2], "00007CF %02X %02X", other.at(1999), image.at(1999));
    // The file ends its lines with CR LF, whereas the same lines on stdout end with a bare LF.
    // Comparing the whole file also proves that no line for address 20 slipped in.
    EXPECT_EQ(ReadWholeFile(dir.File("Verify.dat")),
              std::string(lines[0]) + "\r\n" + lines[1] + "\r\n" + lines[2] + "\r\n");
    EXPECT_TRUE(Has(r.out, std::string(lines[0]) + "\n" + lines[1] + "\n" + lines[2] + "\n")) << r.out;
    EXPECT_TRUE(Has(r.err, "Verification failed.")) << r.err;
}

TEST_F(OpsCli, Program) {
    BoardProcess board;
    ASSERT_TRUE(board.Ok()) << board.Error();
    const Image first = Bytes(0, 1500, 3);
    ASSERT_EQ(Cli(board, {"program", HexFileOf("a.hex", first)}).exitCode, 0);
    // A second image over the first verifies only because Program erases before it writes.
    const CommandResult r = Cli(board, {"program", HexFileOf("b.hex", Bytes(0, 1500, 4))});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "Erasing entire memory...")) << r.out;
    EXPECT_TRUE(Has(r.out, "Device verified.")) << r.out;
    EXPECT_EQ(ReadWholeFile(dir.File("Verify.dat")), "");
}

TEST_F(OpsCli, Read) {
    // The read goes up to 0x800 (2048), which is 48 bytes past the 2000 written, so the saved file
    // must also cover memory that the write never touched.
    BoardProcess board({"--read-end", "0x800"});
    ASSERT_TRUE(board.Ok()) << board.Error();
    const Image image = Bytes(0, 2000, 5);
    ASSERT_EQ(Cli(board, {"write", HexFileOf("a.hex", image)}).exitCode, 0);
    const std::string out = dir.File("out.hex");
    const CommandResult r = Cli(board, {"read", out});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "Reading at 0000800...")) << r.out;
    EXPECT_TRUE(Has(r.out, "Saved 2048 bytes to " + out + ".")) << r.out;
    HexFile saved;
    ASSERT_TRUE(saved.Open(out.c_str(), FILE_READ));
    // Bytes 2000 to 2047 were not written and read back as 0xFF; they are saved too, not left out
    // of the file.
    Image expected = image;
    for (std::uint32_t a = 2000; a < 2048; ++a) {
        expected[a] = 0xFF;
    }
    EXPECT_EQ(ImageOf(saved), expected);
}

// A save that fails after the read anyway (the destination became a folder, or its folder went,
// while the board was read) keeps the image in a file of its own and names it: nothing read is
// lost.
TEST_F(OpsCli, ReadWhoseSaveFailsKeepsTheImage) {
    // Each case spoils the destination in its own way once the read is under way. The lambdas
    // capture nothing, which is what lets them convert to the plain function pointer.
    const struct {
        const char* name;
        const char* out;    // relative to the test's folder
        const char* reason; // why the save failed
        void (*spoil)(const std::string& folder);
    } cases[] = {
        {"destination became a folder", "out.hex", "It is not a regular file.",
         [](const std::string& folder) { std::filesystem::create_directory(folder + "/out.hex"); }},
        {"its folder went", "sub/out.hex", "No such file or directory",
         [](const std::string& folder) { std::filesystem::remove(folder + "/sub"); }},
    };
    // At 38400 baud, with ten bits a byte, 4096 bytes need over a second on the line. That leaves
    // time to spoil the destination between the first progress text and the save.
    BoardProcess board({"--baud", "38400", "--read-end", "0x1000"});
    ASSERT_TRUE(board.Ok()) << board.Error();
    const Image image = Bytes(0, 0x1000, 9);
    ASSERT_EQ(Cli(board, {"write", HexFileOf("a.hex", image)}).exitCode, 0);
    for (const auto& c : cases) {
        // The second case needs this folder to exist when the program starts. In the first case it
        // just stays there, and creating it again is no error.
        std::filesystem::create_directory(dir.File("sub"));
        // stderr with stdout, to see the save's error.
        RunningProgram cli({"/bin/sh", "-c", "exec \"$@\" 2>&1", "sh", TARNWIK_CLI_EXE, "--port",
                            board.DevicePath(), "read", dir.File(c.out)},
                           {}, dir.File(""));
        // The folder may be spoiled only after this text, which shows that the first block (0xC0
        // is 192 bytes) has been read; the failure then belongs to the save and not to the start
        // of the command.
        ASSERT_TRUE(cli.WaitForOutput("Reading at 00000c0...")) << c.name << ": " << cli.out;
        c.spoil(dir.File(""));
        EXPECT_EQ(cli.Wait(60000), 1) << c.name;
        // Both cases expect the same place: the kept file goes to the current folder under the
        // last part of the destination's name, even when the destination was in "sub".
        const std::string kept = dir.File("out-unsaved.hex");
        EXPECT_TRUE(Has(cli.out, std::string("Save Error: Error saving the file.\n") + c.reason +
                                     "\nThe image read from the board was kept in " + kept + ".\n"))
            << c.name << ": " << cli.out;
        HexFile saved;
        ASSERT_TRUE(saved.Open(kept.c_str(), FILE_READ)) << c.name;
        EXPECT_EQ(ImageOf(saved), image) << c.name;
        // The first case left a folder of this name, hence remove_all, which also accepts that
        // nothing is there. The kept file goes too, so the next case cannot pass on an old one.
        std::filesystem::remove_all(dir.File("out.hex"));
        std::filesystem::remove(kept);
    }
}

// At 2400 baud a whole read result takes about 0.8 s on the wire, longer than the frame
// time-out's floor: the decoder's time-out follows the line's rate, so reads and writes work.
TEST_F(OpsCli, ReadAndWriteAtASlowRate) {
    // The board and both Cli calls are given the same rate. 384 bytes are two blocks of 192,
    // enough to go past the first block without a long wait.
    BoardProcess board({"--baud", "2400", "--read-end", "384"});
    ASSERT_TRUE(board.Ok()) << board.Error();
    const Image image = Bytes(0, 384, 8);
    CommandResult r = Cli(board, {"--baud", "2400", "write", HexFileOf("a.hex", image)});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string out = dir.File("out.hex");
    r = Cli(board, {"--baud", "2400", "read", out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "Saved 384 bytes to " + out + ".")) << r.out;
    HexFile saved;
    ASSERT_TRUE(saved.Open(out.c_str(), FILE_READ));
    EXPECT_EQ(ImageOf(saved), image);
}

TEST_F(OpsCli, DownloadRoutines) {
    BoardProcess board;
    ASSERT_TRUE(board.Ok()) << board.Error();
    const CommandResult r = Cli(board, {"download-routines", HexFileOf("r.hex", Bytes(0x3000, 300, 6))});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The file's data starts at 0x3000 but the progress shows 0x400, where the routines go on the
    // board. Unlike the write command's text, this one gives the start of the first block.
    EXPECT_TRUE(Has(r.out, "Writing 192 of 300 bytes at 0000400...")) << r.out;
    EXPECT_TRUE(Has(r.out, "Boot RAM verified.")) << r.out;
}

TEST_F(OpsCli, VerifyRoutines) {
    BoardProcess board;
    ASSERT_TRUE(board.Ok()) << board.Error();
    const Image image = Bytes(0x3000, 300, 7);
    ASSERT_EQ(Cli(board, {"download-routines", HexFileOf("r.hex", image)}).exitCode, 0);
    CommandResult r = Cli(board, {"verify-routines", HexFileOf("r.hex", image)});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "Boot RAM verified.")) << r.out;
    // 0x30C5 is 197 bytes into the image, so the difference lies in the second block and the first
    // must pass before it is found. The message gives the file's address, not the board's.
    const Image other = Changed(image, {0x30C5});
    r = Cli(board, {"verify-routines", HexFileOf("s.hex", other)});
    EXPECT_EQ(r.exitCode, 1);
    char text[96];
    std::snprintf(text, sizeof text,
                  "Verify failed at 00030C5. Buffer data is %02X while device data is %02X.",
                  other.at(0x30C5), image.at(0x30C5));
    EXPECT_TRUE(Has(r.err, text)) << r.err;
}

TEST_F(OpsCli, ReadRoutines) {
    BoardProcess board;
    ASSERT_TRUE(board.Ok()) << board.Error();
    // The command that reads the routines takes no length and saves 576 bytes, three blocks of
    // 192, so the image is made to fill exactly that.
    const Image image = Bytes(0x3000, 576, 8);
    ASSERT_EQ(Cli(board, {"download-routines", HexFileOf("r.hex", image)}).exitCode, 0);
    const std::string out = dir.File("boot.hex");
    const CommandResult r = Cli(board, {"read-routines", out});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "Saved 576 bytes to " + out + ".")) << r.out;
    HexFile saved;
    ASSERT_TRUE(saved.Open(out.c_str(), FILE_READ));
    // The saved file keeps the board's addresses, so the expected image is shifted: 0x3000 becomes
    // 0x400, and the last byte moves from 0x323F to 0x63F.
    Image moved;
    for (const auto& [address, byte] : image) {
        moved[address - 0x3000 + 0x400] = byte;
    }
    EXPECT_EQ(ImageOf(saved), moved);
}

TEST_F(OpsCli, ProgramOverANetworkPort) {
    BoardProcess board({"--tcp", "0"});
    ASSERT_TRUE(board.Ok()) << board.Error();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the port number after it is left open because the board was started with port 0.
    ASSERT_EQ(board.DevicePath().rfind("socket://127.0.0.1:", 0), 0u) << board.DevicePath();
    const std::string file = HexFileOf("x.hex", Bytes(0, 3000, 5));
    CommandResult r = Cli(board, {"program", file});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "Device verified.")) << r.out;
    // A second run connects anew; a stream has no line settings, so the rate does not matter.
    r = Cli(board, {"--baud", "300", "verify", file});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "Device verified.")) << r.out;
}

TEST_F(OpsCli, FailuresExitOneWithTheirText) {
    BoardProcess board({"--silent"});
    ASSERT_TRUE(board.Ok()) << board.Error();
    CommandResult r = Cli(board, {"write", HexFileOf("a.hex", Bytes(0, 100))});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(Has(r.err, "Did not receive ack from board.")) << r.err;
    // The board is still silent, yet the error is about the file: a file that cannot be opened
    // ends the command before a missing answer can.
    r = Cli(board, {"verify", dir.File("missing.hex")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(Has(r.err, "Could not open file.")) << r.err;
}

} // namespace
