// tarnwik-cli: the programmer from a terminal, for scripts and CI. It reads its arguments
// (Arguments.h), loads the image a command needs, runs the operation on the drive loop
// (DriveLoop.h) and says how it went, with the exit code of its end.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "Arguments.h"
#include "BoardReport.h"
#include "CliShell.h"
#include "Console.h"
#include "DriveLoop.h"
#include "ImageSnapshot.h"
#include "InfoCommand.h"
#include "ManyBoards.h"
#include "PortError.h"
#include "PortNames.h"
#include "Programmer.h"
#include "SaveDestination.h"

namespace {

// The mismatches this run recorded, as Verify.dat has them: this run's own, whatever the file
// holds by now.
void PrintVerifyResults(const Programmer& programmer) {
    const VerifyResultsWriter& results = programmer.VerifyResults();
    if (!programmer.VerifyMismatch() || results.RecordedCount() == 0) {
        return;
    }
    std::printf("Mismatches: address expected received\n");
    for (const VerifyMismatchLine& line : results.Recorded()) {
        std::printf("%.7X %.2X %.2X\n", line.address, line.expected, line.received);
    }
    if (results.RecordedCount() > results.Recorded().size()) {
        std::printf("... and %zu more, not kept in memory\n",
                    results.RecordedCount() - results.Recorded().size());
    }
}

// After a Program that ended without checking what the board holds: say so, and how to check,
// with the options this run was given.
void WarnNotVerified(const Arguments& args) {
    std::string verify = "tarnwik-cli --port " + args.port;
    if (args.baud != 19200) {
        verify += " --baud " + std::to_string(args.baud);
    }
    if (args.secondary) {
        verify += " --secondary";
    }
    verify += args.fileArgument[0] == '-' ? " verify -- " : " verify ";
    verify += args.fileArgument;
    std::fprintf(stderr,
                 "tarnwik-cli: the image was not verified: Program verifies images under %u bytes only.\n"
                 "To verify it, run: %s (or program with --verify)\n",
                 static_cast<unsigned>(Programmer::ProgramVerifyLimit()), verify.c_str());
}

} // namespace

int main(int argc, char** argv) {
    Arguments args;
    const int parsed = ParseArguments(argc, argv, args);
    if (parsed >= 0) {
        return parsed;
    }
    const char* const commandName = args.commandName;
    const char* const fileArgument = args.fileArgument;
    if (std::strcmp(commandName, "info") == 0) {
        if (fileArgument == nullptr) {
            return Usage("info needs a FILE");
        }
        return RunInfoCommand(fileArgument);
    }
    const Command* command = FindCommand(commandName);
    if (command == nullptr) {
        return Usage((std::string("unknown command ") + commandName).c_str());
    }
    const bool needsFile = command->loadsFile || command->savesFile;
    if (needsFile && fileArgument == nullptr) {
        return Usage((std::string(command->name) + " needs a FILE").c_str());
    }
    if (!needsFile && fileArgument != nullptr) {
        return Usage("too many arguments");
    }
    if (needsFile && fileArgument[0] == '\0') {
        return Usage((std::string(command->name) + " needs a FILE").c_str());
    }

    // A raw stream has no line rate: --baud is ignored there, and so is its warning.
    if (args.baud < USUAL_BAUD_FLOOR && TakesLineRate(args.port)) {
        std::fprintf(
            stderr,
            "tarnwik-cli: warning: %ld baud is an unusual rate (below %ld); it is used all the same\n",
            args.baud, USUAL_BAUD_FLOOR);
    }

    InstallStopHandlers();

    // Several boards, a pattern or --all-ports: the ports are picked from the list first.
    if (args.watch) {
        return RunStation(args, *command);
    }
    std::vector<BoardPort> boards;
    std::string pickProblem;
    if (!PickBoardPorts(args, boards, pickProblem)) {
        return Usage(pickProblem.c_str());
    }
    if (boards.size() > 1) {
        return RunManyBoards(args, *command, boards);
    }
    args.port = boards[0].name;

    // Where the image read from the board goes is checked before the board is read.
    if (command->savesFile) {
        const std::string problem = SaveDestinationProblem(fileArgument);
        if (!problem.empty()) {
            std::fprintf(stderr, "Save Error: cannot save to %s\n%s\nNothing was read from the board.\n",
                         fileArgument, problem.c_str());
            return 1;
        }
    }

    CliShell shell(PrepareConsole());
    ProgrammerOptions options;
    // Ctrl+C while a network port connects ends the wait for it at once.
    options.stopOpening = [] { return StopRequest() != 0; };
    Programmer programmer(shell, options);
    shell.Show(programmer);
    programmer.SelectPort(args.port);
    programmer.SetBaudRate(static_cast<std::int32_t>(args.baud));
    programmer.SelectMemory(args.secondary ? MemoryChoice::Secondary : MemoryChoice::Primary);
    programmer.SetAlwaysVerify(args.verify);
    programmer.SetReadRange(args.range);
    // The terminal shows no grid: a load needs no row index. Its ticks run back to back (each
    // longer than the timer's interval), each showing the progress line once.
    LoadSettings load;
    load.indexesGrid = false;
    load.sliceMs = 50;
    programmer.SetLoadSettings(load);

    ImageSnapshot image;
    if (command->loadsFile) {
        if (std::strlen(fileArgument) >= static_cast<std::size_t>(FILE_NAME_SIZE)) {
            std::fprintf(stderr, "tarnwik-cli: file name too long\n");
            return 1;
        }
        // The record names the image by its CRC-32: the board is loaded from the copy it was
        // taken of.
        if (!args.reportPath.empty()) {
            if (!image.Take(fileArgument)) {
                return 1;
            }
            programmer.QueueLoad(image.Path());
        } else {
            programmer.QueueLoad(fileArgument);
        }
        // The load's own status texts end in "Done.", which would read as the operation's
        // success before the board was reached: the load is told in a line of its own instead.
        shell.HoldStatus(true);
        const RunOutcome loaded = RunUntilIdle(programmer, shell);
        shell.HoldStatus(false);
        if (loaded != RunOutcome::Done) {
            return ExitCode(loaded); // the error text, with its reason, is already on stderr
        }
        PrintLoadWarnings(programmer.LoadWarnings());
        if (programmer.Grid().LoadedRows() == 0) {
            std::fprintf(stderr, "tarnwik-cli: %s holds no data\n", fileArgument);
            return 1;
        }
        std::printf("Loaded %s: %u bytes.\n", fileArgument, programmer.ByteCount());
        std::fflush(stdout);
        image.Drop(); // the board's buffer has its own working copy now
    }
    // A stop asked for while the file loaded ends the program before the operation starts.
    if (StopRequest() != 0) {
        std::printf("Operation aborted\n");
        return ExitCode(RunOutcome::Aborted);
    }

    shell.StartOperation();
    const auto started = std::chrono::steady_clock::now();
    const auto startedAt = std::chrono::system_clock::now();
    if (!programmer.Request(command->code)) {
        return 1;
    }
    const bool verifies = command->code != OP_PROGRAM || programmer.ProgramVerifies();
    // The final text is the last status line the shell has shown.
    const RunOutcome outcome = RunUntilIdle(programmer, shell);
    // A port that could not be opened: the box says "not available"; here is why, on a line of
    // its own, where the box has not said it already.
    const int portError = programmer.PortOpenError();
    if (portError != 0 && portError != PORT_ERROR_STOPPED && !PortReasonGoesInTheBox(portError)) {
        std::fprintf(stderr, "%s\n", programmer.PortOpenReason().c_str());
    }
    if (args.lineStats) {
        // For measuring the tool against the line: what went over it, and how long it took.
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const LineStatistics line = programmer.LineStats();
        std::fprintf(stderr, "line: %llu bytes sent, %llu bytes received, %.3f s, %llu reads\n",
                     static_cast<unsigned long long>(line.bytesWritten),
                     static_cast<unsigned long long>(line.bytesRead), seconds,
                     static_cast<unsigned long long>(line.reads));
    }
    if (command->code == OP_VERIFY || command->code == OP_PROGRAM) {
        PrintVerifyResults(programmer);
    }
    if (outcome == RunOutcome::Done && !verifies) {
        WarnNotVerified(args);
    }
    if (outcome == RunOutcome::Done && args.range && programmer.ByteCount() < args.range->length) {
        // The board answered "no more data" inside the range: what it sent is saved, and the
        // shortfall is said, so that a short file is not taken for the whole range.
        std::fprintf(
            stderr,
            "tarnwik-cli: the board had no data from 0x%X on: %u of the %u bytes asked for were read\n",
            args.range->start + programmer.ByteCount(), programmer.ByteCount(), args.range->length);
    }
    if (!args.reportPath.empty()) {
        BoardRecord record;
        record.port = args.port;
        record.adapter = boards[0].adapter.Known() ? boards[0].adapter : AdapterOf(args.port);
        record.startedAt = startedAt;
        record.durationMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
                .count();
        record.ok = outcome == RunOutcome::Done;
        record.resultText = outcome == RunOutcome::Aborted ? "Operation aborted" : shell.Verdict();
        const LineStatistics line = programmer.LineStats();
        record.bytesMoved = line.bytesWritten + line.bytesRead;
        if (programmer.VerifyMismatch()) {
            record.resultsFile = programmer.ResultsPath();
        }
        BoardReport report(args.reportPath, ReportImage{image.Name(), image.ByteCount(), image.Crc32()},
                           command->name);
        report.Add(record);
        if (!report.Write() && outcome == RunOutcome::Done) {
            return 1;
        }
    }
    if (outcome == RunOutcome::Done && command->savesFile) {
        std::string detail;
        if (programmer.Save(fileArgument, detail) != SaveOutcome::Saved) {
            std::fprintf(stderr, "Save Error: Error saving the file.\n");
            if (!detail.empty()) {
                std::fprintf(stderr, "%s\n", detail.c_str());
            }
            return 1;
        }
        std::printf("Saved %u bytes to %s.\n", programmer.ByteCount(), fileArgument);
    }
    return ExitCode(outcome);
}
