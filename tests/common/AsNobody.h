// Running a program of ours as the user "nobody", for the tests that show what a user without
// root sees (a read-only folder, a device of another group, a file no one may read). The build
// folder may lie where that user cannot reach (under /root, say), so the program is run from a
// copy in a temporary folder that anyone may enter; the copy is removed when the test program
// ends. A test of this process's own code that root would pass for the wrong reason runs
// itself again as "nobody" (RerunAsNobody).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "Process.h"
#include "TempFolder.h"

namespace tarnwik_test {

// The temporary folder as the test program found it when it started, before a fixture pointed
// TMPDIR at a private folder of its own (which "nobody" cannot enter).
inline std::filesystem::path TemporaryFolderAtStart() {
    std::error_code error;
    return std::filesystem::temp_directory_path(error);
}
inline const std::filesystem::path TEMPORARY_FOLDER_AT_START = TemporaryFolderAtStart();

// The command prefix that runs what follows as "nobody" with no supplementary groups.
inline std::vector<std::string> AsNobodyPrefix() {
    return {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
}

// A copy of the program at path that "nobody" may run; empty when it cannot be made.
inline std::string RunnableByNobody(const std::string& path) {
    struct Copy {
        TempFolder folder{"tarnwik-exe", TEMPORARY_FOLDER_AT_START};
        std::string program;
    };
    static std::map<std::string, std::unique_ptr<Copy>> copies; // one a program
    std::unique_ptr<Copy>& copy = copies[path];
    if (copy == nullptr) {
        copy = std::make_unique<Copy>();
    }
    if (!copy->program.empty()) {
        return copy->program;
    }
    if (!copy->folder.Ok()) {
        return {};
    }
    const std::string target = copy->folder.File(std::filesystem::path(path).filename().string());
    std::error_code error;
    std::filesystem::copy_file(path, target, error);
    using std::filesystem::perms;
    std::filesystem::permissions(copy->folder.Path(),
                                 perms::owner_all | perms::group_read | perms::group_exec |
                                     perms::others_read | perms::others_exec,
                                 error);
    std::filesystem::permissions(target,
                                 perms::owner_all | perms::group_read | perms::group_exec |
                                     perms::others_read | perms::others_exec,
                                 error);
    if (error) {
        return {};
    }
    copy->program = target;
    return copy->program;
}

// For a GoogleTest case of this process's own code that must see what a user without root sees
// (root reads every file and writes into every folder). As root it runs this one case again in
// a copy of the test program as "nobody", with a temporary folder that user may write in, fails
// unless the case passed there, and answers true: the caller returns. As anyone else it answers
// false and the caller runs the case itself.
//
//   TEST_F(HexSourceTest, UnreadableSourceSaysPermissionDenied) {
//       if (RerunAsNobody()) {
//           return;
//       }
//       ...
inline bool RerunAsNobody() {
    if (::geteuid() != 0) {
        return false;
    }
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();
    std::error_code error;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
    const std::string program = error ? std::string() : RunnableByNobody(self);
    EXPECT_FALSE(program.empty()) << "no copy of " << self << " that nobody may run";
    TempFolder shared("tarnwik-nobody", TEMPORARY_FOLDER_AT_START);
    EXPECT_TRUE(shared.Ok() && ::chmod(shared.Path().c_str(), 01777) == 0) << "no folder nobody may write in";
    if (program.empty() || !shared.Ok()) {
        return true;
    }
    std::vector<std::string> command = AsNobodyPrefix();
    command.insert(command.end(), {program, "--gtest_filter=" + name, "--gtest_color=no"});
    const CommandResult r = RunCommand(command, {{"TMPDIR", shared.Path()}}, shared.Path());
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    // Passed, not skipped nor filtered away.
    EXPECT_NE(r.out.find("[       OK ] " + name + " ("), std::string::npos)
        << "the case did not pass as nobody:\n"
        << r.out << r.err;
    return true;
}

} // namespace tarnwik_test
