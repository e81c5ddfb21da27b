// What a port's name means on each platform, one row per name and platform: the name the core
// keeps, the device it opens and its kind, its place in the port table, or why it is refused.
// Both platforms' rows run on either platform (the rules are read, not the machine), here on
// Linux and under wine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>

#include "PortNames.h"

namespace {

// Sets an environment variable for one case and puts back what it found.
class ScopedVariable {
public:
    // Remembers whether the variable existed and what it held before setting the new value, so the
    // destructor can tell an absent variable from one that was there. A null value removes the
    // variable for the scope's time.
    ScopedVariable(const char* name, const char* value) : m_Name(name) {
        const char* before = std::getenv(name);
        m_Had = before != nullptr;
        if (m_Had) {
            // Copied into a string at once, because the pointer from getenv reaches into the
            // environment's own storage and may no longer hold the old text after Set changes it.
            m_Before = before;
        }
        Set(value);
    }
    // A variable that was absent is removed again instead of being left behind empty. Scopes on
    // the same variable must end in the reverse order of their making, which nested locals do by
    // themselves.
    ~ScopedVariable() { Set(m_Had ? m_Before.c_str() : nullptr); }
    // A copy would put the old value back a second time, possibly over a newer scope's value.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    // Null removes the variable. On Windows _putenv_s removes it when given an empty string, so
    // null and "" come to the same there; elsewhere "" leaves a variable that exists and is empty.
    // The row PosixEmptyVariableMapsNothing therefore meets an empty variable on Linux and an
    // absent one under wine, and expects /dev/ttyS2 from both.
    void Set(const char* value) {
#if defined(_WIN32)
        ::_putenv_s(m_Name.c_str(), value != nullptr ? value : "");
#else
        if (value != nullptr) {
            ::setenv(m_Name.c_str(), value, 1);
        } else {
            ::unsetenv(m_Name.c_str());
        }
#endif
    }
    std::string m_Name;
    bool m_Had = false;
    // Holds something to restore only when m_Had is true; an empty text with m_Had true is a
    // variable that was set to nothing.
    std::string m_Before;
};

constexpr PortPlatform POSIX = PortPlatform::Posix;
constexpr PortPlatform WINDOWS = PortPlatform::Windows;
constexpr PortNameKind COM = PortNameKind::Com;
constexpr PortNameKind DEVICE = PortNameKind::Device;
constexpr PortNameKind SOCKET = PortNameKind::Socket;
constexpr PortNameKind RFC2217 = PortNameKind::Rfc2217;
constexpr PortKind SERIAL = PortKind::Serial;
constexpr PortKind NETWORK = PortKind::Network;

struct NameCase {
    const char* title;
    // Passed to the calls under test as an argument, so a row does not depend on the system the
    // test was built for.
    PortPlatform platform;
    const char* text;
    const char* variable; // an environment variable set for the case, or nullptr
    const char* value;
    PortNameKind kind;
    const char* name;   // the name the core keeps
    const char* device; // what is opened
    PortKind opens;
    // Counted from 0, so COM6 has 5; -1 is a name outside the table, which is no refusal in
    // itself: COM7 on Windows has -1 and opens.
    int tableIndex;
    const char* refusal; // empty: the name may be given
};

// GoogleTest finds this function by its argument's type and prints the title when a case fails, in
// place of the struct's raw bytes.
void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.title;
}

// Shared by the POSIX and the Windows row for the same name, since the refusal of a network name
// reads alike on both.
const char* const NOT_A_NETWORK_PORT =
    "socket://board.local is not a network port: give socket://HOST:PORT, a host and a port number "
    "from 1 to 65535";

class PortNames : public testing::TestWithParam<NameCase> {};

TEST_P(PortNames, OpensWhatThePlatformSaysOrIsRefused) {
    const NameCase& c = GetParam();
    // Every case runs with the variables it does not set unset, whatever the machine has.
    ScopedVariable com1("TARNWIK_COM1", nullptr);
    ScopedVariable com3("TARNWIK_COM3", nullptr);
    ScopedVariable com7("TARNWIK_COM7", nullptr);
    ScopedVariable com12("TARNWIK_COM12", nullptr);
    // Declared after the four scopes above, so it is destroyed before them. In a row that sets
    // TARNWIK_COM3, it first goes back to unset, and only then does com3 put back what the machine
    // had; the other order would leave the variable removed.
    std::unique_ptr<ScopedVariable> set;
    if (c.variable != nullptr) {
        set = std::make_unique<ScopedVariable>(c.variable, c.value);
    }
    const PortName port = ReadPortName(c.text, c.platform);
    EXPECT_EQ(port.refusal, c.refusal);
    // The flag and the text must agree: a name is refused exactly when there is a reason to show.
    EXPECT_EQ(port.Refused(), c.refusal[0] != '\0');
    EXPECT_EQ(port.kind, c.kind);
    EXPECT_EQ(port.name, c.name);
    EXPECT_EQ(port.device, c.device);
    // The shorter call must give the same device as the full reading, for refused names too: COM7
    // on POSIX comes back as COM7, not as an empty text.
    EXPECT_EQ(PortDeviceName(c.text, c.platform), c.device);
    EXPECT_EQ(port.opens, c.opens);
    EXPECT_EQ(port.tableIndex, c.tableIndex);
}

// The title of a row becomes part of its test's name, so it must be unique and made of letters and
// digits only. The rows stand at the edges of the rules: COM6 and COM7 on POSIX, COM255 and COM256
// on Windows, and 0 or a leading zero on both. An accepted COM name is kept in capitals, and its
// variable is looked up by that form: com12 is mapped by TARNWIK_COM12. A refused one stays as
// typed, as com01 does, and a variable cannot make COM7 known on POSIX.
INSTANTIATE_TEST_SUITE_P(
    EachName, PortNames,
    testing::Values(
        NameCase{"PosixCom1IsTheFirstSerialPort", POSIX, "COM1", nullptr, nullptr, COM, "COM1", "/dev/ttyS0",
                 SERIAL, 0, ""},
        NameCase{"PosixCom6IsTheLastOfTheTable", POSIX, "COM6", nullptr, nullptr, COM, "COM6", "/dev/ttyS5",
                 SERIAL, 5, ""},
        NameCase{"PosixLowerCaseComIsThePort", POSIX, "com2", nullptr, nullptr, COM, "COM2", "/dev/ttyS1",
                 SERIAL, 1, ""},
        NameCase{"PosixComMappedByTheEnvironment", POSIX, "COM3", "TARNWIK_COM3", "/tmp/board", COM, "COM3",
                 "/tmp/board", SERIAL, 2, ""},
        NameCase{"PosixEmptyVariableMapsNothing", POSIX, "COM3", "TARNWIK_COM3", "", COM, "COM3",
                 "/dev/ttyS2", SERIAL, 2, ""},
        NameCase{"PosixComMappedToAStreamOpensOne", POSIX, "COM1", "TARNWIK_COM1", "socket://127.0.0.1:5000",
                 COM, "COM1", "socket://127.0.0.1:5000", NETWORK, 0, ""},
        NameCase{"PosixCom7IsUnknown", POSIX, "COM7", nullptr, nullptr, COM, "COM7", "COM7", SERIAL, -1,
                 "unknown port COM7 (COM1 to COM6, or a device path)"},
        NameCase{"PosixCom7StaysUnknownWhenMapped", POSIX, "COM7", "TARNWIK_COM7", "/tmp/board", COM, "COM7",
                 "COM7", SERIAL, -1, "unknown port COM7 (COM1 to COM6, or a device path)"},
        NameCase{"PosixCom0IsUnknown", POSIX, "COM0", nullptr, nullptr, COM, "COM0", "COM0", SERIAL, -1,
                 "unknown port COM0 (COM1 to COM6, or a device path)"},
        NameCase{"PosixLeadingZeroIsUnknown", POSIX, "com01", nullptr, nullptr, COM, "com01", "com01", SERIAL,
                 -1, "unknown port com01 (COM1 to COM6, or a device path)"},
        NameCase{"PosixDevicePathOpensAsGiven", POSIX, "/dev/ttyUSB0", nullptr, nullptr, DEVICE,
                 "/dev/ttyUSB0", "/dev/ttyUSB0", SERIAL, -1, ""},
        NameCase{"PosixWindowsDeviceIsAPathLikeAnyOther", POSIX, "\\\\.\\COM12", nullptr, nullptr, DEVICE,
                 "\\\\.\\COM12", "\\\\.\\COM12", SERIAL, -1, ""},
        NameCase{"PosixComWithoutNumberIsAPath", POSIX, "COM", nullptr, nullptr, DEVICE, "COM", "COM", SERIAL,
                 -1, ""},
        NameCase{"PosixComWithLettersIsAPath", POSIX, "COM1A", nullptr, nullptr, DEVICE, "COM1A", "COM1A",
                 SERIAL, -1, ""},
        NameCase{"PosixSocketIsAStream", POSIX, "socket://127.0.0.1:4000", nullptr, nullptr, SOCKET,
                 "socket://127.0.0.1:4000", "socket://127.0.0.1:4000", NETWORK, -1, ""},
        NameCase{"PosixSocketWithoutPortIsRefused", POSIX, "socket://board.local", nullptr, nullptr, SOCKET,
                 "socket://board.local", "socket://board.local", NETWORK, -1, NOT_A_NETWORK_PORT},
        NameCase{"PosixRemoteSerialPortIsAStream", POSIX, "rfc2217://127.0.0.1:3001", nullptr, nullptr,
                 RFC2217, "rfc2217://127.0.0.1:3001", "rfc2217://127.0.0.1:3001", NETWORK, -1, ""},
        NameCase{"PosixRemoteSerialPortWithPortZeroIsRefused", POSIX, "rfc2217://lab:0", nullptr, nullptr,
                 RFC2217, "rfc2217://lab:0", "rfc2217://lab:0", NETWORK, -1,
                 "rfc2217://lab:0 is not a network port: give rfc2217://HOST:PORT, a host and a port number "
                 "from 1 to 65535"},
        NameCase{"PosixNoNameIsRefused", POSIX, "", nullptr, nullptr, DEVICE, "", "", SERIAL, -1,
                 "no port named"},
        NameCase{"WindowsCom1IsTheDeviceNamespace", WINDOWS, "COM1", nullptr, nullptr, COM, "COM1",
                 "\\\\.\\COM1", SERIAL, 0, ""},
        NameCase{"WindowsLowerCaseComIsThePort", WINDOWS, "com3", nullptr, nullptr, COM, "COM3",
                 "\\\\.\\COM3", SERIAL, 2, ""},
        NameCase{"WindowsCom7IsAPortOutsideTheTable", WINDOWS, "COM7", nullptr, nullptr, COM, "COM7",
                 "\\\\.\\COM7", SERIAL, -1, ""},
        NameCase{"WindowsCom255IsTheHighest", WINDOWS, "COM255", nullptr, nullptr, COM, "COM255",
                 "\\\\.\\COM255", SERIAL, -1, ""},
        NameCase{"WindowsComMappedByTheEnvironment", WINDOWS, "com12", "TARNWIK_COM12", "\\\\.\\CNCB3", COM,
                 "COM12", "\\\\.\\CNCB3", SERIAL, -1, ""},
        NameCase{"WindowsCom256IsUnknown", WINDOWS, "COM256", nullptr, nullptr, COM, "COM256", "COM256",
                 SERIAL, -1, "unknown port COM256 (COM1 to COM255, or a device path)"},
        NameCase{"WindowsCom0IsUnknown", WINDOWS, "COM0", nullptr, nullptr, COM, "COM0", "COM0", SERIAL, -1,
                 "unknown port COM0 (COM1 to COM255, or a device path)"},
        NameCase{"WindowsLeadingZeroIsUnknown", WINDOWS, "COM012", nullptr, nullptr, COM, "COM012", "COM012",
                 SERIAL, -1, "unknown port COM012 (COM1 to COM255, or a device path)"},
        NameCase{"WindowsDeviceNamespaceOpensAsGiven", WINDOWS, "\\\\.\\COM12", nullptr, nullptr, DEVICE,
                 "\\\\.\\COM12", "\\\\.\\COM12", SERIAL, -1, ""},
        NameCase{"WindowsOtherDeviceOpensAsGiven", WINDOWS, "\\\\.\\CNCA0", nullptr, nullptr, DEVICE,
                 "\\\\.\\CNCA0", "\\\\.\\CNCA0", SERIAL, -1, ""},
        NameCase{"WindowsSocketIsAStream", WINDOWS, "socket://[::1]:23", nullptr, nullptr, SOCKET,
                 "socket://[::1]:23", "socket://[::1]:23", NETWORK, -1, ""},
        NameCase{"WindowsSocketWithoutPortIsRefused", WINDOWS, "socket://board.local", nullptr, nullptr,
                 SOCKET, "socket://board.local", "socket://board.local", NETWORK, -1, NOT_A_NETWORK_PORT},
        NameCase{"WindowsRemoteSerialPortIsAStream", WINDOWS, "rfc2217://[::1]:3002", nullptr, nullptr,
                 RFC2217, "rfc2217://[::1]:3002", "rfc2217://[::1]:3002", NETWORK, -1, ""},
        NameCase{"WindowsNoNameIsRefused", WINDOWS, "", nullptr, nullptr, DEVICE, "", "", SERIAL, -1,
                 "no port named"}),
    [](const testing::TestParamInfo<NameCase>& info) { return info.param.title; });

// The answer depends on what the name opens after mapping: COM2 stands for a raw socket here and
// takes no rate, while an rfc2217 name is a network port too and does take one.
TEST(PortNames, OnlyARawStreamHasNoLineRate) {
    ScopedVariable com2("TARNWIK_COM2", "socket://127.0.0.1:5000");
    struct {
        const char* name;
        bool takesRate;
    } const cases[] = {
        {"COM1", true},
        {"/dev/ttyUSB0", true},
        {"rfc2217://127.0.0.1:3001", true},
        {"socket://127.0.0.1:4000", false},
        {"COM2", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TakesLineRate(c.name, PortPlatform::Posix), c.takesRate) << c.name;
    }
}

TEST(PortNames, ANetworkNameGivesItsHostAndPort) {
    const PortName port = ReadPortName("socket://[::1]:4001");
    // The square brackets only set the IPv6 address apart from the port number and are not part of
    // the host.
    EXPECT_EQ(port.host, "::1");
    EXPECT_EQ(port.service, "4001");
    const PortName refused = ReadPortName("socket://[::1]");
    // A name without a port number is refused as a whole: the host that could be read from it is
    // not handed out either.
    EXPECT_EQ(refused.host, "");
    EXPECT_EQ(refused.service, "");
    std::string host;
    std::string service;
    EXPECT_TRUE(ParseNetworkPortName("rfc2217://lab.local:3003", host, service));
    EXPECT_EQ(host, "lab.local");
    EXPECT_EQ(service, "3003");
}

// A path is known by how it begins, with a slash or with the Windows device prefix. A bare ttyUSB0
// does not count as one, nor does a COM name, an empty text or a network name.
TEST(PortNames, SwitchValuesThatNameADeviceByPath) {
    struct Case {
        const char* text;
        bool path;
    };
    const Case cases[] = {
        {"/dev/ttyUSB0", true},
        {"\\\\.\\COM12", true},
        {"COM2", false},
        {"ttyUSB0", false},
        {"", false},
        {"socket://127.0.0.1:1", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NamesDeviceByPath(c.text), c.path) << c.text;
    }
}

TEST(PortNames, TheTableIndexOfEachOfItsNamesInAnyCase) {
    for (int i = 0; i < PORT_COUNT; ++i) {
        EXPECT_EQ(PortTableIndex(PORT_TABLE[i]), i);
        std::string lower = PORT_TABLE[i];
        // Only the first and third letters change, so COM1 becomes cOm1: the lookup has to ignore
        // case letter by letter, not just know an all-capital and an all-small form.
        lower[0] = 'c';
        lower[2] = 'm';
        EXPECT_EQ(PortTableIndex(lower), i) << lower;
    }
    // The number must be in the table and written without a leading zero. The index belongs to the
    // name and not to the device behind it, so /dev/ttyS0 has none although COM1 opens it on
    // POSIX.
    EXPECT_EQ(PortTableIndex("COM7"), -1);
    EXPECT_EQ(PortTableIndex("COM01"), -1);
    EXPECT_EQ(PortTableIndex("/dev/ttyS0"), -1);
}

} // namespace
