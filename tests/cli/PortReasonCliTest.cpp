// A port that tarnwik-cli cannot open: the "not available" texts as ever, then why, from the
// system's error: a missing device, a file that is not a serial port, a device held by another
// programmer, a device the user may not open (with the group that owns it), a network port's
// host that does not resolve. A network port's name without a port number is a usage error,
// and Ctrl+C while a connection is waited for ends the program at once.
#include "ProgrammerTestSupport.h"

#include <csignal>
#include <grp.h>
#include <ostream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "AsNobody.h"
#include "BoardProcess.h"
#include "BusyListener.h"
#include "PtyHarness.h"

namespace {

using namespace tarnwik_test;
using tarnwik_test::CommandResult;
using tarnwik_test::RawPty;
using tarnwik_test::RunCommand;

const char* const PORT_ERROR =
    "Command Error: Selected serial port is not available.Make sure that selected port is present and "
    "board is connected to it.";

struct PortCase {
    const char* name;
    bool asNobody;    // run as the user "nobody" (root may open any device)
    bool holdLock;    // another programmer holds the device
    bool regularFile; // the "device" is a plain file
    std::string (*reason)(const std::string& device);
};

void PrintTo(const PortCase& c, std::ostream* os) {
    *os << c.name;
}

std::string NotSerial(const std::string& device) {
    return "\n" + device + " is not a serial port.\n";
}
std::string Busy(const std::string& device) {
    return "\n\nBusy: another program holds " + device + ".\n";
}
// Serial adapters belong to this group on Debian; the test gives its pty to it.
constexpr const char* DEVICE_GROUP = "dialout";

std::string Denied(const std::string& device) {
    return std::string("\n\nPermission denied: ") + device + " belongs to the group \"" + DEVICE_GROUP +
           "\"; add your user to it (sudo usermod -aG " + DEVICE_GROUP + " $USER) and log in again.\n";
}

class PortNotAvailable : public ::testing::TestWithParam<PortCase> {};

TEST_P(PortNotAvailable, SaysWhy) {
    const PortCase& c = GetParam();
    TempFolder dir;
    RawPty pty;
    ASSERT_TRUE(pty.Ok());
    std::string device = pty.SlavePath();
    if (c.regularFile) {
        device = dir.File("not-a-port");
        WriteWholeFile(device, "");
    }
    std::vector<std::string> command;
    if (c.asNobody) {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "needs root to run the programmer as another user";
        }
        const group* owner = ::getgrnam(DEVICE_GROUP);
        if (owner == nullptr) {
            GTEST_SKIP() << "no group " << DEVICE_GROUP << " on this machine";
        }
        // A device as a serial adapter is: its group may read and write it, others may not.
        ASSERT_EQ(::chown(device.c_str(), static_cast<uid_t>(-1), owner->gr_gid), 0);
        ASSERT_EQ(::chmod(device.c_str(), 0660), 0);
        command = tarnwik_test::AsNobodyPrefix();
        command.push_back(tarnwik_test::RunnableByNobody(TARNWIK_CLI_EXE));
    } else {
        command.push_back(TARNWIK_CLI_EXE);
    }
    int held = -1;
    if (c.holdLock) {
        held = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    }
    command.insert(command.end(), {"--port", device, "erase"});
    const CommandResult r = RunCommand(command);
    if (held >= 0) {
        ::close(held);
    }
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "Serial Communication error - Command aborted.\n");
    EXPECT_EQ(r.err, PORT_ERROR + c.reason(device));
    EXPECT_EQ(pty.ReadMaster(1, 100).size(), 0u); // nothing reached the line
}

INSTANTIATE_TEST_SUITE_P(Cases, PortNotAvailable,
                         ::testing::Values(PortCase{"NotASerialPort", false, false, true, NotSerial},
                                           PortCase{"HeldByAnotherProgrammer", false, true, false, Busy},
                                           PortCase{"PermissionDenied", true, false, false, Denied}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NetworkPortNotAvailable, AnUnknownHostSaysSoAfterTheBoxsText) {
    const std::string port = "socket://no-such-host.invalid:4001";
    const CommandResult r = RunCommand({TARNWIK_CLI_EXE, "--port", port, "erase"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "Serial Communication error - Command aborted.\n");
    const std::string unknown = "\n\nUnknown host: no-such-host.invalid has no address (" + port + ").\n";
    const std::string noLookup = "\n\nThe host no-such-host.invalid could not be looked up: the name service "
                                 "did not answer (" +
                                 port + ").\n";
    EXPECT_TRUE(r.err == PORT_ERROR + unknown || r.err == PORT_ERROR + noLookup) << r.err;
    EXPECT_EQ(r.err.find("No route to host"), std::string::npos);
}

TEST(NetworkPortName, WithoutAPortNumberIsAUsageError) {
    for (const char* port : {"socket://192.168.1.20", "socket://board.lan:", "socket://board.lan:70000"}) {
        const CommandResult r = RunCommand({TARNWIK_CLI_EXE, "--port", port, "erase"});
        EXPECT_EQ(r.exitCode, 2) << port;
        EXPECT_NE(r.err.find(std::string("tarnwik-cli: ") + port +
                             " is not a network port: give "
                             "socket://HOST:PORT"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("usage: tarnwik-cli"), std::string::npos);
        EXPECT_EQ(r.out, "");
    }
}

TEST(NetworkPortConnect, CtrlCWhileTheConnectionIsWaitedForEndsAtOnce) {
    BusyListener busy;
    if (!busy.Ok()) {
        GTEST_SKIP() << "connections to a full queue do not wait on this system";
    }
    RunningProgram cli({TARNWIK_CLI_EXE, "--port", busy.Name(), "erase"});
    ASSERT_TRUE(cli.Started());
    ::poll(nullptr, 0, 300); // the program is waiting for its connection by now
    cli.Signal(SIGINT);
    EXPECT_EQ(cli.Wait(), 130) << cli.out; // not 1 after the connection's 5 s time-out
    EXPECT_NE(cli.out.find("Operation aborted"), std::string::npos) << cli.out;
    EXPECT_EQ(cli.out.find("Serial Communication error"), std::string::npos) << cli.out;
}

} // namespace
