#include "platform/fs/file_operations.h"

#include "platform/fs/file_data.h"
#include "platform/fs/unique_fd.h"

#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <vector>

namespace platform {

FileResult FileResult::failure(int error, const QString &reason)
{
    const int number = error ? error : EIO;
    return FileResult(number,
                      reason.isEmpty() ? QString::fromLocal8Bit(std::strerror(number)) : reason);
}

namespace {

FileSystemRefusals s_refusals;

// The system calls that some file systems refuse, refused here as well while a test asks so.
int openUnnamed(const QByteArray &folder, mode_t mode)
{
    if (s_refusals.unnamedFiles) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
}

// Names an open file by its descriptor alone, which the kernel lets the file's opener do since
// Linux 6.10 (before only with CAP_DAC_READ_SEARCH).
int linkDescriptor(int fd, const char *to)
{
    if (s_refusals.descriptorLinks) {
        errno = ENOENT;
        return -1;
    }
    return ::linkat(fd, "", AT_FDCWD, to, AT_EMPTY_PATH);
}

int renameExclusive(const char *from, const char *to)
{
    if (s_refusals.noReplaceRename) {
        errno = EINVAL;
        return -1;
    }
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

int hardLink(const char *from, const char *to)
{
    if (s_refusals.hardLinks) {
        errno = EPERM;
        return -1;
    }
    return ::link(from, to);
}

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

bool refusedCall(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EPERM;
}

// Renames without replacing: the kernel's no-replace rename, or where the file system refuses
// that flag, a second link and then removal of the first name, which cannot replace either.
// Where hard links are refused too (folders, some FUSE and network file systems), the target is
// looked up and the file renamed only when it is absent, as mv -n does. That last form has a
// window: an entry made under the target's name between the look and the rename is replaced;
// such a file system offers nothing closer. Gives 0 or the error number.
int renameNoReplace(const char *from, const char *to)
{
    if (renameExclusive(from, to) == 0)
        return 0;
    const int renameError = errno;
    if (renameError == EPERM || !refusedCall(renameError))
        return renameError;
    if (hardLink(from, to) != 0) {
        if (!refusedCall(errno))
            return errno;
        struct stat existing;
        if (::lstat(to, &existing) == 0)
            return EEXIST;
        if (errno != ENOENT)
            return errno;
        return ::rename(from, to) == 0 ? 0 : errno;
    }
    if (::unlink(from) != 0) {
        const int error = errno;
        ::unlink(to);
        return error;
    }
    return 0;
}

// Whether a copy is still wanted as it is about to take its name: a copy given up while it ran
// (its caller stopped waiting for it) never replaces or makes a file. A check, then the rename:
// a copy given up between the two still takes its name.
bool stillWanted(const SliceCallback &goOn)
{
    return !goOn || goOn();
}

// A new file created exclusively under a hidden name of its own in a folder, so that it can
// replace nothing and a copy, a move or a save cut short, even by a kill, never bears a real
// name. publish() gives it its final name, the one way each of them does; it is removed when
// destroyed unless published first, and only while its name still holds this very file.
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

    // What goes to disk before the complete file takes its name: nothing (a new file, whose loss
    // in a crash loses nothing), its data (it replaces a file, which must not give way to an
    // empty one), or its data and details (a move's source, or a save, goes once it is there).
    enum class Flush { None, Data, All };
    // Gives the complete file the name `target` after the flush: replacing an entry of that name
    // when `replace`, else never (EEXIST). `goOn`, when given, is asked right before the rename;
    // false leaves the file unnamed (ECANCELED). Gives 0 or the error number.
    int publish(const QByteArray &target, bool replace, Flush flush, const SliceCallback &goOn = {})
    {
        if ((flush == Flush::Data && ::fdatasync(m_fd.get()) != 0) || (flush == Flush::All && ::fsync(m_fd.get()) != 0))
            return errno;
        if (!stillWanted(goOn))
            return ECANCELED;
        const int error = replace ? (::rename(m_path.constData(), target.constData()) == 0 ? 0 : errno)
                                  : renameNoReplace(m_path.constData(), target.constData());
        if (error == 0)
            m_path.clear(); // the name is the target's now
        return error;
    }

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

// Whether the caller's own rights let it write the existing file `path` names (its effective ids,
// as cp's open for writing would check them): a copy never replaces a file the user could not
// have overwritten. A name that holds nothing (a dangling link) protects nothing. Gives 0 or the
// error number.
int writableByCaller(const QByteArray &path)
{
    if (::faccessat(AT_FDCWD, path.constData(), W_OK, AT_EACCESS) == 0 || errno == ENOENT)
        return 0;
    return errno;
}

FileResult openFailure(int error)
{
    return error == EINVAL ? FileResult::failure(EINVAL, NotRegularReason)
                           : FileResult::failure(error);
}

// Gives a new entry the owner and group of the one it stands for, where the caller may set them:
// both as root, else the group where the caller belongs to it. An entry the caller may not give
// away stays the caller's, as mv leaves it.
void keepOwner(const struct stat &st, const std::function<int(uid_t, gid_t)> &chown)
{
    if (chown(st.st_uid, st.st_gid) != 0)
        chown(uid_t(-1), st.st_gid);
}

enum class Owner { Copier, Source };

// Writes the data, permission bits and times of `in` (described by `st`) into the new file `out`,
// and for a move its owner first: a change of owner clears the set-id bits, so the mode follows.
int fillCopy(int in, const struct stat &st, int out, const SliceCallback &betweenSlices, Owner owner)
{
    if (const int error = copyFileData(in, st, out, betweenSlices))
        return error;
    if (owner == Owner::Source)
        keepOwner(st, [out](uid_t uid, gid_t gid) { return ::fchown(out, uid, gid); });
    // A change of mode costs a journal entry; a file made with the source's bits already has them.
    struct stat made;
    if (::fstat(out, &made) != 0 || (made.st_mode & 07777) != (st.st_mode & 07777)) {
        if (::fchmod(out, st.st_mode & 07777) != 0)
            return errno;
    }
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::futimens(out, times) != 0)
        return errno;
    return 0;
}

// Gives the unnamed file `fd` the name `target`: by its descriptor where the kernel allows that,
// else through its link in /proc, which costs a walk through /proc. Gives 0 or the error number.
int nameUnnamed(int fd, const QByteArray &target)
{
    if (linkDescriptor(fd, target.constData()) == 0)
        return 0;
    if (errno != ENOENT && errno != EPERM)
        return errno;
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW) != 0)
        return errno;
    return 0;
}

// Copies to a name that does not exist yet through a file without a name in the target folder,
// which gets its name only once it is complete: a failed copy, or one cut short by a crash, leaves
// nothing behind, and no stand-in needs renaming. Gives 0 on success, EEXIST when the target
// appeared meanwhile, EOPNOTSUPP where the file system has no unnamed files, else the error.
int copyToNewName(int in, const struct stat &st, const QByteArray &target, const SliceCallback &betweenSlices)
{
    // Made with the source's permission bits (less the umask), as nobody else can open it.
    UniqueFd out(openUnnamed(folderOf(target), st.st_mode & 0777));
    if (out.get() < 0)
        return errno == EISDIR || errno == EINVAL ? EOPNOTSUPP : errno;
    if (const int error = fillCopy(in, st, out.get(), betweenSlices, Owner::Copier))
        return error;
    if (!stillWanted(betweenSlices))
        return ECANCELED;
    return nameUnnamed(out.get(), target);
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
    keepOwner(st, [&target](uid_t uid, gid_t gid) {
        return ::fchownat(AT_FDCWD, target.constData(), uid, gid, AT_SYMLINK_NOFOLLOW);
    });
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, target.constData(), times, AT_SYMLINK_NOFOLLOW);
    return removeMovedSource(source, target);
}

FileResult moveAcross(const QByteArray &source, const QByteArray &target, const SliceCallback &betweenSlices)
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
    if ((error = fillCopy(in.get(), st, staged.fd(), betweenSlices, Owner::Source)))
        return FileResult::failure(error);
    // The copy must be on disk before the source may go.
    if ((error = staged.publish(target, false, StagedFile::Flush::All, betweenSlices)))
        return FileResult::failure(error);
    return removeMovedSource(source, target);
}

} // namespace

FileResult deleteFile(const QByteArray &path)
{
    if (!isUsable(path))
        return FileResult::failure(EINVAL);
    return fromErrno(::unlink(path.constData()) == 0 ? 0 : errno);
}

FileResult moveFile(const QByteArray &source, const QByteArray &target, const SliceCallback &betweenSlices)
{
    if (!isUsable(source) || !isUsable(target))
        return FileResult::failure(EINVAL);
    const int error = renameNoReplace(source.constData(), target.constData());
    return error == EXDEV ? moveAcross(source, target, betweenSlices) : fromErrno(error);
}

FileResult copyFile(const QByteArray &source, const QByteArray &target, const SliceCallback &betweenSlices)
{
    if (!isUsable(source) || !isUsable(target))
        return FileResult::failure(EINVAL);
    int error = 0;
    struct stat st;
    UniqueFd in(openRegular(source, 0, st, error));
    if (in.get() < 0)
        return openFailure(error);

    struct stat existing;
    bool replacing = ::stat(target.constData(), &existing) == 0;
    if (replacing && existing.st_dev == st.st_dev && existing.st_ino == st.st_ino)
        return FileResult::failure(EINVAL, SameFileReason);
    if (replacing && S_ISDIR(existing.st_mode))
        return FileResult::failure(EISDIR);
    if (replacing && (error = writableByCaller(target)))
        return FileResult::failure(error);

    if (!replacing) {
        error = copyToNewName(in.get(), st, target, betweenSlices);
        if (error == 0)
            return FileResult::success();
        if (error != EEXIST && error != EOPNOTSUPP)
            return FileResult::failure(error);
    }

    // The copy goes under a hidden name of the target folder that becomes the target's only
    // once it is complete: where the file system has no unnamed files, or to replace a target.
    StagedFile staged(folderOf(target));
    if (staged.fd() < 0)
        return FileResult::failure(staged.error());
    if ((error = fillCopy(in.get(), st, staged.fd(), betweenSlices, Owner::Copier)))
        return FileResult::failure(error);
    if (!replacing) {
        error = staged.publish(target, false, StagedFile::Flush::None, betweenSlices);
        if (error != EEXIST)
            return fromErrno(error);
    }
    // The target is there, perhaps only since the look: it is replaced only where the caller
    // could write it.
    if ((error = writableByCaller(target)) || (error = staged.publish(target, true, StagedFile::Flush::Data, betweenSlices)))
        return FileResult::failure(error);
    return FileResult::success();
}

FileResult replaceFileContents(const QByteArray &target, const QByteArray &bytes,
                               const std::optional<FileOwnership> &ownership)
{
    if (!isUsable(target))
        return FileResult::failure(EINVAL);
    const QByteArray folder = folderOf(target);
    StagedFile staged(folder);
    if (staged.fd() < 0)
        return FileResult::failure(staged.error());
    int error = writeAllAt(staged.fd(), bytes.constData(), bytes.size(), 0);
    // The owner first: a change of owner takes away set-id bits, which the mode then gives.
    if (!error && ownership && (ownership->owner != ::geteuid() || ownership->group != ::getegid())
        && ::fchown(staged.fd(), ownership->owner, ownership->group) != 0)
        error = errno;
    if (!error && ownership && ::fchmod(staged.fd(), ownership->mode) != 0)
        error = errno;
    if (error || (error = staged.publish(target, true, StagedFile::Flush::All)))
        return FileResult::failure(error);
    syncFolder(folder); // the new name on disk too; the file is whole either way
    return FileResult::success();
}

void setFileSystemRefusalsForTesting(const FileSystemRefusals &refusals)
{
    s_refusals = refusals;
}

} // namespace platform
