// The board program's option table, its usage, and the reading of its arguments.
#include "BoardArguments.h"

#include <cerrno>
#include <cstdlib>

namespace {

using Value = BoardOption::Value;

// Fits a 32-bit int (highest value 2147483647), so a count within this limit passes through Int
// unchanged.
constexpr long ANY_COUNT = 1000000000;
constexpr long LONGEST_DELAY_MS = 100000000;
// The highest 32-bit signed value. Its negative, the lower limit of --echo-offset, fits an int as
// well, and an address up to it keeps its value as std::uint32_t.
constexpr long HIGHEST_ADDRESS = 0x7FFFFFFF;

BoardFaults& Faults(BoardSettings& s) {
    return s.options.faults;
}

// The narrowing loses nothing as long as the row's range lies within int, because ReadNumber has
// refused everything outside low to high before apply runs. A new row that uses Int needs such
// limits too.
int Int(long number) {
    return static_cast<int>(number);
}

// BoardUsage puts the table's rows after this text. The synopsis here is written by hand, so a
// change to --link, --tcp, --baud or --line-rate in the table has to be repeated in it.
const char* const USAGE_HEAD =
    "usage: tarnwik-board [--link PATH | --tcp PORT] [--baud N | --line-rate] [FAULT...]\n"
    "Opens a pseudo-terminal, prints its device path as the first line, and answers the boot\n"
    "loader's requests on it until SIGTERM or SIGINT. Memories, erased to 0xFF: primary\n"
    "0x000000-0x1FFFFF, secondary 0x020000-0x1FFFFF (flash: writes only clear bits), boot RAM\n"
    "0x400-0x7FF.\n";

// The longest left parts, such as "  --drop-while-closed" and "  --wrong-ack-first N", are 21
// characters, so they still leave a gap before this column.
constexpr std::size_t HELP_COLUMN = 23; // where the help texts begin

// A number in C's notation (0x100, 256), whole, within the row's range.
bool ReadNumber(const std::string& text, long low, long high, long& number) {
    // For an empty text strtol leaves end on the terminating zero and returns 0, so without this
    // test "" would pass as 0 wherever the range includes it, as for --tcp.
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old error would
    // otherwise refuse a good number.
    errno = 0;
    // Base 0 takes the notation from the prefix: "0x100" gives 256, "256" gives 256, and a leading
    // zero means octal, so "010" gives 8.
    const long parsed = std::strtol(text.c_str(), &end, 0);
    // The test on *end refuses trailing characters: "12x" stops at the x. On refusal number keeps
    // the caller's value.
    if (errno != 0 || *end != '\0' || parsed < low || parsed > high) {
        return false;
    }
    number = parsed;
    return true;
}

// Only the whole name matches, so neither an abbreviation nor "--baud=9600" is found. The pointer
// stays valid after the return because the table is a static that nothing changes.
const BoardOption* FindOption(const std::string& name) {
    for (const BoardOption& option : BoardOptionTable()) {
        if (name == option.name) {
            return &option;
        }
    }
    return nullptr;
}

} // namespace

// Built on the first call and shared by BoardUsage and FindOption. Row order matters: the rows
// marked as faults must stay together at the end, since BoardUsage prints their heading once,
// before the first of them. A row whose apply is null ends the reading of the arguments instead of
// setting something. The lambdas capture nothing, which lets them convert to the plain function
// pointer in BoardOption.
const std::vector<BoardOption>& BoardOptionTable() {
    static const std::vector<BoardOption> table = {
        {"--link", Value::Text, "PATH", 0, 0, false,
         [](BoardSettings& s, long, const std::string& t) { s.linkPath = t; },
         "also make a symbolic link PATH to the device (removed at exit)"},
        {"--tcp", Value::Number, "PORT", 0, 65535, false,
         [](BoardSettings& s, long n, const std::string&) { s.tcpPort = Int(n); },
         "listen on 127.0.0.1:PORT instead (0: any free port) and print\n"
         "socket://127.0.0.1:PORT as the first line; one client at a time,\n"
         "a new connection takes the line over"},
        {"--tcp-nagle", Value::None, "", 0, 0, false,
         [](BoardSettings& s, long, const std::string&) { s.nagle = true; },
         "with --tcp, send as a server that keeps Nagle's algorithm on: a\n"
         "small write waits until the client has acknowledged the one before"},
        {"--baud", Value::Number, "N", 1, 100000000, false,
         [](BoardSettings& s, long n, const std::string&) { s.options.baud = Int(n); },
         "pace both directions at N baud, 10 bits a byte (default: no pacing)"},
        {"--line-rate", Value::None, "", 0, 0, false,
         [](BoardSettings& s, long, const std::string&) { s.options.rateFromLine = true; },
         "pace at the rate the pty's line is set to, as its holder sets it (a\n"
         "serial-over-network server, say), and print \"baud N\" on stdout each\n"
         "time the rate changes"},
        {"--verbose", Value::None, "", 0, 0, false,
         [](BoardSettings& s, long, const std::string&) { s.verbose = true; },
         "print every request received on stderr"},
        {"--help", Value::None, "", 0, 0, false, nullptr, "print this usage and end"},
        {"--version", Value::None, "", 0, 0, false, nullptr, "print the program's version and end"},
        {"--dump", Value::Text, "PATH", 0, 0, false,
         [](BoardSettings& s, long, const std::string& t) { s.dumpPath = t; },
         "on SIGUSR1, write the primary memory (0x000000-0x1FFFFF, raw bytes)\n"
         "to PATH"},
        {"--drop-while-closed", Value::None, "", 0, 0, false,
         [](BoardSettings& s, long, const std::string&) { s.options.dropWhileClosed = true; },
         "lose the answers that fall due while no one holds the port (a real\n"
         "board's wait on the line for the next opener)"},
        {"--silent", Value::None, "", 0, 0, true,
         [](BoardSettings& s, long, const std::string&) { Faults(s).silent = true; },
         "take requests in, never answer"},
        {"--wrong-ack", Value::None, "", 0, 0, true,
         [](BoardSettings& s, long, const std::string&) { Faults(s).wrongAck = true; },
         "acknowledge every request with the wrong code, then nothing"},
        {"--wrong-ack-first", Value::Number, "N", 1, ANY_COUNT, true,
         [](BoardSettings& s, long n, const std::string&) { Faults(s).wrongAckFirst = Int(n); },
         "only the first N requests get the wrong acknowledgement"},
        {"--no-result", Value::None, "", 0, 0, true,
         [](BoardSettings& s, long, const std::string&) { Faults(s).noResult = true; },
         "acknowledge and carry out requests, send no result"},
        {"--late-ack", Value::Number, "MS", 0, LONGEST_DELAY_MS, true,
         [](BoardSettings& s, long n, const std::string&) { Faults(s).lateAckMs = Int(n); },
         "send each acknowledgement MS milliseconds after its request"},
        {"--late-result", Value::Number, "MS", 0, LONGEST_DELAY_MS, true,
         [](BoardSettings& s, long n, const std::string&) { Faults(s).lateResultMs = Int(n); },
         "send each result MS milliseconds after its acknowledgement"},
        {"--erase-error", Value::Number, "CODE", 1, 255, true,
         [](BoardSettings& s, long n, const std::string&) { Faults(s).eraseError = Int(n); },
         "answer every erase with error CODE, memory untouched"},
        {"--write-error", Value::Number, "CODE", 1, 255, true,
         [](BoardSettings& s, long n, const std::string&) { Faults(s).writeError = Int(n); },
         "answer every write with error CODE, memory untouched"},
        {"--corrupt-every", Value::Number, "K", 1, ANY_COUNT, true,
         [](BoardSettings& s, long n, const std::string&) { Faults(s).corruptEvery = Int(n); },
         "send every K-th frame with a wrong checksum"},
        {"--garbage", Value::Number, "N", 1, 100000, true,
         [](BoardSettings& s, long n, const std::string&) { Faults(s).garbageBytes = Int(n); },
         "send N garbage bytes before every frame"},
        {"--read-limit", Value::Number, "K", 1, 255, true,
         [](BoardSettings& s, long n, const std::string&) { Faults(s).readLimit = Int(n); },
         "answer reads with at most K bytes"},
        {"--hang-up-after", Value::Number, "N", 1, ANY_COUNT, true,
         [](BoardSettings& s, long n, const std::string&) { Faults(s).hangUpAfterFrames = Int(n); },
         "close the line for good when the N-th frame arrives"},
        {"--read-end", Value::Number, "ADDR", 1, HIGHEST_ADDRESS, true,
         [](BoardSettings& s, long n, const std::string&) {
             // The row's range of 1 to HIGHEST_ADDRESS rules out negative numbers, so the cast
             // keeps the value.
             Faults(s).readEnd = static_cast<std::uint32_t>(n);
         },
         "answer reads at and above ADDR with no data (the data ends there)"},
        {"--empty-ack", Value::None, "", 0, 0, true,
         [](BoardSettings& s, long, const std::string&) { Faults(s).emptyAck = true; },
         "acknowledge with no data byte"},
        {"--short-result", Value::Number, "K", 0, 250, true,
         [](BoardSettings& s, long n, const std::string&) { Faults(s).shortResult = Int(n); },
         "cut every result frame to its first K data bytes"},
        {"--read-extra", Value::Number, "N", 1, 245, true,
         [](BoardSettings& s, long n, const std::string&) { Faults(s).readExtra = Int(n); },
         "answer reads with N bytes more than asked"},
        {"--drop-every", Value::Number, "K", 1, ANY_COUNT, true,
         [](BoardSettings& s, long n, const std::string&) { Faults(s).dropEvery = Int(n); },
         "lose every K-th byte sent"},
        {"--echo-offset", Value::Number, "N", -HIGHEST_ADDRESS, HIGHEST_ADDRESS, true,
         [](BoardSettings& s, long n, const std::string&) { Faults(s).echoOffset = Int(n); },
         "name the request's address plus N in read and write results"},
        {"--echo-zeros", Value::None, "", 0, 0, true,
         [](BoardSettings& s, long, const std::string&) { Faults(s).echoZeros = true; },
         "put zeros where read and write results name an address"},
    };
    return table;
}

// Each row gives its name and value name, padded to the help column, then its help text, whose
// further lines are indented to the same column.
std::string BoardUsage() {
    std::string usage = USAGE_HEAD;
    bool faults = false;
    for (const BoardOption& option : BoardOptionTable()) {
        if (option.fault && !faults) {
            usage += "faults:\n";
            faults = true;
        }
        std::string line = std::string("  ") + option.name;
        if (option.shown[0] != '\0') {
            line += std::string(" ") + option.shown;
        }
        // Pads to the help column but leaves at least one space: "  --baud N" has 10 characters
        // and grows to 23, while a left part of 30 would become 31 and push its first help line to
        // the right.
        line.resize(std::max(line.size() + 1, HELP_COLUMN), ' ');
        const std::string help = option.help;
        std::size_t from = 0;
        for (;;) {
            const std::size_t end = help.find('\n', from);
            // On the last line end is npos, and end - from is then a huge count that substr cuts
            // to what remains of the text.
            line += help.substr(from, end - from) + "\n";
            usage += line;
            if (end == std::string::npos) {
                break;
            }
            line = std::string(HELP_COLUMN, ' ');
            from = end + 1;
        }
    }
    return usage;
}

// Goes through the arguments once from left to right, applying each option as it is met, so a
// repeated option overwrites its earlier value. The first problem ends the reading. Rules between
// options are checked after the loop, which makes them independent of the order on the command
// line.
BoardArguments ReadBoardArguments(const std::vector<std::string>& arguments) {
    BoardArguments read;
    read.settings.options.keepLog = false;
    // Holds read by reference and returns a copy of it, so a refused result still carries the
    // settings applied up to that point.
    auto refuse = [&read](const std::string& problem) {
        read.end = BoardArguments::End::Usage;
        read.problem = problem;
        return read;
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // "-h" has no row of its own and borrows the one of --help.
        const BoardOption* option = FindOption(argument == "-h" ? "--help" : argument);
        if (option == nullptr) {
            return refuse("unknown option " + argument);
        }
        // --help and --version take effect at once: "--help --bogus" ends as Help because the rest
        // is not looked at, while "--bogus --help" has already been refused. The checks after the
        // loop are skipped as well.
        if (option->apply == nullptr) {
            // argument may still be "-h" here, so the test is for --version and everything else
            // counts as help.
            read.end = argument == "--version" ? BoardArguments::End::Version : BoardArguments::End::Help;
            return read;
        }
        long number = 0;
        std::string text;
        if (option->value != Value::None) {
            const bool given = i + 1 < arguments.size();
            // The next argument is taken as the value even if it begins with a dash, which is what
            // lets "--echo-offset -16" work.
            text = given ? arguments[i + 1] : std::string();
            // An empty text is refused because an empty linkPath stands for "no --link" in the
            // check after the loop.
            const bool ok = option->value == Value::Text
                                ? !text.empty()
                                : ReadNumber(text, option->low, option->high, number);
            if (!ok) {
                return refuse("bad or missing value for " + argument);
            }
            // Steps over the value, which the loop would otherwise look up as an option.
            ++i;
        }
        option->apply(read.settings, number, text);
    }
    BoardSettings& settings = read.settings;
    settings.options.keepLog = settings.verbose;
    // tcpPort starts at -1 and 0 is a valid request for any free port, so "given" is tested as >=
    // 0, not > 0.
    if (settings.tcpPort >= 0 && !settings.linkPath.empty()) {
        return refuse("--link and --tcp exclude each other");
    }
    if (settings.nagle && settings.tcpPort < 0) {
        return refuse("--tcp-nagle needs --tcp");
    }
    // --baud accepts numbers from 1 up, so a rate it has set is always above 0. A TCP connection
    // has no pty whose rate could be followed.
    if (settings.options.rateFromLine && (settings.tcpPort >= 0 || settings.options.baud > 0)) {
        return refuse("--line-rate goes with a pty's line only, and without --baud");
    }
    // end still has its initial value Run here, since every other outcome has returned earlier.
    return read;
}
