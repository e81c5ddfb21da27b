// Names in a run over several boards.
#include "BoardNames.h"

#include <algorithm>

#include "PortNames.h"

#if defined(_WIN32)
#include <windows.h>
// <shlwapi.h> after <windows.h>, which it needs.
#include <shlwapi.h>
#else
#include <fnmatch.h>
#endif

namespace {

bool GlobMatches(const std::string& pattern, const std::string& text) {
    if (text.empty()) {
        return false;
    }
#if defined(_WIN32)
    return ::PathMatchSpecA(text.c_str(), pattern.c_str()) != FALSE;
#else
    return ::fnmatch(pattern.c_str(), text.c_str(), 0) == 0;
#endif
}

std::string LastPart(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

bool IsPortPattern(const std::string& text) {
    if (KindOfPortName(text) == PortKind::Network) {
        return false;
    }
    return text.find_first_of("*?[") != std::string::npos;
}

bool PortMatches(const std::string& pattern, const PortChoice& port) {
    return GlobMatches(pattern, port.portName) || GlobMatches(pattern, LastPart(port.portName)) ||
           GlobMatches(pattern, port.kernelName) || GlobMatches(pattern, port.device);
}

std::string PortFilePart(const std::string& portName) {
    std::string part;
    std::string host;
    std::string service;
    if (ParseNetworkPortName(portName, host, service)) {
        host.erase(std::remove_if(host.begin(), host.end(), [](char c) { return c == '[' || c == ']'; }),
                   host.end());
        part = host + "-" + service;
    } else {
        part = LastPart(portName);
    }
    for (char& c : part) {
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '_' || c == '.';
        if (!kept) {
            c = '_';
        }
    }
    if (part.empty()) {
        return "port";
    }
    if (part[0] == '.') {
        part[0] = '_';
    }
    return part;
}

std::string BoardResultsFile(const std::string& portName, std::vector<std::string>& taken) {
    const std::string part = PortFilePart(portName);
    std::string name = "Verify-" + part + ".dat";
    for (int n = 2; std::find(taken.begin(), taken.end(), name) != taken.end(); ++n) {
        name = "Verify-" + part + "-" + std::to_string(n) + ".dat";
    }
    taken.push_back(name);
    return name;
}
