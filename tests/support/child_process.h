// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs a piece of a test in a forked child, for what must not happen to the test process
// itself: dropping root so that file permissions bite, a private mount namespace, or
// being killed. The child's gtest assertions are lost, so its body answers with an exit
// code; 0 means it saw what it should.

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

namespace testsupport {

// The user a child running as root becomes when it must not be root.
inline constexpr uid_t NobodyId = 65534;
// Exit code of a child that could not drop root.
inline constexpr int ChildCannotDropRoot = 125;

// Exit code of `body` run in a child, or -1 when the child did not end normally.
inline int runInChild(const std::function<int()>& body, bool dropRoot = false)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        if (dropRoot && geteuid() == 0) {
            if (setgroups(0, nullptr) != 0 || setgid(NobodyId) != 0 || setuid(NobodyId) != 0)
                _exit(ChildCannotDropRoot);
        }
        const int code = body();
        std::fflush(nullptr);
        _exit(code);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace testsupport
