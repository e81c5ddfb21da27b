// An rfc2217:// port on Windows, whose build has no telnet library: the name gives a network
// port that says at once it cannot be opened here, in words that point at socket://, instead
// of the name being tried as a device or a raw stream.
#include <gtest/gtest.h>

#include <string>

#include "PortError.h"
#include "Rfc2217Port.h"

namespace {

TEST(Rfc2217PortOnWindows, IsRefusedAsNotSupportedOnThisPlatform) {
    const std::string name = "rfc2217://127.0.0.1:4000";
    std::unique_ptr<Port> port = MakePort(name);
    EXPECT_EQ(port->Kind(), PortKind::Network);
    EXPECT_FALSE(port->Open(name, 115200));
    EXPECT_FALSE(port->IsOpen());
    EXPECT_EQ(port->LastError(), PORT_ERROR_UNSUPPORTED);
    const std::string reason = PortOpenFailureReason(port->LastError(), name, 115200);
    EXPECT_NE(reason.find("not supported on this platform"), std::string::npos) << reason;
    EXPECT_NE(reason.find("socket://HOST:PORT"), std::string::npos) << reason;
    EXPECT_TRUE(PortReasonGoesInTheBox(port->LastError()));
    EXPECT_FALSE(port->Open("rfc2217://127.0.0.1", 115200));
    EXPECT_EQ(port->LastError(), PORT_ERROR_NAME);
}

} // namespace
