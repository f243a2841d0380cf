#include "platform/file_operations.h"

#include "platform/unique_fd.h"

#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

namespace platform {

FileResult FileResult::failure(int error, const QString &reason)
{
    const int number = error ? error : EIO;
    return FileResult(number,
                      reason.isEmpty() ? QString::fromLocal8Bit(std::strerror(number)) : reason);
}

namespace {

const char NotRegularReason[] = "Not a regular file";
const char SameFileReason[] = "Source and target are the same file";

FileResult fromErrno(int error)
{
    return error ? FileResult::failure(error) : FileResult::success();
}

// A path holding a NUL byte would be cut short by the system and name another file.
bool isUsable(const QByteArray &path)
{
    return !path.contains('\0');
}

// The folder that holds the entry `path` names, as written: "." for a bare name.
QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// A new file created exclusively, so that it can replace nothing: in a folder under a hidden name
// of its own, or under a given name. It is removed when destroyed unless it was published under
// its final name first, and only while that name still holds this very file.
class StagedFile {
public:
    explicit StagedFile(const QByteArray &folder)
    {
        const QByteArray prefix = folder + (folder.endsWith('/') ? ".brindle-" : "/.brindle-");
        for (int attempt = 0; attempt < 64; ++attempt) {
            const QByteArray path =
                prefix + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".tmp";
            if (create(path) || errno != EEXIST)
                break;
        }
        if (!m_fd.isOpen())
            m_error = errno;
    }
    struct AtPath {};
    StagedFile(const QByteArray &path, AtPath)
    {
        if (!create(path))
            m_error = errno;
    }
    ~StagedFile()
    {
        if (m_fd.isOpen() && !m_path.isEmpty()) {
            struct stat own, named;
            if (::fstat(m_fd.get(), &own) == 0 && ::lstat(m_path.constData(), &named) == 0
                && own.st_dev == named.st_dev && own.st_ino == named.st_ino)
                ::unlink(m_path.constData());
        }
    }
    StagedFile(const StagedFile &) = delete;
    StagedFile &operator=(const StagedFile &) = delete;

    int fd() const { return m_fd.get(); }
    int error() const { return m_error; } // why it could not be created, else 0
    const QByteArray &path() const { return m_path; }
    void published() { m_path.clear(); }

private:
    bool create(const QByteArray &path)
    {
        m_fd.reset(::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!m_fd.isOpen())
            return false;
        m_path = path;
        return true;
    }

    UniqueFd m_fd;
    int m_error = 0;
    QByteArray m_path;
};

// Renames without ever replacing: the kernel's no-replace rename, or where the file system refuses
// that flag, a second link and then removal of the first name, which cannot replace either.
// Gives 0 or the error number.
int renameNoReplace(const char *from, const char *to)
{
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;
    const int renameError = errno;
    if (renameError != EINVAL && renameError != ENOSYS && renameError != EOPNOTSUPP)
        return renameError;
    if (::link(from, to) != 0) {
        // Folders and file systems without hard links refuse the link; the rename's reason is
        // the more telling one then.
        return errno == EPERM ? renameError : errno;
    }
    if (::unlink(from) != 0) {
        const int error = errno;
        ::unlink(to);
        return error;
    }
    return 0;
}

bool copyRangeUnsupported(int error)
{
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP
        || error == EBADF;
}

int writeAll(int out, const char *data, ssize_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(out, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += written;
        size -= written;
    }
    return 0;
}

// Copies everything from the current position of `in` to its end into `out`. The kernel's copy
// path first, which can share or offload the data; plain reads and writes where it is refused.
// A zero from the kernel's path is confirmed by a read, as some file systems give zero for data
// they cannot copy that way, unless the `expected` size was reached. Gives 0 or the error number.
int copyData(int in, int out, off_t expected)
{
    off_t total = 0;
    for (;;) {
        const ssize_t copied = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (copied > 0) {
            total += copied;
            continue;
        }
        if (copied == 0 && total == expected && expected > 0)
            return 0;
        if (copied == 0)
            break;
        if (errno == EINTR)
            continue;
        if (!copyRangeUnsupported(errno))
            return errno;
        break;
    }
    std::vector<char> buffer(1 << 19);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got == 0)
            return 0;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (const int error = writeAll(out, buffer.data(), got))
            return error;
    }
}

// Opens a regular file for reading without ever blocking or taking a terminal: special files are
// refused by their type before the open, and the open descriptor is checked again.
int openRegular(const QByteArray &path, int extraFlags, struct stat &st, int &error)
{
    if (::stat(path.constData(), &st) != 0) {
        error = errno;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    const int fd = ::open(path.constData(),
                          O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | extraFlags);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        return -1;
    }
    return fd;
}

FileResult openFailure(int error)
{
    return error == EINVAL ? FileResult::failure(EINVAL, NotRegularReason)
                           : FileResult::failure(error);
}

// Writes the data, permission bits and times of `in` (described by `st`) into the new file `out`.
int fillCopy(int in, const struct stat &st, int out)
{
    if (const int error = copyData(in, out, st.st_size))
        return error;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::fchmod(out, st.st_mode & 07777) != 0 || ::futimens(out, times) != 0)
        return errno;
    return 0;
}

// Copies to a name that does not exist yet through a file without a name in the target folder,
// which gets its name only once it is complete: a failed copy, or one cut short by a crash, leaves
// nothing behind, and no stand-in needs renaming. Gives 0 on success, EEXIST when the target
// appeared meanwhile, EOPNOTSUPP where the file system has no unnamed files, else the error.
int copyToNewName(int in, const struct stat &st, const QByteArray &target)
{
    UniqueFd out(::open(folderOf(target).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (out.get() < 0)
        return errno == EISDIR || errno == EINVAL ? EOPNOTSUPP : errno;
    if (const int error = fillCopy(in, st, out.get()))
        return error;
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(out.get());
    if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW) != 0)
        return errno;
    return 0;
}

int syncFolder(const QByteArray &folder)
{
    UniqueFd fd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0 || ::fsync(fd.get()) != 0)
        return errno;
    return 0;
}

// Removes the source of a move whose new entry `target` is complete and durable. Where the
// source cannot be removed, the new entry goes again, so the move leaves things as they were.
FileResult removeMovedSource(const QByteArray &source, const QByteArray &target)
{
    if (const int error = syncFolder(folderOf(target))) {
        ::unlink(target.constData());
        return FileResult::failure(error);
    }
    if (::unlink(source.constData()) != 0) {
        const int error = errno;
        ::unlink(target.constData());
        return FileResult::failure(error);
    }
    return FileResult::success();
}

FileResult moveLinkAcross(const QByteArray &source, const QByteArray &target, const struct stat &st)
{
    std::vector<char> text(st.st_size > 0 ? st.st_size + 1 : PATH_MAX);
    const ssize_t length = ::readlink(source.constData(), text.data(), text.size());
    if (length < 0)
        return FileResult::failure(errno);
    if (size_t(length) >= text.size())
        return FileResult::failure(ENAMETOOLONG); // the link changed while it was read
    text[length] = '\0';
    if (::symlink(text.data(), target.constData()) != 0)
        return FileResult::failure(errno);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, target.constData(), times, AT_SYMLINK_NOFOLLOW);
    return removeMovedSource(source, target);
}

FileResult moveAcross(const QByteArray &source, const QByteArray &target)
{
    struct stat st;
    if (::lstat(source.constData(), &st) != 0)
        return FileResult::failure(errno);
    if (S_ISLNK(st.st_mode))
        return moveLinkAcross(source, target, st);
    if (!S_ISREG(st.st_mode))
        return FileResult::failure(EXDEV);
    struct stat existing;
    if (::lstat(target.constData(), &existing) == 0)
        return FileResult::failure(EEXIST);

    int error = 0;
    const struct stat linked = st;
    UniqueFd in(openRegular(source, O_NOFOLLOW, st, error));
    if (in.get() < 0)
        return openFailure(error);
    if (st.st_dev != linked.st_dev || st.st_ino != linked.st_ino)
        return FileResult::failure(EAGAIN); // replaced between the look and the open

    StagedFile staged(folderOf(target));
    if (staged.fd() < 0)
        return FileResult::failure(staged.error());
    if ((error = fillCopy(in.get(), st, staged.fd())))
        return FileResult::failure(error);
    // The copy must be on disk before the source may go.
    if (::fsync(staged.fd()) != 0)
        return FileResult::failure(errno);
    if ((error = renameNoReplace(staged.path().constData(), target.constData())))
        return FileResult::failure(error);
    staged.published();
    return removeMovedSource(source, target);
}

} // namespace

FileResult deleteFile(const QByteArray &path)
{
    if (!isUsable(path))
        return FileResult::failure(EINVAL);
    return fromErrno(::unlink(path.constData()) == 0 ? 0 : errno);
}

FileResult moveFile(const QByteArray &source, const QByteArray &target)
{
    if (!isUsable(source) || !isUsable(target))
        return FileResult::failure(EINVAL);
    const int error = renameNoReplace(source.constData(), target.constData());
    return error == EXDEV ? moveAcross(source, target) : fromErrno(error);
}

FileResult copyFile(const QByteArray &source, const QByteArray &target)
{
    if (!isUsable(source) || !isUsable(target))
        return FileResult::failure(EINVAL);
    int error = 0;
    struct stat st;
    UniqueFd in(openRegular(source, 0, st, error));
    if (in.get() < 0)
        return openFailure(error);

    struct stat existing;
    const bool replacing = ::stat(target.constData(), &existing) == 0;
    if (replacing && existing.st_dev == st.st_dev && existing.st_ino == st.st_ino)
        return FileResult::failure(EINVAL, SameFileReason);
    if (replacing && S_ISDIR(existing.st_mode))
        return FileResult::failure(EISDIR);

    if (!replacing) {
        error = copyToNewName(in.get(), st, target);
        if (error == EOPNOTSUPP) {
            // No unnamed files here: write under the final name into a file created exclusively,
            // removed again if the copy fails.
            StagedFile fresh(target, StagedFile::AtPath{});
            if (fresh.fd() >= 0) {
                if ((error = fillCopy(in.get(), st, fresh.fd())))
                    return FileResult::failure(error);
                fresh.published();
                return FileResult::success();
            }
            error = fresh.error();
        }
        if (error == 0)
            return FileResult::success();
        if (error != EEXIST)
            return FileResult::failure(error);
        // The target appeared since the look: replace it the safe way below, from the start.
        if (::lseek(in.get(), 0, SEEK_SET) != 0)
            return FileResult::failure(errno);
    }

    StagedFile staged(folderOf(target));
    if (staged.fd() < 0)
        return FileResult::failure(staged.error());
    if ((error = fillCopy(in.get(), st, staged.fd())))
        return FileResult::failure(error);
    // An old file must not be replaced by an empty one should the machine stop right after the
    // rename; a new file needs no flush.
    if (::fdatasync(staged.fd()) != 0)
        return FileResult::failure(errno);
    if (::rename(staged.path().constData(), target.constData()) != 0)
        return FileResult::failure(errno);
    staged.published();
    return FileResult::success();
}

} // namespace platform
