// The process's arguments, split between Qt and the tool. Qt gets the program's name alone, so
// that no argument of the tool is taken as one of Qt's own switches (-style, -title, -reverse
// and the like); the tool gets every argument after the name, byte for byte as the system
// passed them, so that a file name that is not valid UTF-8 opens as it is.
#pragma once

#include <string>
#include <vector>

class ProgramArguments {
public:
    ProgramArguments(int argc, char** argv);
    ProgramArguments(const ProgramArguments&) = delete;
    ProgramArguments& operator=(const ProgramArguments&) = delete;

    // For the application object, which keeps both for its whole life.
    int& QtArgc() { return m_QtArgc; }
    char** QtArgv() { return m_QtArgv; }
    // The arguments after the program's own name.
    const std::vector<std::string>& Tool() const { return m_Tool; }
    // Whether --version is among the tool's arguments, before the first empty one (where the
    // window's reading of its arguments stops): the program then says its version on the
    // terminal and ends, without opening a window or needing a display.
    bool AsksForVersion() const;

private:
    std::string m_Name;
    int m_QtArgc = 1;
    char* m_QtArgv[2] = {nullptr, nullptr};
    std::vector<std::string> m_Tool;
};
