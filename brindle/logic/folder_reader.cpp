#include "brindle/logic/folder_reader.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <new>

namespace brindle {

namespace {

using platform::DirEntry;
using platform::DirReader;
using platform::UniqueFd;

// Whether the walk enters the subdirectory the reader is on, of the folder at `path`: never a
// link, a hidden one only when the criteria say so, none they exclude, and with "one file system"
// only one on the device `device` of its parent.
bool entersSubdir(DirReader &reader, const QByteArray &path, const CriteriaMatch *criteria, dev_t device)
{
    using namespace platform;
    const quint32 bits = reader.quickAttributes();
    if (!(bits & DirectoryAttribute) || (bits & (SystemAttribute | VolumeLabelAttribute)) || reader.isSymlink())
        return false;
    if (!criteria)
        return !(bits & HiddenAttribute);
    if ((bits & HiddenAttribute) && !criteria->entersHidden())
        return false;
    if (!criteria->entersFolder(path, reader.name(), reader.nameLength()))
        return false;
    struct stat st {};
    return !criteria->staysOnFileSystem()
           || (::fstatat(reader.fd(), reader.name(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == device);
}

QByteArray childOrder(const QByteArray &order, std::size_t index)
{
    QByteArray child;
    child.reserve(order.size() + 4);
    child.append(order);
    for (int shift = 24; shift >= 0; shift -= 8)
        child.append(char((index >> shift) & 0xff));
    return child;
}

// The subfolder the reader is on, of `folder`.
std::shared_ptr<WalkFolder> subfolder(const WalkFolder &folder, const DirReader &reader)
{
    auto sub = std::make_shared<WalkFolder>();
    sub->path.reserve(folder.path.size() + reader.nameLength() + 1);
    sub->path.append(folder.path).append(reader.name(), reader.nameLength()).append('/');
    sub->order = childOrder(folder.order, folder.subfolders.size());
    return sub;
}

// The folder's descriptor: the starting folder by its path, the others by their name in their
// parent or by their path below the anchor, following no link. The error of one that could not
// be opened, except when it vanished since it was listed (or became a link), which is no failure
// to tell of.
UniqueFd openFolder(const WalkFolder &folder, Anchor anchor, int &error)
{
    const bool below = !folder.order.isEmpty();
    UniqueFd fd;
    if (folder.parent) {
        const qsizetype start = folder.path.lastIndexOf('/', folder.path.size() - 2) + 1;
        const QByteArray name = folder.path.mid(start, folder.path.size() - 1 - start);
        fd.reset(::openat(folder.parent->get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    } else if (anchor.fd >= 0) {
        fd = platform::openDirectoryBelow(anchor.fd, QByteArrayView(folder.path).sliced(anchor.pathLength));
    } else if (below) {
        // The starting folder's descriptor could not be kept (none was left): opened by its path,
        // a folder below it could be reached through a link.
        errno = EMFILE;
    } else {
        fd.reset(::open(folder.path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    error = 0;
    if (!fd.isOpen() && errno != ENOENT && errno != ENOTDIR && !(below && errno == ELOOP))
        error = errno;
    return fd;
}

} // namespace

SharedFd KeptFolders::keep(int fd) const
{
    if (m_count->fetch_add(1) >= Limit) {
        m_count->fetch_sub(1);
        return nullptr;
    }
    auto *kept = new UniqueFd(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    SharedFd shared(kept, [count = m_count](const UniqueFd *held) {
        delete held;
        count->fetch_sub(1);
    });
    return kept->isOpen() ? shared : nullptr;
}

void FolderReader::read(WalkFolder &folder, Anchor anchor, UniqueFd *keep)
{
    try {
        readFolder(folder, anchor, keep);
    } catch (const std::bad_alloc &) {
        folder.files = {};
        folder.dates = {};
        folder.subfolders = {};
        folder.error = ENOMEM; // told of as a folder not read; the walk goes on
    }
}

void FolderReader::readFolder(WalkFolder &folder, Anchor anchor, UniqueFd *keep)
{
    using namespace platform;
    UniqueFd fd = openFolder(folder, anchor, folder.error);
    // The parent's descriptor goes once the last of its subfolders has been opened.
    folder.parent.reset();
    const bool opened = fd.isOpen();
    if (keep && opened)
        *keep = UniqueFd(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
    DirReader reader(std::move(fd));
    if (opened && !reader.isOpen())
        folder.error = errno;
    if (folder.wantFiles && (!m_pattern || m_patternText != folder.pattern)) {
        m_pattern.emplace(folder.pattern);
        m_patternText = folder.pattern;
    }
    const CriteriaMatch *criteria = m_rules.criteria.get();
    // Asked once a folder, and only when a subfolder's device is to be compared with it.
    struct stat own {};
    const bool wantSubfolders = folder.wantSubfolders && reader.isOpen()
                                && !(criteria && criteria->staysOnFileSystem() && ::fstat(reader.fd(), &own) != 0);
    while (reader.next()) {
        if (folder.wantFiles && m_pattern->matches(reader.name(), reader.nameLength())
            && !(reader.quickAttributes() & DirectoryAttribute)) {
            // The entry may have vanished since it was listed; then it has no row.
            if (!m_rules.details) {
                folder.files.push_back(reader.briefEntry());
            } else if (DirEntry entry; reader.readDetails(entry)
                                       && !(entry.attributes & (DirectoryAttribute | VolumeLabelAttribute))) {
                folder.dates.push_back(m_times.localFileDates(entry));
                folder.files.push_back(std::move(entry));
            }
        }
        if (wantSubfolders && entersSubdir(reader, folder.path, criteria, own.st_dev))
            folder.subfolders.push_back(subfolder(folder, reader));
    }
    if (!folder.subfolders.empty()) {
        const SharedFd kept = m_rules.kept.keep(reader.fd());
        for (const std::shared_ptr<WalkFolder> &sub : folder.subfolders)
            sub->parent = kept;
    }
}

} // namespace brindle
