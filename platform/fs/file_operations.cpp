#include "platform/fs/file_operations.h"

#include "platform/fs/file_data.h"
#include "platform/fs/found_file.h"
#include "platform/fs/unique_fd.h"

#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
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

// The calls a test makes the file system refuse, one bit each. Workers read them while a test
// sets them, so they are one atomic word, never a plain struct.
enum Refusal : unsigned { UnnamedFiles = 1, NoReplaceRename = 2, HardLinks = 4, DescriptorLinks = 8, Removals = 16 };
std::atomic<unsigned> s_refusals{0};

bool refused(Refusal call)
{
    return s_refusals.load(std::memory_order_relaxed) & call;
}

// An entry: a name in an open folder, or with AT_FDCWD a path as it is written.
struct Place {
    int folder;
    QByteArray name;

    const char *c() const { return name.constData(); }
};

// The folder that holds `place`, as a place: "." for a bare name.
Place folderOf(const Place &place)
{
    const qsizetype slash = place.name.lastIndexOf('/');
    if (slash < 0)
        return {place.folder, QByteArrayLiteral(".")};
    return {place.folder, slash == 0 ? QByteArrayLiteral("/") : place.name.left(slash)};
}

// The system calls that some file systems refuse, refused here as well while a test asks so.
int openUnnamed(const Place &folder, mode_t mode)
{
    if (refused(UnnamedFiles)) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return ::openat(folder.folder, folder.c(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
}

// Names an open file by its descriptor alone, which the kernel lets the file's opener do since
// Linux 6.10 (before only with CAP_DAC_READ_SEARCH).
int linkDescriptor(int fd, const Place &to)
{
    if (refused(DescriptorLinks)) {
        errno = ENOENT;
        return -1;
    }
    return ::linkat(fd, "", to.folder, to.c(), AT_EMPTY_PATH);
}

// An append-only folder (chattr +a) lets entries be made in it, but neither removed nor renamed.
bool removalRefused()
{
    if (!refused(Removals))
        return false;
    errno = EPERM;
    return true;
}

int renameExclusive(const Place &from, const Place &to)
{
    if (refused(NoReplaceRename)) {
        errno = EINVAL;
        return -1;
    }
    if (removalRefused())
        return -1;
    return ::renameat2(from.folder, from.c(), to.folder, to.c(), RENAME_NOREPLACE);
}

int renameReplacing(const Place &from, const Place &to)
{
    if (removalRefused())
        return -1;
    return ::renameat(from.folder, from.c(), to.folder, to.c());
}

int removeEntry(const Place &place)
{
    if (removalRefused())
        return -1;
    return ::unlinkat(place.folder, place.c(), 0);
}

int hardLink(const Place &from, const Place &to)
{
    if (refused(HardLinks)) {
        errno = EPERM;
        return -1;
    }
    return ::linkat(from.folder, from.c(), to.folder, to.c(), 0);
}

// Whether the folder keeps every entry made in it (append-only): a hidden name made there could
// never be removed again.
bool keepsEveryEntry(const Place &folder)
{
    if (refused(Removals))
        return true;
    struct statx st {};
    return ::statx(folder.folder, folder.c(), AT_STATX_SYNC_AS_STAT, 0, &st) == 0
           && (st.stx_attributes_mask & st.stx_attributes & STATX_ATTR_APPEND);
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

bool refusedCall(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EPERM;
}

// Whose entry a rename moves: the user's file, or a complete copy of ours under a hidden name.
enum class Renamed { UsersFile, OwnCopy };

// Renames without replacing: the kernel's no-replace rename, or where the file system refuses
// that flag, a second link and then removal of the first name, which cannot replace either.
// Where hard links are refused too (folders, some FUSE and network file systems), the target is
// looked up and the file renamed only when it is absent, as mv -n does. That last form has a
// window: an entry made under the target's name between the look and the rename is replaced;
// such a file system offers nothing closer. A rename refused for the folder's sake (EPERM:
// sticky, append-only) stands for a user's file; our own copy is still linked, and once it has
// its name, stays published even where its hidden name cannot go. Gives 0 or the error number.
int renameNoReplace(const Place &from, const Place &to, Renamed renamed = Renamed::UsersFile)
{
    if (renameExclusive(from, to) == 0)
        return 0;
    const int renameError = errno;
    if (!refusedCall(renameError) || (renameError == EPERM && renamed == Renamed::UsersFile))
        return renameError;
    if (hardLink(from, to) != 0) {
        if (!refusedCall(errno))
            return errno;
        if (renameError == EPERM)
            return renameError;
        struct stat existing;
        if (::fstatat(to.folder, to.c(), &existing, AT_SYMLINK_NOFOLLOW) == 0)
            return EEXIST;
        if (errno != ENOENT)
            return errno;
        return renameReplacing(from, to) == 0 ? 0 : errno;
    }
    if (removeEntry(from) != 0 && renamed == Renamed::UsersFile) {
        const int error = errno;
        removeEntry(to);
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

// Gives the unnamed file `fd` the name `target`: by its descriptor where the kernel allows that,
// else through its link in /proc, which costs a walk through /proc. Never replaces an entry
// (EEXIST). Gives 0 or the error number.
int nameUnnamed(int fd, const Place &target)
{
    if (linkDescriptor(fd, target) == 0)
        return 0;
    if (errno != ENOENT && errno != EPERM)
        return errno;
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    if (::linkat(AT_FDCWD, self.constData(), target.folder, target.c(), AT_SYMLINK_FOLLOW) != 0)
        return errno;
    return 0;
}

// A new file in a folder that no one else can have open and that bears no real name until it is
// complete, so a copy, a move or a save cut short, even by a kill, leaves no partial file. It has
// no name at all where the file system allows (a failure then leaves nothing, even in a folder
// that refuses removals), else a hidden name of its own, made exclusively. publish() gives it its
// final name, the one way each caller needs; a hidden name left is removed when the file is
// destroyed, and only while that name still holds this very file.
class StagedFile {
public:
    // Made in `folder` with the permission bits `mode`, less the umask.
    StagedFile(Place folder, mode_t mode) : m_folder(std::move(folder))
    {
        m_fd.reset(openUnnamed(m_folder, mode));
        if (m_fd.isOpen())
            return;
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            m_error = errno;
        else
            m_error = makeHidden([this, mode](const Place &hidden) {
                m_fd.reset(::openat(hidden.folder, hidden.c(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
                return m_fd.isOpen() ? 0 : errno;
            });
    }
    ~StagedFile()
    {
        if (m_fd.isOpen() && !m_hidden.name.isEmpty()) {
            struct stat own, named;
            if (::fstat(m_fd.get(), &own) == 0 && ::fstatat(m_hidden.folder, m_hidden.c(), &named, AT_SYMLINK_NOFOLLOW) == 0
                && own.st_dev == named.st_dev && own.st_ino == named.st_ino)
                removeEntry(m_hidden);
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
    int publish(const Place &target, bool replace, Flush flush, const SliceCallback &goOn = {})
    {
        if ((flush == Flush::Data && ::fdatasync(m_fd.get()) != 0) || (flush == Flush::All && ::fsync(m_fd.get()) != 0))
            return errno;
        if (!stillWanted(goOn))
            return ECANCELED;
        if (m_hidden.name.isEmpty() && !replace)
            return nameUnnamed(m_fd.get(), target);
        // Only a rename replaces an entry whole, and it takes a name to rename.
        if (m_hidden.name.isEmpty()) {
            if (const int error = makeHidden([this](const Place &hidden) { return nameUnnamed(m_fd.get(), hidden); }))
                return error;
        }
        const int error = replace ? (renameReplacing(m_hidden, target) == 0 ? 0 : errno)
                                  : renameNoReplace(m_hidden, target, Renamed::OwnCopy);
        if (error == 0)
            m_hidden.name.clear(); // the name is the target's now
        return error;
    }

private:
    // Finds a hidden name in the folder that `make` can create (0, or the error number), unless
    // the folder would keep it for ever. Gives 0 or the error number.
    int makeHidden(const std::function<int(const Place &)> &make)
    {
        if (keepsEveryEntry(m_folder))
            return EPERM;
        const QByteArray prefix = m_folder.name + (m_folder.name.endsWith('/') ? ".brindle-" : "/.brindle-");
        int error = EEXIST;
        for (int attempt = 0; attempt < 64 && error == EEXIST; ++attempt) {
            const Place hidden{m_folder.folder,
                               prefix + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".tmp"};
            if ((error = make(hidden)) == 0)
                m_hidden = hidden;
        }
        return error;
    }

    Place m_folder;
    UniqueFd m_fd;
    int m_error = 0;
    Place m_hidden{AT_FDCWD, {}}; // the file's hidden name, while it has one
};

// Opens a regular file for reading without ever blocking or taking a terminal: special files are
// refused by their type before the open, and the open descriptor is checked again. A final link
// is followed unless `extraFlags` hold O_NOFOLLOW.
int openRegular(const Place &place, int extraFlags, struct stat &st, int &error)
{
    if (::fstatat(place.folder, place.c(), &st, (extraFlags & O_NOFOLLOW) ? AT_SYMLINK_NOFOLLOW : 0) != 0) {
        error = errno;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    const int fd = ::openat(place.folder, place.c(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | extraFlags);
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

// Whether the caller's own rights let it write the existing file `place` names (its effective
// ids, as cp's open for writing would check them): a copy never replaces a file the user could
// not have overwritten. A name that holds nothing (a dangling link) protects nothing. Gives 0 or
// the error number.
int writableByCaller(const Place &place)
{
    if (::faccessat(place.folder, place.c(), W_OK, AT_EACCESS) == 0 || errno == ENOENT)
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
// away stays the caller's, as mv leaves it. Gives the set-id bits that may stay: each only with
// the owner or group it stands for.
mode_t keepOwner(const struct stat &st, const std::function<int(uid_t, gid_t)> &chown)
{
    if (chown(st.st_uid, st.st_gid) == 0)
        return S_ISUID | S_ISGID;
    return chown(uid_t(-1), st.st_gid) == 0 ? S_ISGID : 0;
}

// Who owns a new copy: the one copying (a copy), or the source's owner where the caller may
// give it away (a move).
enum class Owner { Copier, Source };

// Writes the data and times of `in` (described by `st`) into the new file `out`. A copy keeps
// the permission bits it was made with (the source's, less the umask, with no set-id bits, as
// cp gives a new file); a move gets the owner first, then every mode bit, a set-id bit only
// where its owner or group stayed (a change of owner clears them).
int fillCopy(int in, const struct stat &st, int out, const SliceCallback &betweenSlices, Owner owner,
             const FileSystemOptions &options)
{
    if (const int error = copyFileData(in, st, out, betweenSlices, options))
        return error;
    if (owner == Owner::Source) {
        const mode_t setIds = keepOwner(st, [out](uid_t uid, gid_t gid) { return ::fchown(out, uid, gid); });
        if (::fchmod(out, st.st_mode & (0777 | S_ISVTX | setIds)) != 0)
            return errno;
    }
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::futimens(out, times) != 0)
        return errno;
    return 0;
}

// The bits a copy is made with: the source's permission bits, never its set-id or sticky bits;
// the system takes the umask (or the folder's default ACL) from them as it makes the file.
mode_t copyMode(const struct stat &st)
{
    return st.st_mode & 0777;
}

int syncFolder(const Place &folder)
{
    UniqueFd fd(::openat(folder.folder, folder.c(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0 || ::fsync(fd.get()) != 0)
        return errno;
    return 0;
}

// Removes the source of a move whose new entry `target` is complete and durable. Where the
// source cannot be removed, the new entry goes again, so the move leaves things as they were.
FileResult removeMovedSource(const Place &source, const Place &target)
{
    int error = syncFolder(folderOf(target));
    if (!error && removeEntry(source) != 0)
        error = errno;
    if (error)
        removeEntry(target);
    return fromErrno(error);
}

FileResult moveLinkAcross(const Place &source, const Place &target, const struct stat &st)
{
    std::vector<char> text(st.st_size > 0 ? st.st_size + 1 : PATH_MAX);
    const ssize_t length = ::readlinkat(source.folder, source.c(), text.data(), text.size());
    if (length < 0)
        return FileResult::failure(errno);
    if (size_t(length) >= text.size())
        return FileResult::failure(ENAMETOOLONG); // the link changed while it was read
    text[length] = '\0';
    if (::symlinkat(text.data(), target.folder, target.c()) != 0)
        return FileResult::failure(errno);
    keepOwner(st, [&target](uid_t uid, gid_t gid) {
        return ::fchownat(target.folder, target.c(), uid, gid, AT_SYMLINK_NOFOLLOW);
    });
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(target.folder, target.c(), times, AT_SYMLINK_NOFOLLOW);
    return removeMovedSource(source, target);
}

FileResult moveAcross(const Place &source, const Place &target, const SliceCallback &betweenSlices,
                      const FileSystemOptions &options)
{
    struct stat st;
    if (::fstatat(source.folder, source.c(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return FileResult::failure(errno);
    if (S_ISLNK(st.st_mode))
        return moveLinkAcross(source, target, st);
    if (!S_ISREG(st.st_mode))
        return FileResult::failure(EXDEV);
    struct stat existing;
    if (::fstatat(target.folder, target.c(), &existing, AT_SYMLINK_NOFOLLOW) == 0)
        return FileResult::failure(EEXIST);

    int error = 0;
    const struct stat linked = st;
    UniqueFd in(openRegular(source, O_NOFOLLOW, st, error));
    if (in.get() < 0)
        return openFailure(error);
    if (st.st_dev != linked.st_dev || st.st_ino != linked.st_ino)
        return FileResult::failure(EAGAIN); // replaced between the look and the open

    // Made for its owner alone until it has the source's owner and mode.
    StagedFile staged(folderOf(target), 0600);
    if (staged.fd() < 0)
        return FileResult::failure(staged.error());
    if ((error = fillCopy(in.get(), st, staged.fd(), betweenSlices, Owner::Source, options)))
        return FileResult::failure(error);
    // The copy must be on disk before the source may go.
    if ((error = staged.publish(target, false, StagedFile::Flush::All, betweenSlices)))
        return FileResult::failure(error);
    return removeMovedSource(source, target);
}

FileResult move(const Place &source, const Place &target, const SliceCallback &betweenSlices,
                const FileSystemOptions &options)
{
    const int error = renameNoReplace(source, target);
    return error == EXDEV ? moveAcross(source, target, betweenSlices, options) : fromErrno(error);
}

FileResult copy(const Place &source, const Place &target, const SliceCallback &betweenSlices,
                const FileSystemOptions &options)
{
    int error = 0;
    struct stat st;
    UniqueFd in(openRegular(source, 0, st, error));
    if (in.get() < 0)
        return openFailure(error);

    struct stat existing;
    bool replacing = ::fstatat(target.folder, target.c(), &existing, 0) == 0;
    if (replacing && existing.st_dev == st.st_dev && existing.st_ino == st.st_ino)
        return FileResult::failure(EINVAL, SameFileReason);
    if (replacing && S_ISDIR(existing.st_mode))
        return FileResult::failure(EISDIR);
    if (replacing && (error = writableByCaller(target)))
        return FileResult::failure(error);

    // The copy goes into a file of the target folder that becomes the target's only once it is
    // complete; made as a new name where there is none, else replacing the target.
    StagedFile staged(folderOf(target), copyMode(st));
    if (staged.fd() < 0)
        return FileResult::failure(staged.error());
    if ((error = fillCopy(in.get(), st, staged.fd(), betweenSlices, Owner::Copier, options)))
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

// Whether `name` names an entry of a folder: not empty, no '/' and no NUL.
bool isEntryName(const QByteArray &name)
{
    return !name.isEmpty() && !name.contains('/') && isUsable(name);
}

} // namespace

FileResult deleteFile(const QByteArray &path)
{
    if (!isUsable(path))
        return FileResult::failure(EINVAL);
    return fromErrno(removeEntry({AT_FDCWD, path}) == 0 ? 0 : errno);
}

FileResult moveFile(const QByteArray &source, const QByteArray &target, const SliceCallback &betweenSlices,
                    const FileSystemOptions &options)
{
    if (!isUsable(source) || !isUsable(target))
        return FileResult::failure(EINVAL);
    return move({AT_FDCWD, source}, {AT_FDCWD, target}, betweenSlices, options);
}

FileResult copyFile(const QByteArray &source, const QByteArray &target, const SliceCallback &betweenSlices,
                    const FileSystemOptions &options)
{
    if (!isUsable(source) || !isUsable(target))
        return FileResult::failure(EINVAL);
    return copy({AT_FDCWD, source}, {AT_FDCWD, target}, betweenSlices, options);
}

FileResult deleteFile(const FoundFile &file)
{
    if (!file.status())
        return file.status();
    return fromErrno(removeEntry({file.folder(), file.name()}) == 0 ? 0 : errno);
}

FileResult moveFile(const FoundFile &source, int targetFolder, const QByteArray &name, const SliceCallback &betweenSlices,
                    const FileSystemOptions &options)
{
    if (!source.status())
        return source.status();
    if (!isEntryName(name))
        return FileResult::failure(EINVAL);
    return move({source.folder(), source.name()}, {targetFolder, name}, betweenSlices, options);
}

FileResult copyFile(const FoundFile &source, int targetFolder, const QByteArray &name, const SliceCallback &betweenSlices,
                    const FileSystemOptions &options)
{
    if (!source.status())
        return source.status();
    if (!isEntryName(name))
        return FileResult::failure(EINVAL);
    return copy({source.folder(), source.name()}, {targetFolder, name}, betweenSlices, options);
}

FileResult renameFile(const FoundFile &source, const QByteArray &target)
{
    if (!source.status())
        return source.status();
    if (!isUsable(target))
        return FileResult::failure(EINVAL);
    const QByteArray name = target.mid(target.lastIndexOf('/') + 1);
    // A new name in the same folder stays in the folder found; another folder is the user's
    // choice, links and all.
    const QByteArray folder = folderOfPath(target);
    if (folder == folderOfPath(source.path()))
        return moveFile(source, source.folder(), name);
    const UniqueFd chosen = openNamedFolder(folder);
    if (!chosen.isOpen())
        return FileResult::failure(errno);
    return moveFile(source, chosen.get(), name);
}

FileResult replaceFileContents(const QByteArray &target, const QByteArray &bytes,
                               const std::optional<FileOwnership> &ownership)
{
    if (!isUsable(target))
        return FileResult::failure(EINVAL);
    const Place place{AT_FDCWD, target};
    StagedFile staged(folderOf(place), 0600);
    if (staged.fd() < 0)
        return FileResult::failure(staged.error());
    int error = writeAllAt(staged.fd(), bytes.constData(), bytes.size(), 0);
    // The owner first: a change of owner takes away set-id bits, which the mode then gives.
    if (!error && ownership && (ownership->owner != ::geteuid() || ownership->group != ::getegid())
        && ::fchown(staged.fd(), ownership->owner, ownership->group) != 0)
        error = errno;
    if (!error && ownership && ::fchmod(staged.fd(), ownership->mode) != 0)
        error = errno;
    if (error || (error = staged.publish(place, true, StagedFile::Flush::All)))
        return FileResult::failure(error);
    syncFolder(folderOf(place)); // the new name on disk too; the file is whole either way
    return FileResult::success();
}

void setFileSystemRefusalsForTesting(const FileSystemRefusals &refusals)
{
    s_refusals.store((refusals.unnamedFiles ? UnnamedFiles : 0u) | (refusals.noReplaceRename ? NoReplaceRename : 0u)
                         | (refusals.hardLinks ? HardLinks : 0u) | (refusals.descriptorLinks ? DescriptorLinks : 0u)
                         | (refusals.removals ? Removals : 0u),
                     std::memory_order_relaxed);
}

} // namespace platform
