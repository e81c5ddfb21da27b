// Files read and written whole, byte for byte (no line-end translation), the names in a folder,
// and environment variables set for a while. Portable: the buffer's tests use them on Windows too.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace tarnwik_test {

// The file's bytes; empty when it cannot be read.
inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
    const std::string text = ReadWholeFile(path);
    return {text.begin(), text.end()};
}

// Replaces the file's content; true when all of it was written.
inline bool WriteWholeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    out.close();
    return !out.fail();
}

// The names of the entries in folder (none when it cannot be read), in no particular order.
inline std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// Sets an environment variable of this process (on Windows an empty value removes it).
inline void SetVariable(const char* name, const std::string& value) {
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

inline void UnsetVariable(const char* name) {
#ifdef _WIN32
    _putenv_s(name, "");
#else
    unsetenv(name);
#endif
}

// While it lives, the variable has the value given; then it has its earlier value again, or is
// unset again.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : m_Name(name) {
        const char* previous = std::getenv(name);
        m_WasSet = previous != nullptr;
        m_Previous = m_WasSet ? previous : "";
        SetVariable(name, value);
    }
    ~ScopedVariable() {
        if (m_WasSet) {
            SetVariable(m_Name.c_str(), m_Previous);
        } else {
            UnsetVariable(m_Name.c_str());
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::string m_Name;
    std::string m_Previous;
    bool m_WasSet = false;
};

} // namespace tarnwik_test
