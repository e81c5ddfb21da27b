// The command line's load of an image for write and program: a file that loads with a warning
// (no end record, cut by a Ctrl-Z, data after an end record) says so on stderr before the
// operation runs; a file that cannot be opened says why on the line after the load's text.
#include <gtest/gtest.h>

#include <string>

#include "Files.h"
#include "Process.h"
#include "TempFolder.h"

namespace {

using namespace tarnwik_test;

class LoadWarningsCli : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_Temp.Ok()); }

    // Runs tarnwik-cli against a port that does not exist; its stderr.
    std::string RunCli(const std::string& command, const std::string& content, int& status) {
        const std::string hex = m_Folder + "/image.hex";
        WriteWholeFile(hex, content);
        const std::string err = m_Folder + "/err";
        const std::string line = "cd '" + m_Folder + "' && TMPDIR='" + m_Folder + "' " + TARNWIK_CLI_EXE +
                                 " --port '" + m_Folder + "/no-such-port' " + command + " '" + hex +
                                 "' </dev/null >/dev/null 2>'" + err + "'";
        status = RunShell(line).exitCode;
        return ReadWholeFile(err);
    }

    TempFolder m_Temp{"tarnwik-cli-load"};
    const std::string m_Folder = m_Temp.Path();
};

constexpr const char* DATA_0 = ":10000000000102030405060708090A0B0C0D0E0F78\r\n";
constexpr const char* DATA_100 = ":10010000000102030405060708090A0B0C0D0E0F77\r\n";
constexpr const char* END = ":00000001FF\r\n";

TEST_F(LoadWarningsCli, WriteAndProgramWarnBeforeTheyRun) {
    const struct {
        const char* name;
        std::string content;
        const char* warning;
    } cases[] = {
        {"no end record", DATA_0, "Warning: the file has no end record.\n"},
        {"data after an end record", std::string(DATA_0) + END + DATA_100 + END,
         "Warning: the file has an end record before its last data (data at line 3).\n"},
        {"cut by a Ctrl-Z", std::string(DATA_0) + END + "\x1A" + DATA_100,
         "Warning: a Ctrl-Z character ends the file at line 3; what follows it is not read.\n"},
    };
    for (const char* command : {"write", "program"}) {
        for (const auto& c : cases) {
            int status = 0;
            const std::string err = RunCli(command, c.content, status);
            EXPECT_EQ(err.rfind(c.warning, 0), 0u) << command << ", " << c.name << ": " << err;
            EXPECT_EQ(status, 1) << command << ", " << c.name << ": the port does not exist";
        }
        int status = 0;
        const std::string err = RunCli(command, std::string(DATA_0) + END, status);
        EXPECT_EQ(err.find("Warning"), std::string::npos) << command << ": " << err;
    }
}

TEST_F(LoadWarningsCli, AFileThatCannotBeOpenedSaysWhy) {
    const std::string err =
        RunShell("cd '" + m_Folder + "' && " + std::string(TARNWIK_CLI_EXE) + " --port '" + m_Folder +
                 "/no-such-port' write '" + m_Folder + "/missing.hex' </dev/null 2>&1 >/dev/null")
            .out;
    EXPECT_NE(err.find("Could not open file.\n" + m_Folder + "/missing.hex: No such file or directory\n"),
              std::string::npos)
        << err;
}

} // namespace
