// tarnwik-board: the simulated board on a pseudo-terminal, or listening on a TCP port of
// 127.0.0.1. It prints the port to open as its first line (the device path, or
// socket://127.0.0.1:PORT), answers the boot loader's requests until SIGTERM or SIGINT, and
// survives the programmer closing and reopening its port between operations. After the
// hang-up fault the line is gone and the program idles until it is stopped.
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "BoardArguments.h"
#include "BoardSimulator.h"
#include "TarnwikVersion.h"

namespace {

volatile std::sig_atomic_t g_Stop = 0;
volatile std::sig_atomic_t g_Dump = 0; // SIGUSR1: the primary memory is to be written out
std::string g_DumpPath;                // where (--dump); empty: SIGUSR1 is ignored

void OnStop(int) {
    g_Stop = 1;
}

void OnDump(int) {
    g_Dump = 1;
}

// Writes the primary memory, every byte from its base to its end, to g_DumpPath: first beside
// it, then renamed over it, so that whoever waits for the file finds it whole.
void DumpPrimaryMemory(const BoardSimulator& board) {
    const std::vector<std::uint8_t> bytes =
        board.Peek(BoardMemory::Primary, BOARD_PRIMARY_BASE, BOARD_PRIMARY_END - BOARD_PRIMARY_BASE);
    const std::string part = g_DumpPath + ".part";
    std::FILE* file = std::fopen(part.c_str(), "wb");
    bool written = file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    written = file != nullptr && std::fclose(file) == 0 && written;
    if (!written || std::rename(part.c_str(), g_DumpPath.c_str()) != 0) {
        std::fprintf(stderr, "tarnwik-board: cannot write %s: %s\n", g_DumpPath.c_str(),
                     std::strerror(errno));
    }
}

constexpr int IDLE_WAKE_MS = 500;  // longest sleep with nothing pending
constexpr int CLOSED_WAKE_MS = 10; // how often to look for the port being opened again

int Usage(const std::string& problem) {
    std::fprintf(stderr, "tarnwik-board: %s\n", problem.c_str());
    std::fputs(BoardUsage().c_str(), stderr);
    return 2;
}

// A listening socket on 127.0.0.1:port (0: the system picks); answers it and the port it got,
// or -1.
int ListenOnLoopback(int port, int& bound) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return -1;
    }
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 4) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    bound = ntohs(address.sin_port);
    return fd;
}

// Takes a waiting connection over as the board's line. Each frame goes out as soon as its
// bytes fall due, unless the board plays a server that keeps Nagle's algorithm on: then a small
// write waits until the client has acknowledged the one before it.
void AcceptClient(int listener, BoardSimulator& board, bool nagle) {
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
        return;
    }
    if (!nagle) {
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    board.AttachLine(fd);
}

std::int64_t NsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
        .count();
}

constexpr std::int64_t NS_PER_MS = 1000000;
constexpr std::int64_t SPIN_NS = 60000;

// Runs the board until SIGTERM or SIGINT: steps it whenever a byte has come or one falls due.
// With a listener (TCP mode) a new connection becomes the line, and a client that has gone
// leaves the board without one until the next.
void Serve(BoardSimulator& board, int listener, bool verbose, bool nagle, bool reportRate) {
    // Every byte's time comes from the board's own absolute schedule; the sleeps only wait for
    // it, to the microsecond, so that their lateness never adds up.
#if defined(__linux__)
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
    const auto start = std::chrono::steady_clock::now();
    std::size_t logged = 0;
    int reportedBaud = -1;
    while (!g_Stop) {
        if (g_Dump != 0) {
            g_Dump = 0;
            DumpPrimaryMemory(board);
        }
        const std::int64_t now = NsSince(start);
        board.StepNs(now);
        if (reportRate && board.Baud() != reportedBaud) {
            reportedBaud = board.Baud();
            std::printf("baud %d\n", reportedBaud);
            std::fflush(stdout);
        }
        if (verbose) {
            for (; logged < board.Requests().size(); ++logged) {
                const BoardRequest& r = board.Requests()[logged];
                std::fprintf(stderr, "tarnwik-board: %lld ms: request %u, %zu bytes\n",
                             static_cast<long long>(r.atMs), static_cast<unsigned>(r.code), r.payload.size());
            }
            board.ClearRequests();
            logged = 0;
        }
        if (board.HungUp()) {
            // The line is closed for good. Running on until stopped keeps the device's number
            // taken, so the programmer's next open of the path fails as a pulled cable would.
            std::fprintf(stderr, "tarnwik-board: hung up after %llu frames\n",
                         static_cast<unsigned long long>(board.FramesReceived()));
            while (!g_Stop) {
                ::poll(nullptr, 0, IDLE_WAKE_MS);
            }
            return;
        }
        if (listener >= 0 && board.LineEnded()) {
            board.DetachLine();
        }
        std::int64_t wait = IDLE_WAKE_MS * NS_PER_MS;
        const std::int64_t next = board.NextEventNs();
        if (next >= 0) {
            wait = std::max<std::int64_t>(0, std::min(next - NsSince(start), wait));
        }
        if (next >= 0 && wait < SPIN_NS) {
            // Close to a byte's time a sleep would wake too late for fast lines: the last
            // stretch is waited out on the clock.
            while (NsSince(start) < next) {
            }
            continue;
        }
        pollfd fds[2];
        nfds_t count = 0;
        if (listener >= 0) {
            fds[count++] = {listener, POLLIN, 0};
        }
        // While no one holds the pty open its master reports a hang-up at once; look again for
        // the port being reopened every few milliseconds instead of spinning.
        const bool lineWatched = board.MasterFd() >= 0 && !board.LineClosed();
        if (lineWatched) {
            fds[count++] = {board.MasterFd(), POLLIN, 0};
        } else if (listener < 0) {
            wait = std::min(wait, CLOSED_WAKE_MS * NS_PER_MS);
        }
        if (next >= 0) {
            wait -= SPIN_NS; // woken early, to wait out the last stretch on the clock
        }
        const timespec timeout{static_cast<time_t>(wait / 1000000000), static_cast<long>(wait % 1000000000)};
        const int ready = ::ppoll(fds, count, &timeout, nullptr);
        if (ready <= 0) {
            continue;
        }
        if (listener >= 0 && (fds[0].revents & POLLIN) != 0) {
            AcceptClient(listener, board, nagle);
        }
        const pollfd& line = fds[count - 1];
        if (lineWatched && (line.revents & POLLIN) == 0 && (line.revents & (POLLHUP | POLLERR)) != 0) {
            ::poll(nullptr, 0, static_cast<int>(std::min<std::int64_t>(wait / NS_PER_MS, CLOSED_WAKE_MS)));
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    const BoardArguments arguments = ReadBoardArguments(std::vector<std::string>(argv + 1, argv + argc));
    switch (arguments.end) {
    case BoardArguments::End::Help:
        std::fputs(BoardUsage().c_str(), stdout);
        return 0;
    case BoardArguments::End::Version:
        std::printf("tarnwik-board %s\n", TARNWIK_VERSION);
        return 0;
    case BoardArguments::End::Usage:
        return Usage(arguments.problem);
    case BoardArguments::End::Run:
        break;
    }
    const BoardSettings& settings = arguments.settings;
    const BoardOptions& options = settings.options;
    const std::string& linkPath = settings.linkPath;
    const int tcpPort = settings.tcpPort;
    const bool verbose = settings.verbose;
    const bool nagle = settings.nagle;
    g_DumpPath = settings.dumpPath;

    struct sigaction stop {};
    stop.sa_handler = OnStop;
    sigemptyset(&stop.sa_mask);
    ::sigaction(SIGTERM, &stop, nullptr);
    ::sigaction(SIGINT, &stop, nullptr);
    if (!g_DumpPath.empty()) {
        struct sigaction dump {};
        dump.sa_handler = OnDump;
        sigemptyset(&dump.sa_mask);
        ::sigaction(SIGUSR1, &dump, nullptr);
    }
    std::signal(SIGPIPE, SIG_IGN);

    if (tcpPort >= 0) {
        int bound = 0;
        const int listener = ListenOnLoopback(tcpPort, bound);
        if (listener < 0) {
            std::fprintf(stderr, "tarnwik-board: cannot listen on 127.0.0.1:%d: %s\n", tcpPort,
                         std::strerror(errno));
            return 1;
        }
        std::printf("socket://127.0.0.1:%d\n", bound);
        std::fflush(stdout);
        BoardSimulator board(-1, options);
        Serve(board, listener, verbose, nagle, false);
        ::close(listener);
        return 0;
    }

    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    char slave[128] = {};
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
        ::ptsname_r(master, slave, sizeof slave) != 0) {
        std::fprintf(stderr, "tarnwik-board: cannot open a pseudo-terminal: %s\n", std::strerror(errno));
        return 1;
    }
    // The slave starts with echo and line editing on; while no one holds it open the kernel
    // would echo the board's own frames back to it. Raw settings stay with the device, and the
    // programmer restores the settings it found when it closes its port.
    const int setup = ::open(slave, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (setup >= 0) {
        termios t{};
        if (::tcgetattr(setup, &t) == 0) {
            ::cfmakeraw(&t);
            ::tcsetattr(setup, TCSANOW, &t);
        }
        ::close(setup);
    }

    if (!linkPath.empty()) {
        struct stat st {};
        if (::lstat(linkPath.c_str(), &st) == 0) {
            if (!S_ISLNK(st.st_mode)) {
                std::fprintf(stderr, "tarnwik-board: %s exists and is not a symbolic link\n",
                             linkPath.c_str());
                ::close(master);
                return 1;
            }
            ::unlink(linkPath.c_str());
        }
        if (::symlink(slave, linkPath.c_str()) != 0) {
            std::fprintf(stderr, "tarnwik-board: cannot link %s: %s\n", linkPath.c_str(),
                         std::strerror(errno));
            ::close(master);
            return 1;
        }
    }

    std::printf("%s\n", slave);
    std::fflush(stdout);

    BoardSimulator board(master, options);
    Serve(board, -1, verbose, false, options.rateFromLine);

    if (!linkPath.empty()) {
        ::unlink(linkPath.c_str());
    }
    return 0;
}
