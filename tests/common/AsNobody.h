// Running a program of ours as the user "nobody", for the tests that show what a user without
// root sees (a read-only folder, a device of another group). The build folder may lie where that
// user cannot reach (under /root, say), so the program is run from a copy in a temporary folder
// that anyone may enter; the copy is removed when the test program ends.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "TempFolder.h"

namespace tarnwik_test {

// The command prefix that runs what follows as "nobody" with no supplementary groups.
inline std::vector<std::string> AsNobodyPrefix() {
    return {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
}

// A copy of the program at path that "nobody" may run; empty when it cannot be made.
inline std::string RunnableByNobody(const std::string& path) {
    struct Copy {
        TempFolder folder{"tarnwik-exe"};
        std::string program;
    };
    static Copy copy;
    if (!copy.program.empty()) {
        return copy.program;
    }
    if (!copy.folder.Ok()) {
        return {};
    }
    const std::string target = copy.folder.File(std::filesystem::path(path).filename().string());
    std::error_code error;
    std::filesystem::copy_file(path, target, error);
    using std::filesystem::perms;
    std::filesystem::permissions(copy.folder.Path(),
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
    copy.program = target;
    return copy.program;
}

} // namespace tarnwik_test
