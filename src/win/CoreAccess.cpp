// The Windows window's adapter to the door.
#include "CoreAccess.h"

#include "CommandLine.h"
#include "PortList.h"

CoreAccess::CoreAccess(Shell& shell, const ProgrammerOptions& options)
    : m_Shell(shell), m_Programmer(shell, options) {}

bool CoreAccess::ReadCommandLine(const std::vector<std::string>& arguments) {
    COMMAND_LINE_OPTIONS options;
    const bool keepRunning = ParseCommandLine(m_Programmer, m_Shell, arguments, options);
    ApplyCommandLine(m_Programmer, options);
    return keepRunning;
}

PortWaitRequest CoreAccess::PortWait() {
    const PortWatch watch = m_Programmer.WatchPort();
    return {watch.handle, watch.restUs};
}

std::vector<PortEntry> CoreAccess::Ports() {
    std::vector<PortEntry> entries;
    for (const PortChoice& choice : ListPortChoices()) {
        entries.push_back({choice.portName, choice.Label()});
    }
    return entries;
}

bool CoreAccess::Progress(ProgressFigures& figures) {
    if (!m_Programmer.Busy()) {
        m_ProgressOperation = OP_NONE; // the operation has ended and its idle tick has come
        return false;
    }
    if (m_ProgressOperation == OP_NONE) {
        // Board operations only: loading or saving a file shows no bar.
        const OperationCode code = m_Programmer.CurrentOperation();
        if (code == OP_NONE || code == OP_OPEN_FILE || code == OP_SAVE_FILE) {
            return false;
        }
        m_ProgressOperation = code;
    }
    figures = m_Programmer.Progress();
    return true;
}
