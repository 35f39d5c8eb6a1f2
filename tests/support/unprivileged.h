// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs a piece of a test as a user without privileges, so that permission checks hold also when
// the tests run as root (as CI does).

#include <functional>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace brindle::test {

inline constexpr uid_t kNobody = 65534;

// Runs `body` in a forked child as user and group nobody when run as root; its return value is
// the child's exit code (90: could not drop privileges, 98: no child could be made, 99: did not
// exit normally). Every one of those fails a test that expects 0.
inline int runUnprivileged(const std::function<int()>& body)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return 98;
    if (pid == 0) {
        if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            ::_exit(90);
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return 99;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

} // namespace brindle::test
