// tarnwik-cli over several boards.
#include "ManyBoards.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <system_error>

#include "BoardNames.h"
#include "BoardReport.h"
#include "BoardsLoop.h"
#include "Console.h"
#include "ImageSnapshot.h"
#include "PortList.h"

namespace {

// How often the station looks for adapters that came or went: a few times a second, which
// costs an idle station nothing noticeable and finds a board before its user has let go of it.
constexpr auto STATION_LOOK_INTERVAL = std::chrono::milliseconds(250);

AdapterIdentity IdentityOf(const PortChoice& choice) {
    AdapterIdentity identity;
    identity.maker = choice.maker;
    identity.product = choice.product;
    identity.serialNumber = choice.serialNumber;
    if (choice.maker.empty() && choice.product.empty()) {
        identity.description = choice.description;
    }
    return identity;
}

// The device a port's name reaches, for telling two names of one device apart from two devices.
std::string DeviceOf(const std::string& portName) {
    if (KindOfPortName(portName) == PortKind::Network) {
        return portName;
    }
    const std::string device = PortDeviceName(portName);
    std::error_code error;
    const std::filesystem::path target = std::filesystem::canonical(device, error);
    return error ? device : target.string();
}

void AddOnce(std::vector<BoardPort>& ports, std::vector<std::string>& devices, const BoardPort& port) {
    const std::string device = DeviceOf(port.name);
    if (std::find(devices.begin(), devices.end(), device) != devices.end()) {
        return; // one board, one programmer: a second name of the same device is left out
    }
    devices.push_back(device);
    ports.push_back(port);
}

// The listed adapters a station or --all-ports takes: those that match one of the patterns
// (every one when none is given). The list holds no COMn alias and, from libserialport, no UART
// without hardware behind it.
std::vector<PortChoice> ListedMatching(const std::vector<std::string>& patterns) {
    std::vector<PortChoice> picked;
    for (const PortChoice& choice : ListSerialDevices()) {
        const bool matches =
            patterns.empty() || std::any_of(patterns.begin(), patterns.end(), [&](const std::string& p) {
                return IsPortPattern(p) ? PortMatches(p, choice) : p == choice.portName;
            });
        if (matches) {
            picked.push_back(choice);
        }
    }
    return picked;
}

ProgrammerOptions BoardOptions(const std::string& resultsPath) {
    ProgrammerOptions options;
    options.stopOpening = [] { return StopRequest() != 0; };
    options.resultsPath = resultsPath;
    return options;
}

// A board made ready for the command: its port, rate and memory chosen, the image (when the
// command takes one) loaded from the run's copy, the operation requested. False when it could
// not be started; it has then ended as failed.
bool StartBoard(Board& board, const Arguments& args, const Command& command, const ImageSnapshot* image,
                BoardsLoop& loop) {
    Programmer& programmer = board.programmer;
    programmer.SelectPort(board.port);
    programmer.SetBaudRate(static_cast<std::int32_t>(args.baud));
    programmer.SelectMemory(args.secondary ? MemoryChoice::Secondary : MemoryChoice::Primary);
    programmer.SetAlwaysVerify(args.verify || args.watch);
    LoadSettings load;
    load.indexesGrid = false;
    load.sliceMs = 0; // the copy is known good and small beside the transfer: loaded in one go
    programmer.SetLoadSettings(load);
    if (image != nullptr) {
        board.shell.HoldStatus(true);
        programmer.QueueLoad(image->Path());
        while (programmer.NeedsTicks()) {
            programmer.Tick();
        }
        board.shell.HoldStatus(false);
    }
    loop.Add(board);
    return !board.shell.Failed() && programmer.Request(command.code);
}

std::string Seconds(std::int64_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(ms) / 1000.0);
    return text;
}

// The table after the run: a row per board.
void PrintTable(const std::vector<std::unique_ptr<Board>>& boards) {
    struct Row {
        std::string cells[5];
    };
    std::vector<Row> rows;
    rows.push_back(Row{{"Port", "Adapter", "Result", "Bytes", "Time"}});
    for (const auto& board : boards) {
        std::string result = board->ResultText();
        if (board->programmer.VerifyMismatch()) {
            result += " (mismatches in " + board->resultsPath + ")";
        }
        rows.push_back(Row{{board->port, board->adapter.Text(), result, std::to_string(board->BytesMoved()),
                            Seconds(board->DurationMs())}});
    }
    std::size_t widths[5] = {};
    for (const Row& row : rows) {
        for (std::size_t c = 0; c < 5; ++c) {
            widths[c] = std::max(widths[c], row.cells[c].size());
        }
    }
    for (const Row& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < 5; ++c) {
            const std::string& cell = row.cells[c];
            const std::string pad(widths[c] - cell.size(), ' ');
            line += c >= 3 ? pad + cell : cell + pad; // the figures to the right
            if (c < 4) {
                line += "  ";
            }
        }
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
        std::printf("%s\n", line.c_str());
    }
    std::fflush(stdout);
}

int ExitCodeOf(const std::vector<RunOutcome>& outcomes) {
    if (std::find(outcomes.begin(), outcomes.end(), RunOutcome::Aborted) != outcomes.end()) {
        return ExitCode(RunOutcome::Aborted);
    }
    if (std::find(outcomes.begin(), outcomes.end(), RunOutcome::Failed) != outcomes.end()) {
        return 1;
    }
    return 0;
}

void WarnNotVerified(std::uint32_t byteCount) {
    std::fprintf(stderr,
                 "tarnwik-cli: the images were not verified: Program verifies images under %u bytes only "
                 "(%u bytes here).\nTo verify them, program with --verify, or run verify with the same "
                 "ports.\n",
                 static_cast<unsigned>(Programmer::ProgramVerifyLimit()), static_cast<unsigned>(byteCount));
}

} // namespace

AdapterIdentity AdapterOf(const std::string& portName) {
    if (KindOfPortName(portName) == PortKind::Network) {
        return {};
    }
    const std::string device = DeviceOf(portName);
    for (const PortChoice& choice : ListSerialDevices()) {
        if (choice.portName == portName || DeviceOf(choice.portName) == device) {
            return IdentityOf(choice);
        }
    }
    return {};
}

bool PickBoardPorts(const Arguments& args, std::vector<BoardPort>& ports, std::string& problem) {
    std::vector<std::string> devices;
    if (args.allPorts) {
        for (const PortChoice& choice : ListedMatching({})) {
            AddOnce(ports, devices, BoardPort{choice.portName, IdentityOf(choice)});
        }
        if (ports.empty()) {
            problem = "--all-ports: no adapter is listed (see --list-ports)";
            return false;
        }
        return true;
    }
    for (const std::string& given : args.ports) {
        if (!IsPortPattern(given)) {
            AddOnce(ports, devices, BoardPort{given, {}}); // its adapter is looked up when needed
            continue;
        }
        const std::vector<PortChoice> matches = ListedMatching({given});
        if (matches.empty()) {
            problem = "no listed port matches " + given + " (see --list-ports)";
            return false;
        }
        for (const PortChoice& choice : matches) {
            AddOnce(ports, devices, BoardPort{choice.portName, IdentityOf(choice)});
        }
    }
    if (ports.empty()) {
        ports.push_back(BoardPort{args.port, {}}); // the default port
    }
    return true;
}

int RunManyBoards(const Arguments& args, const Command& command, const std::vector<BoardPort>& ports) {
    if (command.savesFile) {
        return Usage((std::string(command.name) + " reads one board: give one --port").c_str());
    }
    ImageSnapshot image;
    if (command.loadsFile) {
        if (!image.Take(args.fileArgument)) {
            return 1;
        }
        if (image.ByteCount() == 0) {
            std::fprintf(stderr, "tarnwik-cli: %s holds no data\n", args.fileArgument);
            return 1;
        }
        std::printf("Loaded %s: %u bytes, for %zu boards.\n", args.fileArgument, image.ByteCount(),
                    ports.size());
        std::fflush(stdout);
    }
    if (StopRequest() != 0) {
        std::printf("Operation aborted\n");
        return ExitCode(RunOutcome::Aborted);
    }
    BoardLines lines(PrepareConsole());
    BoardsLoop loop(lines);
    std::vector<std::unique_ptr<Board>> boards;
    std::vector<std::string> resultNames;
    for (const BoardPort& port : ports) {
        auto board =
            std::make_unique<Board>(lines, port.name, BoardOptions(BoardResultsFile(port.name, resultNames)));
        board->adapter = port.adapter.Known() ? port.adapter : AdapterOf(port.name);
        boards.push_back(std::move(board));
    }
    for (auto& board : boards) {
        StartBoard(*board, args, command, command.loadsFile ? &image : nullptr, loop);
    }
    image.Drop(); // every board has its own working copy now
    loop.RunToEnd();
    lines.Finish();
    std::printf("\n");
    PrintTable(boards);
    std::vector<RunOutcome> outcomes;
    bool unverified = false;
    for (const auto& board : boards) {
        outcomes.push_back(board->outcome);
        unverified =
            unverified || (board->outcome == RunOutcome::Done && board->programmer.ProgramLeftUnverified());
    }
    if (unverified) {
        WarnNotVerified(image.ByteCount());
    }
    if (args.lineStats) {
        // For measuring the tool against the lines: what went over each, and how long it took.
        for (const auto& board : boards) {
            const LineStatistics line = board->programmer.LineStats();
            std::fprintf(stderr, "%s: line: %llu bytes sent, %llu bytes received, %.3f s, %llu reads\n",
                         board->port.c_str(), static_cast<unsigned long long>(line.bytesWritten),
                         static_cast<unsigned long long>(line.bytesRead),
                         static_cast<double>(board->DurationMs()) / 1000.0,
                         static_cast<unsigned long long>(line.reads));
        }
    }
    if (!args.reportPath.empty()) {
        BoardReport report(args.reportPath, ReportImage{image.Name(), image.ByteCount(), image.Crc32()},
                           command.name);
        for (const auto& board : boards) {
            report.Add(RecordOf(*board));
        }
        if (!report.Write()) {
            return 1;
        }
    }
    return ExitCodeOf(outcomes);
}

int RunStation(const Arguments& args, const Command& command) {
    ImageSnapshot image;
    if (!image.Take(args.fileArgument)) {
        return 1;
    }
    if (image.ByteCount() == 0) {
        std::fprintf(stderr, "tarnwik-cli: %s holds no data\n", args.fileArgument);
        return 1;
    }
    std::printf("Loaded %s: %u bytes.\nWaiting for boards (Ctrl+C ends)...\n", args.fileArgument,
                image.ByteCount());
    std::fflush(stdout);
    BoardLines lines(PrepareConsole(), true);
    BoardsLoop loop(lines);
    BoardReport report(args.reportPath, ReportImage{image.Name(), image.ByteCount(), image.Crc32()},
                       command.name);
    std::vector<std::unique_ptr<Board>> running;
    std::set<std::string> present; // the adapters listed at the last look, each programmed once
    std::vector<std::string> resultNames;
    std::map<std::string, std::string> stationNames; // each port's results file, by port
    std::vector<RunOutcome> outcomes;
    bool reportFailed = false;
    for (;;) {
        if (StopRequest() == 0) {
            std::set<std::string> listed;
            for (const PortChoice& choice : ListedMatching(args.ports)) {
                listed.insert(choice.portName);
                if (present.count(choice.portName) != 0) {
                    continue;
                }
                // A new adapter: its board is programmed now, and not again until it is unplugged.
                // A board plugged in again keeps its port's results file, unless the board that
                // last had it is still under way (its port pulled, its end still to come).
                std::string& resultsName = stationNames[choice.portName];
                const bool inUse =
                    std::any_of(running.begin(), running.end(), [&](const std::unique_ptr<Board>& b) {
                        return b->resultsPath == resultsName;
                    });
                if (resultsName.empty() || inUse) {
                    resultsName = BoardResultsFile(choice.portName, resultNames);
                }
                auto board = std::make_unique<Board>(lines, choice.portName, BoardOptions(resultsName));
                board->adapter = IdentityOf(choice);
                lines.Say(choice.portName + ": programming");
                StartBoard(*board, args, command, &image, loop);
                running.push_back(std::move(board));
            }
            present = listed;
        }
        const auto lookAgain = std::chrono::steady_clock::now() + STATION_LOOK_INTERVAL;
        if (loop.Running()) {
            loop.RunUntil(lookAgain);
        } else if (StopRequest() == 0) {
            // Idle: asleep until the next look; a stop request cuts the sleep short.
            std::vector<bool> none;
            WaitOnPorts({},
                        std::chrono::duration_cast<std::chrono::microseconds>(STATION_LOOK_INTERVAL).count(),
                        none);
        }
        for (Board* board : loop.TakeEnded()) {
            outcomes.push_back(board->outcome);
            std::string line = board->port + ": " + board->ResultText();
            if (board->programmer.VerifyMismatch()) {
                line += " (mismatches in " + board->resultsPath + ")";
            }
            line +=
                " [" + std::to_string(board->BytesMoved()) + " bytes, " + Seconds(board->DurationMs()) + "]";
            lines.Drop(board->shell.Place());
            lines.Say(line);
            if (report.Wanted()) {
                report.Add(RecordOf(*board));
                reportFailed = !report.Write() || reportFailed;
            }
            running.erase(
                std::remove_if(running.begin(), running.end(),
                               [board](const std::unique_ptr<Board>& b) { return b.get() == board; }),
                running.end());
        }
        if (StopRequest() != 0 && !loop.Running()) {
            break;
        }
    }
    lines.Finish();
    std::printf("Station ended: %zu board%s, %zu failed.\n", outcomes.size(), outcomes.size() == 1 ? "" : "s",
                static_cast<std::size_t>(std::count(outcomes.begin(), outcomes.end(), RunOutcome::Failed)));
    const int code = ExitCodeOf(outcomes);
    if (code == 0 && reportFailed) {
        return 1;
    }
    // Ending the station with Ctrl+C between boards is its ordinary end.
    return code;
}
