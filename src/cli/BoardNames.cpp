// Names in a run over several boards.
#include "BoardNames.h"

#include <algorithm>

#include "PortNames.h"

#if !defined(_WIN32)
#include <fnmatch.h>
#endif

namespace {

#if defined(_WIN32)
char Folded(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The bracket expression at pattern[at] ("[0-9]", "[!AB]") against c, letters in either case;
// at is moved past it. False, at unmoved, when the bracket is not closed (then it is a '[').
bool BracketMatches(const std::string& pattern, std::size_t& at, char c, bool& matched) {
    std::size_t i = at + 1;
    const bool negated = i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^');
    if (negated) {
        ++i;
    }
    matched = false;
    // A ']' straight after the opening (or after the negation) is a member, not the end: "[]a]"
    // matches ']' or 'a'.
    for (bool first = true; i < pattern.size() && (first || pattern[i] != ']'); first = false) {
        char low = pattern[i];
        char high = low;
        // A '-' just before the closing bracket is no range: "[a-]" matches 'a' or '-'.
        if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
            high = pattern[i + 2];
            i += 3;
        } else {
            ++i;
        }
        // The loop goes on after a match, because the closing bracket must still be found to move
        // at past it.
        matched = matched || (Folded(c) >= Folded(low) && Folded(c) <= Folded(high));
    }
    if (i >= pattern.size()) {
        return false;
    }
    matched = matched != negated;
    at = i + 1;
    return true;
}

// The shell's glob as fnmatch reads it (*, ?, [...]), which MinGW does not have; Windows' port
// names are matched whatever their letters' case, as Windows names them.
bool Glob(const std::string& pattern, std::size_t p, const std::string& text, std::size_t t) {
    while (p < pattern.size()) {
        const char c = pattern[p];
        if (c == '*') {
            // The star is tried against every length, nothing included, hence <=: "COM*" matches
            // "COM". The recursive call settles the whole rest of the pattern, so when no length
            // fits there is nothing left to try.
            for (std::size_t from = t; from <= text.size(); ++from) {
                if (Glob(pattern, p + 1, text, from)) {
                    return true;
                }
            }
            return false;
        }
        // Tested after the star, which may still match at the end of the text; anything else needs
        // a character.
        if (t >= text.size()) {
            return false;
        }
        if (c == '[') {
            bool matched = false;
            std::size_t at = p;
            // An unclosed bracket falls through to the plain comparison below and must match a '['
            // in the text.
            if (BracketMatches(pattern, at, text[t], matched)) {
                if (!matched) {
                    return false;
                }
                p = at;
                ++t;
                continue;
            }
        }
        if (c != '?' && Folded(c) != Folded(text[t])) {
            return false;
        }
        ++p;
        ++t;
    }
    // The whole text must be used up: "COM1" does not pick "COM12".
    return t == text.size();
}
#endif

bool GlobMatches(const std::string& pattern, const std::string& text) {
    // A listed port's name that is empty must not be picked by "*".
    if (text.empty()) {
        return false;
    }
#if defined(_WIN32)
    return Glob(pattern, 0, text, 0);
#else
    // With no flags set, '*' and '?' match a '/' as well, so "*USB0" picks "/dev/ttyUSB0".
    return ::fnmatch(pattern.c_str(), text.c_str(), 0) == 0;
#endif
}

std::string LastPart(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

bool IsPortPattern(const std::string& text) {
    // Asked first because a network port's host may stand in brackets, and its '[' would pass for
    // a pattern.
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
        // Brackets are removed here, or the loop below would turn them into '_': host "::1" with
        // service "3001" ends as "__1-3001".
        host.erase(std::remove_if(host.begin(), host.end(), [](char c) { return c == '[' || c == ']'; }),
                   host.end());
        part = host + "-" + service;
    } else {
        part = LastPart(portName);
    }
    for (char& c : part) {
        // Spelled-out ranges do not depend on the locale; each byte of a multi-byte character
        // becomes its own '_'.
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '_' || c == '.';
        if (!kept) {
            c = '_';
        }
    }
    // Reached when the name ends in a separator, since LastPart then answers an empty string.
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
    // Two ports in different folders can share a last part. The search starts at 2 and takes the
    // first free number, so a third such port gets "-3". All boards of a run must share the same
    // taken list for this to hold.
    for (int n = 2; std::find(taken.begin(), taken.end(), name) != taken.end(); ++n) {
        name = "Verify-" + part + "-" + std::to_string(n) + ".dat";
    }
    taken.push_back(name);
    return name;
}
