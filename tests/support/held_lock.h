#pragma once

#include <QByteArray>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

// Another process holding the exclusive lock on `path` (made when missing), as a second program
// in the middle of its save would, until this object goes. The lock is held once the
// constructor returns; held() says whether the child took it.
class HeldLock {
public:
    explicit HeldLock(const QByteArray &path)
    {
        int ready[2];
        int release[2];
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(release, O_CLOEXEC) != 0)
            return;
        m_child = ::fork();
        if (m_child == 0) {
            // Only calls that are safe after a fork of a process with threads.
            ::close(ready[0]);
            ::close(release[1]);
            const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            const char taken = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 1 : 0;
            (void)!::write(ready[1], &taken, 1);
            char end;
            (void)!::read(release[0], &end, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        m_release = release[1];
        char taken = 0;
        m_held = m_child > 0 && ::read(ready[0], &taken, 1) == 1 && taken == 1;
        ::close(ready[0]);
    }
    ~HeldLock() { release(); }
    HeldLock(const HeldLock &) = delete;
    HeldLock &operator=(const HeldLock &) = delete;

    bool held() const { return m_held; }

    // Ends the child, and with it the lock.
    void release()
    {
        if (m_release >= 0)
            ::close(std::exchange(m_release, -1));
        if (m_child > 0) {
            int status = 0;
            ::waitpid(std::exchange(m_child, -1), &status, 0);
        }
        m_held = false;
    }

private:
    pid_t m_child = -1;
    int m_release = -1;
    bool m_held = false;
};
