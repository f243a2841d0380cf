#pragma once

// Tests that need a second user: the superuser runs them, and a child takes another's ids.

#include <sys/wait.h>

#include <grp.h>
#include <unistd.h>

#include <functional>
#include <optional>

namespace test_support {

inline constexpr uid_t Nobody = 65534;

// Runs `body` in a child process, with the ids of `user` where given (the test runs as root),
// and gives the error number it returned, or -1 when the child did not end normally.
inline int inChild(std::optional<uid_t> user, const std::function<int()> &body)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (user && (::setgroups(0, nullptr) != 0 || ::setgid(*user) != 0 || ::setuid(*user) != 0))
            ::_exit(255);
        ::_exit(body());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace test_support
