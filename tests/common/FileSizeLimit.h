// While a FileSizeLimit lives, no file of this process grows past the limit: a full disk in the
// middle of a save or a read, for the tests of what the programmer says then. POSIX only.
#pragma once

#include <csignal>
#include <sys/resource.h>

namespace tarnwik_test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_Saved);
        m_SavedSignal = std::signal(SIGXFSZ, SIG_IGN); // a refused write answers EFBIG instead
        rlimit lowered = m_Saved;
        lowered.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_Saved);
        std::signal(SIGXFSZ, m_SavedSignal);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_Saved{};
    void (*m_SavedSignal)(int) = nullptr;
};

} // namespace tarnwik_test
