// tarnwik-cli over several simulated boards at once: every board programmed and holding the
// image, a failing board failing alone while the others' memories come out right, a results
// file per board after a mismatch on one, the JSON record read back, the ports picked by a
// pattern (and a pattern that picks none refused), Ctrl+C aborting every board, two remote
// boards through ser2net at once, and the station that programs each board as it is plugged in.
#include "ProgrammerTestSupport.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "BoardMemory.h"
#include "BoardProcess.h"
#include "PortFolder.h"
#include "Ser2netProcess.h"
#include "Texts.h"

namespace {

using namespace tarnwik_test;
using nlohmann::json;

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Under the size that Program verifies, and several blocks long; small, so that the simulated
// boards, which take their time over each block, are done soon.
constexpr std::uint32_t IMAGE_BYTES = 1000;
const Image IMAGE = Bytes(0, IMAGE_BYTES, 29);

// A simulated board under a name of its own (a link in a folder), with its memory dumped on
// request.
class NamedBoard {
public:
    NamedBoard(const std::string& folder, const std::string& name, std::vector<std::string> faults = {})
        : m_Link(folder + "/" + name), m_Dump(folder + "/" + name + ".memory"),
          m_Board(Options(m_Link, m_Dump, std::move(faults))) {}

    bool Ok() const { return m_Board.Ok(); }
    std::string Error() const { return m_Board.Error(); }
    const std::string& Port() const { return m_Link; }
    const std::string& Device() const { return m_Board.DevicePath(); }

    // The primary memory as it is now (tarnwik-board --dump on SIGUSR1); empty when none came.
    std::vector<std::uint8_t> Memory() {
        std::filesystem::remove(m_Dump);
        ::kill(m_Board.Pid(), SIGUSR1);
        for (int i = 0; i < 1000 && !std::filesystem::exists(m_Dump); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return ReadFileBytes(m_Dump);
    }
    // Whether the memory holds exactly the image, erased (0xFF) everywhere else.
    bool HoldsImage() { return Memory() == Expected(IMAGE); }
    bool IsErased() { return Memory() == Expected({}); }

private:
    static std::vector<std::string> Options(const std::string& link, const std::string& dump,
                                            std::vector<std::string> faults) {
        std::vector<std::string> options{"--link", link, "--dump", dump};
        options.insert(options.end(), faults.begin(), faults.end());
        return options;
    }
    static std::vector<std::uint8_t> Expected(const Image& image) {
        std::vector<std::uint8_t> memory(BOARD_PRIMARY_END - BOARD_PRIMARY_BASE, 0xFF);
        for (const auto& [address, value] : image) {
            memory[address] = value;
        }
        return memory;
    }

    std::string m_Link;
    std::string m_Dump;
    BoardProcess m_Board;
};

// The table's row of a port: the line after the heading that begins with it.
std::string RowOf(const std::string& out, const std::string& port) {
    const std::size_t table = out.find("\nPort ");
    if (table == std::string::npos) {
        return {};
    }
    const std::size_t at = out.find("\n" + port + " ", table + 1);
    if (at == std::string::npos) {
        return {};
    }
    return out.substr(at + 1, out.find('\n', at + 1) - at - 1);
}

// The table's rows, its heading left out.
std::vector<std::string> TableRows(const std::string& out) {
    std::vector<std::string> rows;
    std::size_t at = out.find("\nPort ");
    if (at == std::string::npos) {
        return rows;
    }
    at = out.find('\n', at + 1);
    while (at != std::string::npos && at + 1 < out.size()) {
        const std::size_t end = out.find('\n', at + 1);
        rows.push_back(out.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1));
        at = end;
    }
    return rows;
}

// Reads the program's output until text has come count times, for at most timeoutMs.
bool WaitForCount(RunningProgram& program, const std::string& text, std::size_t count, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Count(program.out, text) < count) {
        if (std::chrono::steady_clock::now() >= deadline || program.OutputClosed()) {
            return false;
        }
        program.WaitForOutput("\x01never", 100);
    }
    return true;
}

// The CRC-32 that tarnwik-cli info gives the file, as the record must carry it.
std::string InfoCrc(const std::string& file) {
    const CommandResult info = RunCommand({TARNWIK_CLI_EXE, "info", file});
    const std::size_t at = info.out.find("crc32: ");
    return at == std::string::npos ? std::string() : info.out.substr(at + 7, 8);
}

// ---- Several boards, one of them failing or not ---------------------------------------------

// What each board of a run is, and what must come of it.
struct BoardCase {
    const char* name;
    std::vector<std::string> faults; // of the middle board of three; none: it works
    int exitCode;
    const char* middleResult; // in the middle board's row of the table
    bool middleHoldsImage;
};

class ManyBoardsCli : public ::testing::TestWithParam<BoardCase> {};

TEST_P(ManyBoardsCli, EachBoardEndsAsItsOwnBoardDoesAndTheRecordSaysSo) {
    const BoardCase& c = GetParam();
    TempFolder dir;
    const std::string image = dir.File("app.hex");
    WriteWholeFile(image, HexText(IMAGE));
    NamedBoard first(dir.Path(), "ttyBOARD1");
    NamedBoard middle(dir.Path(), "ttyBOARD2", c.faults);
    NamedBoard last(dir.Path(), "ttyBOARD3");
    for (NamedBoard* board : {&first, &middle, &last}) {
        ASSERT_TRUE(board->Ok()) << board->Error();
    }
    const std::string report = dir.File("run.json");
    const CommandResult r = RunCommand({TARNWIK_CLI_EXE, "--port", first.Port(), "--port", middle.Port(),
                                        "--port", last.Port(), "--report", report, "program", image},
                                       {}, dir.Path());
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    EXPECT_TRUE(Has(r.out, "Loaded " + image + ": 1000 bytes, for 3 boards.")) << r.out;
    // The boards that work are programmed whatever the middle one does.
    EXPECT_TRUE(first.HoldsImage());
    EXPECT_TRUE(last.HoldsImage());
    EXPECT_EQ(middle.HoldsImage(), c.middleHoldsImage);
    EXPECT_TRUE(Has(RowOf(r.out, first.Port()), "Device verified.")) << r.out;
    EXPECT_TRUE(Has(RowOf(r.out, last.Port()), "Device verified.")) << r.out;
    EXPECT_TRUE(Has(RowOf(r.out, middle.Port()), c.middleResult)) << r.out;
    // Progress went out as plain lines, each with its board's port.
    EXPECT_TRUE(Has(r.out, first.Port() + ": Erasing")) << r.out;
    EXPECT_TRUE(Has(r.out, last.Port() + ": Verifying")) << r.out;

    // The record, read back: one object per board, in the order given.
    const json records = json::parse(ReadWholeFile(report));
    ASSERT_TRUE(records.is_array());
    ASSERT_EQ(records.size(), 3U);
    const std::string crc = InfoCrc(image);
    ASSERT_EQ(crc.size(), 8U);
    const std::regex iso(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
    const std::vector<std::string> ports{first.Port(), middle.Port(), last.Port()};
    for (std::size_t i = 0; i < 3; ++i) {
        const json& record = records[i];
        SCOPED_TRACE(ports[i]);
        EXPECT_EQ(record["port"], ports[i]);
        EXPECT_EQ(record["image"]["name"], image);
        EXPECT_EQ(record["image"]["bytes"], IMAGE_BYTES);
        EXPECT_EQ(record["image"]["crc32"], crc);
        EXPECT_EQ(record["operation"], "program");
        EXPECT_TRUE(std::regex_match(record["started"].get<std::string>(), iso)) << record["started"];
        EXPECT_GE(record["duration_s"].get<double>(), 0.0);
        EXPECT_TRUE(record["adapter"].is_object());
    }
    for (const std::size_t i : {std::size_t{0}, std::size_t{2}}) {
        EXPECT_EQ(records[i]["result"], "ok");
        EXPECT_EQ(records[i]["result_text"], "Device verified.");
        // At least the image went out, framed, and something came back.
        EXPECT_GT(records[i]["bytes_moved"].get<std::uint64_t>(), IMAGE_BYTES);
    }
    EXPECT_EQ(records[1]["result"], c.exitCode == 0 ? "ok" : "failed");
    EXPECT_TRUE(Has(records[1]["result_text"].get<std::string>(), c.middleResult)) << records[1];
}

INSTANTIATE_TEST_SUITE_P(
    , ManyBoardsCli,
    ::testing::Values(BoardCase{"AllSucceed", {}, 0, "Device verified.", true},
                      BoardCase{
                          "OneSilentFailsAlone", {"--silent"}, 1, "Did not receive ack from board.", false},
                      BoardCase{"OneEraseErrorFailsAlone", {"--erase-error", "5"}, 1, "Erase failed", false}),
    [](const ::testing::TestParamInfo<BoardCase>& info) { return info.param.name; });

TEST(ManyBoardsCliResults, AMismatchOnOneBoardGoesToThatBoardsOwnFile) {
    TempFolder dir;
    const std::string image = dir.File("app.hex");
    WriteWholeFile(image, HexText(IMAGE));
    NamedBoard programmed(dir.Path(), "ttyGOOD");
    NamedBoard erased(dir.Path(), "ttyBLANK");
    ASSERT_TRUE(programmed.Ok() && erased.Ok()) << programmed.Error() << erased.Error();
    ASSERT_EQ(RunCommand({TARNWIK_CLI_EXE, "--port", programmed.Port(), "program", image}).exitCode, 0);

    const CommandResult r = RunCommand({TARNWIK_CLI_EXE, "--port", programmed.Port(), "--port", erased.Port(),
                                        "--line-stats", "verify", image},
                                       {}, dir.Path());
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_TRUE(Has(RowOf(r.out, programmed.Port()), "Device verified.")) << r.out;
    EXPECT_TRUE(Has(RowOf(r.out, erased.Port()), "(mismatches in Verify-ttyBLANK.dat)")) << r.out;
    // The erased board's file lists the first differing byte of each block, as Verify.dat does;
    // the board that verified leaves a file with nothing in it, and no Verify.dat is made.
    const std::string mismatches = ReadWholeFile(dir.File("Verify-ttyBLANK.dat"));
    char first[32];
    std::snprintf(first, sizeof first, "0000000 %02X FF", IMAGE.at(0));
    EXPECT_TRUE(Has(mismatches, first)) << mismatches;
    EXPECT_EQ(Count(mismatches, "\n"), (IMAGE_BYTES + 191U) / 192U) << mismatches; // a line a block
    EXPECT_EQ(ReadWholeFile(dir.File("Verify-ttyGOOD.dat")), "");
    EXPECT_FALSE(std::filesystem::exists(dir.File("Verify.dat")));
    EXPECT_TRUE(Has(r.err, erased.Port() + ": ")) << r.err;
    // --line-stats tells of each board's line.
    EXPECT_TRUE(std::regex_search(r.err, std::regex(programmed.Port() + ": line: [1-9][0-9]* bytes sent")))
        << r.err;
    EXPECT_TRUE(std::regex_search(r.err, std::regex(erased.Port() + ": line: [1-9][0-9]* bytes sent")))
        << r.err;
}

TEST(ManyBoardsCliReport, ToStandardOutputIsTheLastThingPrinted) {
    TempFolder dir;
    const std::string image = dir.File("app.hex");
    WriteWholeFile(image, HexText(IMAGE));
    NamedBoard a(dir.Path(), "ttyA");
    NamedBoard b(dir.Path(), "ttyB");
    ASSERT_TRUE(a.Ok() && b.Ok());
    const CommandResult r = RunCommand(
        {TARNWIK_CLI_EXE, "--port", a.Port(), "--port", b.Port(), "--report", "-", "program", image}, {},
        dir.Path());
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::size_t start = r.out.find("\n[\n");
    ASSERT_NE(start, std::string::npos) << r.out;
    const json records = json::parse(r.out.substr(start + 1));
    ASSERT_EQ(records.size(), 2U);
    EXPECT_EQ(records[0]["port"], a.Port());
    EXPECT_EQ(records[1]["port"], b.Port());
}

TEST(ManyBoardsCliReport, OneBoardRunsAsEverWithARecordOfOne) {
    TempFolder dir;
    const std::string image = dir.File("app.hex");
    WriteWholeFile(image, HexText(IMAGE));
    NamedBoard board(dir.Path(), "ttyONE");
    ASSERT_TRUE(board.Ok());
    const std::string report = dir.File("one.json");
    const CommandResult r = RunCommand(
        {TARNWIK_CLI_EXE, "--port", board.Port(), "--report", report, "program", image}, {}, dir.Path());
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    // The one-board run's own texts and file, without the several boards' table.
    EXPECT_TRUE(Has(r.out, "Loaded " + image + ": 1000 bytes.\n")) << r.out;
    EXPECT_FALSE(Has(r.out, "\nPort ")) << r.out;
    EXPECT_TRUE(std::filesystem::exists(dir.File("Verify.dat")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("Verify-ttyONE.dat")));
    EXPECT_TRUE(board.HoldsImage());
    const json records = json::parse(ReadWholeFile(report));
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0]["port"], board.Port());
    EXPECT_EQ(records[0]["result"], "ok");
    EXPECT_EQ(records[0]["result_text"], "Device verified.");
    EXPECT_EQ(records[0]["image"]["crc32"], InfoCrc(image));
    EXPECT_GT(records[0]["bytes_moved"].get<std::uint64_t>(), IMAGE_BYTES);
}

// ---- Ports by pattern -----------------------------------------------------------------------

TEST(ManyBoardsCliPatterns, APatternPicksTheListedPortsItMatchesAndNoOthers) {
    TempFolder dir;
    const std::string image = dir.File("app.hex");
    WriteWholeFile(image, HexText(IMAGE));
    NamedBoard a(dir.Path(), "a");
    NamedBoard b(dir.Path(), "b");
    NamedBoard other(dir.Path(), "c");
    ASSERT_TRUE(a.Ok() && b.Ok() && other.Ok());
    PortFolder ports;
    const std::string linkA = ports.Plug("usb-FTDI_FT232R_A1-if00-port0", a.Device());
    const std::string linkB = ports.Plug("usb-FTDI_FT232R_B2-if00-port0", b.Device());
    ports.Plug("usb-Prolific_PL2303-if00-port0", other.Device());
    const CommandResult r = RunCommand({TARNWIK_CLI_EXE, "--port", "usb-FTDI*", "program", image},
                                       {{"TARNWIK_PORT_DIR", ports.Path()}}, dir.Path());
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(a.HoldsImage());
    EXPECT_TRUE(b.HoldsImage());
    EXPECT_TRUE(other.IsErased());
    EXPECT_TRUE(Has(RowOf(r.out, linkA), "Device verified.")) << r.out;
    EXPECT_TRUE(Has(RowOf(r.out, linkB), "Device verified.")) << r.out;
    EXPECT_TRUE(std::filesystem::exists(dir.File("Verify-usb-FTDI_FT232R_A1-if00-port0.dat")));
}

TEST(ManyBoardsCliPatterns, AllPortsTakesEveryListedAdapterOnce) {
    TempFolder dir;
    NamedBoard a(dir.Path(), "a");
    NamedBoard b(dir.Path(), "b");
    ASSERT_TRUE(a.Ok() && b.Ok());
    PortFolder ports;
    ports.Plug("usb-One-if00", a.Device());
    ports.Plug("usb-Two-if00", b.Device());
    ports.Plug("usb-Two-again", b.Device()); // a second name of the same device
    const CommandResult r = RunCommand({TARNWIK_CLI_EXE, "--all-ports", "erase"},
                                       {{"TARNWIK_PORT_DIR", ports.Path()}}, dir.Path());
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    // One board, one programmer: the second name of a device is not opened beside the first.
    const std::vector<std::string> rows = TableRows(r.out);
    ASSERT_EQ(rows.size(), 2U) << r.out;
    EXPECT_EQ(rows[0].rfind(ports.Path() + "/usb-One-if00 ", 0), 0U) << r.out;
    EXPECT_EQ(rows[1].rfind(ports.Path() + "/usb-Two-", 0), 0U) << r.out;
}

struct RefusedCase {
    const char* name;
    std::vector<std::string> args;
    const char* problem;
};

class ManyBoardsCliRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(ManyBoardsCliRefused, IsAUsageErrorAndNothingIsSent) {
    const RefusedCase& c = GetParam();
    PortFolder ports;
    NamedBoard board(ports.Path(), "ttyLISTED");
    ASSERT_TRUE(board.Ok());
    std::vector<std::string> command{TARNWIK_CLI_EXE};
    command.insert(command.end(), c.args.begin(), c.args.end());
    const CommandResult r = RunCommand(command, {{"TARNWIK_PORT_DIR", ports.Path()}});
    EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
    EXPECT_TRUE(Has(r.err, c.problem)) << r.err;
    EXPECT_TRUE(Has(r.err, "usage: tarnwik-cli")) << r.err;
    EXPECT_TRUE(board.IsErased());
}

INSTANTIATE_TEST_SUITE_P(
    , ManyBoardsCliRefused,
    ::testing::Values(
        RefusedCase{"APatternThatMatchesNothing",
                    {"--port", "usb-FTDI*", "erase"},
                    "no listed port matches usb-FTDI* (see --list-ports)"},
        RefusedCase{"OneOfSeveralPatternsMatchingNothing",
                    {"--port", "tty*", "--port", "ttyACM[0-9]", "erase"},
                    "no listed port matches ttyACM[0-9]"},
        RefusedCase{
            "AllPortsWithAPort", {"--all-ports", "--port", "tty*", "erase"}, "--all-ports takes every"},
        RefusedCase{"WatchForAnotherCommand", {"--watch", "erase"}, "--watch is for program only"},
        RefusedCase{"ReadFromSeveralBoards",
                    {"--port", "tty*", "--port", "/dev/null", "read", "out.hex"},
                    "read reads one board: give one --port"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

TEST(ManyBoardsCliRefusedAll, AllPortsWithNothingListedIsAUsageError) {
    PortFolder ports;
    const CommandResult r =
        RunCommand({TARNWIK_CLI_EXE, "--all-ports", "erase"}, {{"TARNWIK_PORT_DIR", ports.Path()}});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_TRUE(Has(r.err, "--all-ports: no adapter is listed")) << r.err;
}

// ---- Ctrl+C ---------------------------------------------------------------------------------

TEST(ManyBoardsCliStop, CtrlCAbortsEveryBoardInProgress) {
    TempFolder dir;
    const std::string image = dir.File("big.hex");
    WriteWholeFile(image, HexText(Bytes(0, 64 * 1024, 3)));
    NamedBoard a(dir.Path(), "ttyA", {"--baud", "19200"});
    NamedBoard b(dir.Path(), "ttyB", {"--baud", "19200"});
    ASSERT_TRUE(a.Ok() && b.Ok());
    RunningProgram cli({TARNWIK_CLI_EXE, "--port", a.Port(), "--port", b.Port(), "write", image}, {},
                       dir.Path());
    ASSERT_TRUE(cli.WaitForOutput(a.Port() + ": Writing", 30000)) << cli.out;
    ASSERT_TRUE(cli.WaitForOutput(b.Port() + ": Writing", 30000)) << cli.out;
    cli.Signal(SIGINT);
    EXPECT_EQ(cli.Wait(60000), 130) << cli.out;
    EXPECT_TRUE(Has(RowOf(cli.out, a.Port()), "Operation aborted")) << cli.out;
    EXPECT_TRUE(Has(RowOf(cli.out, b.Port()), "Operation aborted")) << cli.out;
}

// ---- Remote boards --------------------------------------------------------------------------

TEST(ManyBoardsCliRemote, TwoBoardsThroughSer2netAtOnce) {
    TempFolder dir;
    const std::string image = dir.File("app.hex");
    WriteWholeFile(image, HexText(IMAGE));
    NamedBoard a(dir.Path(), "ttyA", {"--line-rate"});
    NamedBoard b(dir.Path(), "ttyB", {"--line-rate"});
    ASSERT_TRUE(a.Ok() && b.Ok());
    Ser2netProcess serverA(a.Device());
    ASSERT_TRUE(serverA.Ok()) << serverA.Error();
    Ser2netProcess serverB(b.Device());
    ASSERT_TRUE(serverB.Ok()) << serverB.Error();
    const CommandResult r = RunCommand({TARNWIK_CLI_EXE, "--port", serverA.Name(), "--port", serverB.Name(),
                                        "--baud", "115200", "program", image},
                                       {}, dir.Path());
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(a.HoldsImage());
    EXPECT_TRUE(b.HoldsImage());
    EXPECT_TRUE(Has(RowOf(r.out, serverA.Name()), "Device verified.")) << r.out;
    EXPECT_TRUE(Has(RowOf(r.out, serverB.Name()), "Device verified.")) << r.out;
}

// ---- The station ----------------------------------------------------------------------------

TEST(ManyBoardsCliStation, ProgramsEachBoardAsItIsPluggedInAndOnlyOnce) {
    TempFolder dir;
    const std::string image = dir.File("app.hex");
    WriteWholeFile(image, HexText(IMAGE));
    NamedBoard a(dir.Path(), "a");
    NamedBoard b(dir.Path(), "b");
    NamedBoard stranger(dir.Path(), "c");
    ASSERT_TRUE(a.Ok() && b.Ok() && stranger.Ok());
    PortFolder ports;
    const std::string report = dir.File("station.json");
    RunningProgram station(
        {TARNWIK_CLI_EXE, "--watch", "--port", "usb-Demo*", "--report", report, "program", image},
        {{"TARNWIK_PORT_DIR", ports.Path()}}, dir.Path());
    ASSERT_TRUE(station.WaitForOutput("Waiting for boards")) << station.out;
    ports.Plug("usb-Other-if00", stranger.Device()); // not one the station watches for
    const std::string first = ports.Plug("usb-Demo-1", a.Device());
    ASSERT_TRUE(station.WaitForOutput(first + ": Device verified.", 30000)) << station.out;
    EXPECT_TRUE(a.HoldsImage());
    const std::string second = ports.Plug("usb-Demo-2", b.Device());
    ASSERT_TRUE(station.WaitForOutput(second + ": Device verified.", 30000)) << station.out;
    EXPECT_TRUE(b.HoldsImage());
    // Left plugged in, a board is not programmed again: the station has looked several times
    // over by the time this wait is over.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // Unplugged and plugged in again, it is.
    std::filesystem::remove(first);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    ports.Plug("usb-Demo-1", a.Device());
    ASSERT_TRUE(WaitForCount(station, first + ": Device verified.", 2, 30000)) << station.out;
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    station.Signal(SIGINT);
    EXPECT_EQ(station.Wait(30000), 0) << station.out;
    EXPECT_EQ(Count(station.out, first + ": Device verified."), 2U) << station.out;
    EXPECT_EQ(Count(station.out, second + ": Device verified."), 1U) << station.out;
    EXPECT_FALSE(Has(station.out, "usb-Other")) << station.out;
    EXPECT_TRUE(stranger.IsErased());
    EXPECT_TRUE(Has(station.out, "Station ended: 3 boards, 0 failed.")) << station.out;
    // Plugged in again, a board keeps its port's results file.
    EXPECT_TRUE(std::filesystem::exists(dir.File("Verify-usb-Demo-1.dat")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("Verify-usb-Demo-1-2.dat")));
    const json records = json::parse(ReadWholeFile(report));
    ASSERT_EQ(records.size(), 3U);
    EXPECT_EQ(records[0]["port"], first);
    EXPECT_EQ(records[1]["port"], second);
    EXPECT_EQ(records[2]["port"], first);
    for (const json& record : records) {
        EXPECT_EQ(record["result"], "ok") << record;
    }
}

} // namespace
