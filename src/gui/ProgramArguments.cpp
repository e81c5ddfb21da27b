// The process's arguments, split between Qt and the tool.
#include "ProgramArguments.h"

// Copies the name into a member whose buffer Qt's argv points at, and the later arguments into the
// tool's own list.
ProgramArguments::ProgramArguments(int argc, char** argv)
    : m_Name(argc > 0 && argv[0] != nullptr ? argv[0] : "tarnwik") {
    m_QtArgv[0] = m_Name.data();
    for (int i = 1; i < argc; ++i) {
        m_Tool.emplace_back(argv[i]);
    }
}

bool ProgramArguments::AsksForVersion() const {
    for (const std::string& argument : m_Tool) {
        // An empty argument ends the scan, so an empty one followed by --version answers false.
        if (argument.empty()) {
            return false;
        }
        if (argument == "--version") {
            return true;
        }
    }
    return false;
}
