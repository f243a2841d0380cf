#include "platform/fs/trash.h"

#include "platform/fs/found_file.h"
#include "platform/fs/paths.h"
#include "platform/fs/unique_fd.h"

#include <QDateTime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <variant>

namespace platform {

namespace {

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

QByteArray joined(const QByteArray &folder, const QByteArray &name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

FileResult refused(const QByteArray &folder, const char *why)
{
    return FileResult::failure(EPERM, QStringLiteral("The trash folder %1 %2").arg(displayPath(folder), QLatin1String(why)));
}

// $XDG_DATA_HOME, or its default when it is unset or not absolute.
QByteArray dataHome()
{
    const QByteArray set = qgetenv("XDG_DATA_HOME");
    if (set.startsWith('/'))
        return set;
    return qgetenv("HOME") + "/.local/share";
}

// The device of `path`, or of the nearest folder above it that exists.
std::optional<dev_t> deviceOfNearest(QByteArray path)
{
    for (;;) {
        struct stat st {};
        if (::stat(path.constData(), &st) == 0)
            return st.st_dev;
        if (errno != ENOENT || path == "/")
            return std::nullopt;
        path = folderOf(path);
    }
}

// Makes `path` and every missing folder above it, each 0700 as the base directory rules ask.
int makeFolders(const QByteArray &path)
{
    struct stat st {};
    if (::stat(path.constData(), &st) == 0)
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (errno != ENOENT)
        return errno;
    if (path != "/") {
        if (const int error = makeFolders(folderOf(path)))
            return error;
    }
    return ::mkdir(path.constData(), 0700) == 0 || errno == EEXIST ? 0 : errno;
}

// The folder `name` below `at`, made (0700) when missing; never a symbolic link. Sets `*made`
// when this call made it.
UniqueFd openFolder(int at, const char *name, bool *made = nullptr)
{
    const bool created = ::mkdirat(at, name, 0700) == 0;
    if (!created && errno != EEXIST)
        return UniqueFd();
    if (made)
        *made = created;
    return UniqueFd(::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Whether the open folder is the user's own and closed to everybody else.
bool isPrivateFolder(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0700;
}

struct TrashFolder {
    QByteArray path;
    UniqueFd fd;
    QByteArray topdir; // the top of the file system it serves; empty for the home trash
};

// The top folder of the file system of `folder` (resolved, without links), on device `device`.
QByteArray topdirOf(QByteArray folder, dev_t device)
{
    while (folder != "/") {
        struct stat st {};
        const QByteArray parent = folderOf(folder);
        if (::stat(parent.constData(), &st) != 0 || st.st_dev != device)
            break;
        folder = parent;
    }
    return folder;
}

// The trash on the file system whose top is `topdir`: $topdir/.Trash/$uid under a sticky shared
// folder that is no link, else the user's own $topdir/.Trash-$uid.
std::variant<TrashFolder, FileResult> topdirTrash(const QByteArray &topdir)
{
    const UniqueFd top(::open(topdir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!top.isOpen())
        return FileResult::failure(errno);
    const QByteArray uid = QByteArray::number(::geteuid());

    const UniqueFd shared(::openat(top.get(), ".Trash", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat sharedDetails {};
    if (shared.isOpen() && ::fstat(shared.get(), &sharedDetails) == 0 && (sharedDetails.st_mode & S_ISVTX)) {
        UniqueFd own = openFolder(shared.get(), uid.constData());
        if (own.isOpen() && isPrivateFolder(own.get()))
            return TrashFolder{joined(topdir, ".Trash/" + uid), std::move(own), topdir};
    }

    const QByteArray name = ".Trash-" + uid;
    const QByteArray path = joined(topdir, name);
    bool made = false;
    UniqueFd own = openFolder(top.get(), name.constData(), &made);
    if (!own.isOpen())
        return errno == ELOOP || errno == ENOTDIR ? refused(path, "is a symbolic link or no folder")
                                                  : FileResult::failure(errno);
    // A new folder has the mode asked for whatever the umask.
    if (made)
        ::fchmod(own.get(), 0700);
    if (!isPrivateFolder(own.get()))
        return refused(path, "is not the user's own folder with mode 0700");
    return TrashFolder{path, std::move(own), topdir};
}

std::variant<TrashFolder, FileResult> trashFor(const QByteArray &folder, dev_t device)
{
    const QByteArray home = dataHome() + "/Trash";
    if (deviceOfNearest(home) == device) {
        if (const int error = makeFolders(home))
            return FileResult::failure(error);
        UniqueFd fd(::open(home.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fd.isOpen())
            return FileResult::failure(errno);
        return TrashFolder{home, std::move(fd), {}};
    }
    return topdirTrash(topdirOf(folder, device));
}

QByteArray trashInfo(const QByteArray &pathInTrash)
{
    // The date in local time without a zone, as the freedesktop trash format asks.
    return "[Trash Info]\nPath=" + pathInTrash.toPercentEncoding("/") + "\nDeletionDate="
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() + '\n';
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Renames the entry `from` of the folder `folder` to `name` in the folder `to`, never over an
// entry there.
int renameInto(int folder, const QByteArray &from, int to, const QByteArray &name)
{
    if (::renameat2(folder, from.constData(), to, name.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the no-replace rename. The folder is the user's alone, and the
    // information file holds the name, so nobody else makes the entry meanwhile.
    struct stat st {};
    if (::fstatat(to, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    return ::renameat(folder, from.constData(), to, name.constData()) == 0 ? 0 : errno;
}

// Moves the entry `from` of the open folder `folder` (AT_FDCWD: `from` is the path) to the
// trash, the file whose path is `path`; with `file`, only while it is still the file found.
FileResult trashEntry(int folder, const QByteArray &from, const QByteArray &path, TrashEntry *entry,
                      const FoundFile *file = nullptr)
{
    if (path.contains('\0') || !path.startsWith('/') || path.endsWith('/'))
        return FileResult::failure(EINVAL);
    struct stat st {};
    if (::fstatat(folder, from.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return FileResult::failure(errno);
    // As Delete, only an entry that is not a folder: a folder put in a found file's place since
    // the search goes nowhere.
    if (S_ISDIR(st.st_mode))
        return FileResult::failure(EISDIR);

    // The folder's real path, as the open folder itself tells it where there is one.
    char resolved[PATH_MAX];
    const QByteArray folderPath = folder == AT_FDCWD ? folderOf(path) : "/proc/self/fd/" + QByteArray::number(folder);
    if (!::realpath(folderPath.constData(), resolved))
        return FileResult::failure(errno);
    const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    const QByteArray original = joined(resolved, name);

    auto found = trashFor(resolved, st.st_dev);
    if (auto *failure = std::get_if<FileResult>(&found))
        return *failure;
    TrashFolder &trash = std::get<TrashFolder>(found);
    const UniqueFd files = openFolder(trash.fd.get(), "files");
    const UniqueFd info = openFolder(trash.fd.get(), "info");
    if (!files.isOpen() || !info.isOpen())
        return FileResult::failure(errno);

    // A trash on another file system names the file relative to its top, so the disk can move.
    const QByteArray named = trash.topdir.isEmpty() ? original : original.mid(joined(trash.topdir, {}).size());
    // The entry's information file must fit a name of at most NAME_MAX bytes.
    const QByteArray base = name.left(NAME_MAX - 32);
    for (int attempt = 1; attempt < 10000; ++attempt) {
        const QByteArray entryName = attempt == 1 ? base : base + '.' + QByteArray::number(attempt);
        const QByteArray infoName = entryName + ".trashinfo";
        const UniqueFd infoFile(::openat(info.get(), infoName.constData(),
                                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!infoFile.isOpen() && errno == EEXIST)
            continue;
        if (!infoFile.isOpen())
            return FileResult::failure(errno);
        const auto dropInfo = [&] { ::unlinkat(info.get(), infoName.constData(), 0); };
        if (!writeAll(infoFile.get(), trashInfo(named)) || ::fsync(infoFile.get()) != 0) {
            const int error = errno ? errno : EIO;
            dropInfo();
            return FileResult::failure(error);
        }
        // A found file is checked again right before it goes: making the trash's folders and the
        // information file took a while.
        if (file) {
            if (const FileResult still = file->check(); !still) {
                dropInfo();
                return still;
            }
        }
        const int error = renameInto(folder, from, files.get(), entryName);
        if (error == EEXIST) {
            dropInfo();
            continue;
        }
        if (error) {
            dropInfo();
            return FileResult::failure(error);
        }
        if (entry)
            *entry = {trash.path, entryName, original};
        return FileResult::success();
    }
    return FileResult::failure(EEXIST);
}

} // namespace

FileResult moveToTrash(const QByteArray &path, TrashEntry *entry)
{
    return trashEntry(AT_FDCWD, path, path, entry);
}

FileResult moveToTrash(const FoundFile &file, TrashEntry *entry)
{
    if (!file.status())
        return file.status();
    return trashEntry(file.folder(), file.name(), file.path(), entry, &file);
}

FileResult restoreFromTrash(const TrashEntry &entry)
{
    FileResult moved = moveFile(entry.filePath(), entry.originalPath);
    if (moved)
        ::unlink(entry.infoPath().constData());
    return moved;
}

} // namespace platform
