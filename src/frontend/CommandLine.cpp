// The command line: the switches for usage, port and baud rate, and the file to load at start.
#include "CommandLine.h"

#include <cctype>
#include <climits>
#include <cstdlib>

#include "PortNames.h"
#include "TarnwikVersion.h"

const char* const TEXT_USAGE =
    "Veltrane On-board Programmer \nVersion " TARNWIK_VERSION
    ", Nov 15 2001\n\nTARNWIK [<Options>] {<FileName>]\n   "
    "Options : \n           : /?     - To display this message.\n           : /pCOMX - To select COMX as "
    "communication port,\n             where X must be 1 through 6.\n           : /bBAUD - To set a valid "
    "baud rate.\n             BAUD may be 9600, 19200(default), 38400 etc.\n\n  FileName : A valid file to "
    "open on startup.\n";
std::string UsageText() {
    std::string text = TEXT_USAGE;
#ifdef _WIN32
    text += "\n           : /pDEVICE - To select any port by its device name,\n"
            "             such as /p\\\\.\\COM12.\n\n";
#else
    text += "\n           : /pDEVICE - To select a serial device by its path,\n"
            "             such as /p/dev/ttyUSB0.\n\n";
#endif
    for (int i = 0; i < PORT_COUNT; ++i) {
        const std::string variable = std::string("TARNWIK_") + PORT_TABLE[i];
        const char* mapped = std::getenv(variable.c_str());
        text += std::string(i == 0 ? "     Ports : " : "           : ") + PORT_TABLE[i] + " is " +
                PortDeviceName(PORT_TABLE[i]) +
                (mapped != nullptr && mapped[0] != '\0' ? " (" + variable + ")" : "") + "\n";
    }
    text += "             TARNWIK_COM1 to TARNWIK_COM6 name other devices.\n";
    return text;
}

const char* const CAPTION_USAGE = "TARNWIK Command Line Options";
const char* const CAPTION_INVALID_BAUD = "TARNWICK Command Line Options";

namespace {

const char* const TEXT_INVALID_BAUD = "Invalid baud rate received.";
const char* const TEXT_NAME_TOO_LONG =
    "The file name given on the command line is longer than 2047 characters.\n"
    "The file was not opened; the program starts with an empty buffer.";

std::string UpperCased(const std::string& text) {
    std::string upper = text;
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return upper;
}

// The number the text begins with: blanks skipped, one optional sign, digits up to the first
// non-digit; 0 without digits. A value beyond the 32-bit range stops at its limit.
std::int32_t LeadingNumber(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        value = value * 10 + (text[i] - '0');
        if (value > INT_MAX) {
            value = static_cast<long long>(INT_MAX) + 1;
        }
        ++i;
    }
    if (negative) {
        value = -value;
    }
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<std::int32_t>(value);
}

// A switch begins with '-' or '/'. Here '/' also begins every absolute path, so an argument
// with a second '/' in it (/home/user/board.hex, as a file manager passes it) names a file,
// unless it is the port switch followed by a device path (/p/dev/ttyUSB0).
bool IsSwitch(const std::string& argument) {
    if (argument[0] == '-') {
        return true;
    }
    if (argument[0] != '/') {
        return false;
    }
    const bool portSwitch = argument.size() > 2 && (argument[1] == 'p' || argument[1] == 'P');
    return argument.find('/', 1) == std::string::npos ||
           (portSwitch && NamesDeviceByPath(argument.substr(2)));
}

// The usage switch: '?' or 'H' after the '-' or '/', whatever follows, and the GNU form --help.
bool IsUsageSwitch(const std::string& upper) {
    const char letter = upper.size() > 1 ? upper[1] : '\0';
    return letter == '?' || letter == 'H' || upper == "--HELP";
}

} // namespace

bool AsksForUsage(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        if (argument.empty()) {
            break;
        }
        if (IsSwitch(argument) && IsUsageSwitch(UpperCased(argument))) {
            return true;
        }
    }
    return false;
}

bool ParseCommandLine(Programmer& programmer, Shell& ui, const std::vector<std::string>& arguments,
                      COMMAND_LINE_OPTIONS& options) {
    bool keepRunning = true;
    bool fileNamed = false; // the first file name wins, even one that was refused
    programmer.SetBaudRate(19200);

    for (const std::string& argument : arguments) {
        if (argument.empty()) {
            break;
        }
        const std::string upper = UpperCased(argument);
        if (IsSwitch(argument)) {
            const char letter = upper.size() > 1 ? upper[1] : '\0';
            const std::string rest = upper.size() > 2 ? upper.substr(2) : std::string();
            if (IsUsageSwitch(upper)) {
                ui.Beep(BeepKind::Warning);
                ui.MessageBox(CAPTION_USAGE, UsageText().c_str(), BoxKind::Plain);
                keepRunning = false;
            } else if (letter == 'B') {
                const std::int32_t baud = LeadingNumber(rest);
                programmer.SetBaudRate(baud);
                if (baud <= 0) {
                    ui.Beep(BeepKind::Warning);
                    ui.MessageBox(CAPTION_INVALID_BAUD, TEXT_INVALID_BAUD, BoxKind::Plain);
                    keepRunning = false;
                }
            } else if (letter == 'P') {
                options.portIndex = 0;
                // A device path keeps its case: device names are case-sensitive.
                options.portDevice = NamesDeviceByPath(rest) ? argument.substr(2) : std::string();
                // A COMn of the port table selects it; any other name leaves COM1.
                const int index = PortTableIndex(rest);
                if (index >= 0) {
                    options.portIndex = index;
                }
            }
            continue;
        }
        if (fileNamed) {
            continue;
        }
        fileNamed = true;
        // The window's file-name field holds 2047 characters; a longer name is never cut to
        // fit, which would load some other file.
        if (argument.size() > static_cast<std::size_t>(FILE_NAME_SIZE - 1)) {
            ui.Beep(BeepKind::Warning);
            ui.MessageBox(CAPTION_USAGE, TEXT_NAME_TOO_LONG, BoxKind::Error);
            continue;
        }
        options.fileName = argument;
    }
    return keepRunning;
}

void ApplyCommandLine(Programmer& programmer, const COMMAND_LINE_OPTIONS& options) {
    const int index = options.portIndex >= 0 && options.portIndex < PORT_COUNT ? options.portIndex : 0;
    programmer.SelectPort(PORT_TABLE[index]);
    if (!options.portDevice.empty()) {
        programmer.SelectPort(options.portDevice);
    }
    // The port is tried once, to show whether it is there, and let go again.
    programmer.OpenPort();
    programmer.ClosePort();
    if (!options.fileName.empty()) {
        // Loaded at the first tick; the title stays " - Untitled".
        programmer.QueueLoad(options.fileName);
    }
    programmer.SelectMemory(MemoryChoice::Primary);
}
