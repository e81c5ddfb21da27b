// tarnwik-cli --list-ports: the same list as the window's port selector, one port a line, the
// name to give --port, a tab, and the device behind it or the device's label; exit 0. A listed
// device name is accepted by --port.
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

#include "BoardProcess.h"
#include "TempFolder.h"

namespace {

namespace fs = std::filesystem;
using namespace tarnwik_test;

TEST(ListPortsCli, ComPortsThenTheDevicesOfThePortFolder) {
    const TempFolder ports("tarnwik-cli-ports");
    ASSERT_TRUE(ports.Ok());
    const fs::path folder = ports.Path();
    BoardProcess board;
    ASSERT_TRUE(board.Ok()) << board.Error();
    const fs::path adapter = folder / "usb-Veltrane_Demo_Board-if00";
    fs::create_symlink(board.DevicePath(), adapter);
    const std::string target = fs::canonical(adapter).string();

    const CommandResult r =
        RunCommand({TARNWIK_CLI_EXE, "--list-ports"},
                   {{"TARNWIK_PORT_DIR", folder.string()}, {"TARNWIK_COM3", "/tmp/elsewhere"}});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "COM1\t/dev/ttyS0\nCOM2\t/dev/ttyS1\nCOM3\t/tmp/elsewhere\nCOM4\t/dev/ttyS3\n"
                     "COM5\t/dev/ttyS4\nCOM6\t/dev/ttyS5\n" +
                         adapter.string() + "\tusb-Veltrane_Demo_Board-if00 \u2013 " + target + "\n");

    // The listed name is a port to program through.
    const CommandResult erase = RunCommand({TARNWIK_CLI_EXE, "--port", adapter.string(), "erase"});
    EXPECT_EQ(erase.exitCode, 0) << erase.err;
    EXPECT_EQ(erase.out, "Erasing entire memory...\nMemory erased.\n");
}

} // namespace
