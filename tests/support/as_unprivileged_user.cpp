/*
 * Runs a callback in a forked child that has given up root, and brings its answer back as text
 * through a pipe; without root the callback runs in the calling process. Handing over a tree looks
 * up the same ids, so its new owner is the user the child becomes.
 */
#include "support/as_unprivileged_user.h"

#include <ftw.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tests {

namespace {

void nobodyIds(uid_t &uid, gid_t &gid)
{
    const passwd *nobody = ::getpwnam("nobody");
    uid = nobody ? nobody->pw_uid : 65534;
    gid = nobody ? nobody->pw_gid : 65534;
}

// Drops every privilege to nobody's, for good; false when any step fails.
bool dropToNobody()
{
    uid_t uid;
    gid_t gid;
    nobodyIds(uid, gid);
    // The groups go first: once the user id is dropped, the process may no longer change them.
    return ::setgroups(0, nullptr) == 0 && ::setresgid(gid, gid, gid) == 0 && ::setresuid(uid, uid, uid) == 0
        && ::geteuid() == uid;
}

} // namespace

void handToUnprivilegedUser(const char *path)
{
    if (::geteuid() != 0)
        return;
    ::nftw(path, [](const char *entry, const struct stat *, int, FTW *) {
        uid_t uid;
        gid_t gid;
        nobodyIds(uid, gid);
        return ::lchown(entry, uid, gid);
    }, 16, FTW_PHYS);
}

std::string asUnprivilegedUser(const std::function<std::string()> &body)
{
    if (::geteuid() != 0)
        return body();
    int answer[2];
    if (::pipe(answer) != 0)
        return std::string("pipe: ") + std::strerror(errno);
    const pid_t child = ::fork();
    if (child < 0)
        return std::string("fork: ") + std::strerror(errno);
    if (child == 0) {
        ::close(answer[0]);
        const std::string said = dropToNobody() ? body() : std::string("cannot drop to nobody");
        (void)!::write(answer[1], said.data(), said.size());
        ::_exit(0);
    }
    ::close(answer[1]);
    std::string said;
    char buffer[512];
    // Reads to the end before waiting for the child, which could otherwise block on a full pipe
    // and never exit.
    for (ssize_t n; (n = ::read(answer[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0)
            said.append(buffer, std::size_t(n));
        else if (errno != EINTR)
            break;
    }
    ::close(answer[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Adds to the answer, so a crash of the child is not mistaken for an empty, successful one.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        said += " (the child as nobody did not end normally)";
    return said;
}

} // namespace tests
