// A private temporary folder for one test: made fresh under the system's temporary folder
// (TMPDIR, or TMP on Windows), readable and writable by its owner alone, and removed with
// everything in it when the object goes. Portable: the buffer's tests use it on Windows too.
//
//   TempFolder dir;                             // ASSERT_TRUE(dir.Ok()) where it matters
//   TempFolder shared("tarnwik-shared", base);  // under base instead of the temporary folder
//   WriteWholeFile(dir.File("image.hex"), text); // Files.h
//   state.verifyResultsPath = dir.File("Verify.dat");
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>

namespace tarnwik_test {

class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "tarnwik-test", const std::filesystem::path& under = {}) {
        static std::atomic<unsigned> s_Count{0};
        std::error_code error;
        const std::filesystem::path base =
            under.empty() ? std::filesystem::temp_directory_path(error) : under;
        if (error) {
            return;
        }
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        // create_directory fails on a name that is taken, so another test's folder is never shared.
        for (int attempt = 0; attempt < 100 && m_Path.empty(); ++attempt) {
            const std::filesystem::path folder =
                base / (prefix + "-" + std::to_string(stamp) + "-" + std::to_string(s_Count++));
            if (std::filesystem::create_directory(folder, error)) {
                m_Path = folder.string();
            }
        }
        if (!m_Path.empty()) {
            std::filesystem::permissions(m_Path, std::filesystem::perms::owner_all, error);
        }
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!m_Path.empty()) {
            std::filesystem::remove_all(m_Path, ignored);
        }
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    bool Ok() const { return !m_Path.empty(); }
    // The folder itself; empty when it could not be made.
    const std::string& Path() const { return m_Path; }
    // A name inside the folder (nothing is made).
    std::string File(const std::string& name) const {
        return (std::filesystem::path(m_Path) / name).string();
    }

private:
    std::string m_Path;
};

} // namespace tarnwik_test
