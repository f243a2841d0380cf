#include "platform/fs/found_file.h"

#include <QList>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {

namespace {

constexpr int FolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

// The same walk as RESOLVE_NO_SYMLINKS (and RESOLVE_BENEATH in `root`), for kernels before 5.6.
UniqueFd openComponentByComponent(const QByteArray &path, int root)
{
    UniqueFd folder(::openat(root, path.startsWith('/') ? "/" : ".", FolderFlags));
    for (const QByteArray &part : path.split('/')) {
        if (!folder.isOpen())
            return folder;
        if (part.isEmpty() || part == ".")
            continue;
        if (part == ".." && root != AT_FDCWD) {
            errno = EXDEV;
            return UniqueFd();
        }
        UniqueFd next(::openat(folder.get(), part.constData(), FolderFlags | O_NOFOLLOW));
        int error = next.isOpen() ? 0 : errno;
        struct stat st;
        // With O_PATH, O_NOFOLLOW opens a link itself rather than failing: the type tells.
        if (next.isOpen() && (::fstat(next.get(), &st) != 0 || !S_ISDIR(st.st_mode)))
            error = ELOOP;
        else if (!next.isOpen() && error == ENOTDIR
                 && ::fstatat(folder.get(), part.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            error = ELOOP;
        if (error == ELOOP || !next.isOpen()) {
            errno = error;
            return UniqueFd();
        }
        folder = std::move(next);
    }
    return folder;
}

// How many leading bytes of `path`, whose last '/' is at `slash`, name the folder its search was
// given: `identity.rootLength` where that ends a folder of the path short of the file's name, else 0.
qsizetype rootLengthOf(const QByteArray &path, qsizetype slash, const FileIdentity &identity)
{
    const qsizetype root = std::min(qsizetype(identity.rootLength), slash + 1);
    return root > 0 && (path[root - 1] == '/' || path[root] == '/') ? root : 0;
}

} // namespace

std::optional<FileIdentity> entryIdentity(int folder, const char *name)
{
    struct stat st;
    if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return FileIdentity{quint64(st.st_dev), quint64(st.st_ino), S_ISREG(st.st_mode)};
}

QString noLongerFoundReason()
{
    return QStringLiteral("It is no longer the file that was found");
}

UniqueFd openFolderWithoutLinks(const QByteArray &path, int root, const FileSystemOptions &options)
{
    if (path.contains('\0') || (root != AT_FDCWD && path.startsWith('/'))) {
        errno = EINVAL;
        return UniqueFd();
    }
    const QByteArray named = path.isEmpty() ? QByteArrayLiteral(".") : path;
    if (!options.withoutOpenat2) {
        struct open_how how {};
        how.flags = FolderFlags;
        how.resolve = RESOLVE_NO_SYMLINKS | (root != AT_FDCWD ? RESOLVE_BENEATH : 0);
        const long fd = ::syscall(SYS_openat2, root, named.constData(), &how, sizeof how);
        if (fd >= 0 || (errno != ENOSYS && errno != EPERM))
            return UniqueFd(int(fd));
    }
    return openComponentByComponent(named, root);
}

UniqueFd openNamedFolder(const QByteArray &path)
{
    if (path.contains('\0')) {
        errno = EINVAL;
        return UniqueFd();
    }
    return UniqueFd(::open(path.constData(), FolderFlags));
}

std::optional<FileIdentity> namedEntryIdentity(const QByteArray &path)
{
    std::optional<FileIdentity> identity = entryIdentity(AT_FDCWD, path.constData());
    if (identity)
        identity->rootLength = quint32(path.lastIndexOf('/') + 1);
    return identity;
}

QByteArray folderOfPath(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArrayLiteral(".") : slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

FoundFile::FoundFile(const QByteArray &path, const FileIdentity &identity, const FileSystemOptions &options)
    : FoundFile(FoundFolders(options).open(path, identity))
{
}

FoundFile::FoundFile(const QByteArray &path, const FileIdentity &identity, SharedFolder folder, int openError,
                     const FolderEntries *entries)
    : m_path(path), m_name(path.mid(path.lastIndexOf('/') + 1)), m_identity(identity), m_folder(std::move(folder)),
      m_status(FileResult::success())
{
    if (m_name.isEmpty() || m_name.contains('\0'))
        m_status = FileResult::failure(EINVAL);
    else if (!m_folder->isOpen())
        // A folder now reached through a link, or a link where a folder was, is not where the
        // file was found.
        m_status = openError == ELOOP || openError == ENOTDIR ? FileResult::failure(ESTALE, noLongerFoundReason())
                                                              : FileResult::failure(openError);
    else if (!entries || !entries->shows(m_name, m_identity))
        m_status = check();
}

FileResult FoundFile::check() const
{
    struct stat st;
    if (::fstatat(folder(), m_name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return FileResult::failure(errno);
    if (!m_identity.known())
        return S_ISDIR(st.st_mode) ? FileResult::failure(EISDIR) : FileResult::success();
    // A search finds no folders; the type also tells apart a file made under an inode number
    // that was freed and given again.
    if (quint64(st.st_dev) != m_identity.device || quint64(st.st_ino) != m_identity.inode
        || S_ISREG(st.st_mode) != m_identity.regular || S_ISDIR(st.st_mode))
        return FileResult::failure(ESTALE, noLongerFoundReason());
    return FileResult::success();
}

FoundFile FoundFolders::open(const QByteArray &path, const FileIdentity &identity, qsizetype sameFolderAhead)
{
    // The files of one folder come one after another: most share the folder of the one before.
    const qsizetype slash = path.lastIndexOf('/');
    const qsizetype root = rootLengthOf(path, slash, identity);
    if (!m_folder || slash <= 0 || root != m_rootLength || QByteArrayView(path).first(slash) != m_path) {
        const QByteArray folder = folderOfPath(path);
        UniqueFd fd = root > 0 ? openBelowRoot(folder, root) : openFolderWithoutLinks(folder, AT_FDCWD, m_options);
        m_error = errno;
        m_folder = std::make_shared<const UniqueFd>(std::move(fd));
        m_path = folder;
        m_rootLength = root;
        pause();
    }
    // Read once for the stretch, whether or not it could be: a stretch that could not be read
    // costs no second attempt at each of its files.
    if (m_entriesLeft == 0 && sameFolderAhead > 1 && m_folder->isOpen()) {
        m_entries = FolderEntries::read(m_folder->get(), sameFolderAhead);
        m_entriesLeft = sameFolderAhead;
    }
    const bool listed = m_entriesLeft > 0 && m_entries;
    FoundFile file(path, identity, m_folder, m_error, listed ? &*m_entries : nullptr);
    if (m_entriesLeft > 0 && --m_entriesLeft == 0)
        m_entries.reset();
    return file;
}

void FoundFolders::pause()
{
    m_entries.reset();
    m_entriesLeft = 0;
}

UniqueFd FoundFolders::openBelowRoot(const QByteArray &folder, qsizetype rootLength)
{
    // The search's folder as the user named it, once for all its files; below it, no link.
    const QByteArrayView root = QByteArrayView(folder).first(std::min(rootLength, folder.size()));
    if (root != m_rootPath) {
        m_rootPath = root.toByteArray();
        m_root = openNamedFolder(m_rootPath);
        m_rootError = errno;
    }
    if (!m_root.isOpen()) {
        errno = m_rootError;
        return UniqueFd();
    }
    qsizetype below = root.size();
    while (below < folder.size() && folder[below] == '/')
        ++below;
    return openFolderWithoutLinks(folder.mid(below), m_root.get(), m_options);
}

} // namespace platform
