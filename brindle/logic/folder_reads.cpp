#include "brindle/logic/folder_reads.h"

#include "brindle/logic/search_criteria.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include <algorithm>
#include <utility>

namespace brindle {

namespace {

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

// One pass over a folder, on a worker: gathers the files matching the request's pattern and the
// names of the subfolders to enter. Details are read only for names that match.
FolderRead readFolder(const FolderRequest &request, const FolderReads::Shared &shared, bool keepAlways)
{
    using namespace platform;
    std::optional<DirReader> reader;
    errno = 0;
    if (request.parent)
        reader.emplace(request.parent->get(), request.name.constData());
    else
        reader.emplace(request.path);
    FolderRead read;
    // One that vanished since it was listed is no failure to tell of.
    if (!reader->isOpen() && errno != ENOENT && errno != ENOTDIR)
        read.error = errno;
    std::optional<NamePatterns> pattern;
    if (request.pattern)
        pattern.emplace(*request.pattern);
    const CriteriaMatch *criteria = shared.criteria.get();
    // Asked once a folder, and only when a subfolder's device is to be compared with it.
    struct stat own {};
    const bool wantSubdirs = request.wantSubdirs
                             && !(criteria && criteria->staysOnFileSystem() && ::fstat(reader->fd(), &own) != 0);
    while (reader->next()) {
        if (pattern && pattern->matches(reader->name(), reader->nameLength())) {
            DirEntry entry;
            // The entry may have vanished since it was listed; then it has no row.
            if (!(reader->quickAttributes() & DirectoryAttribute) && reader->readDetails(entry)
                && !(entry.attributes & (DirectoryAttribute | VolumeLabelAttribute)))
                read.files.push_back(std::move(entry));
        }
        if (wantSubdirs && entersSubdir(*reader, request.path, criteria, own.st_dev))
            read.subdirs.push_back(reader->nameBytes());
    }
    // Without a descriptor of its own the folder is opened again by name when the walk needs it.
    if (!read.subdirs.empty())
        read.fd = shared.kept.keep(duplicate(reader->fd()), keepAlways);
    return read;
}

// How many levels below a folder its read reads too, each level's first subfolder: the walk
// enters them right after, before any read ahead could have started for them.
constexpr int FirstSubdirLevels = 3;

// A folder read on a worker, with its first subfolders down to FirstSubdirLevels. `pattern` is
// the one for the subfolders (the starting folder of a walk is read for its subfolders only).
FolderRead readWithFirstSubdirs(const FolderRequest &request, const QByteArray &pattern,
                                const FolderReads::Shared &shared, bool keepAlways)
{
    FolderRead read = readFolder(request, shared, keepAlways);
    FolderRead *level = &read;
    QByteArray path = request.path;
    for (int depth = 0; depth < FirstSubdirLevels && level->fd; ++depth) {
        const QByteArray &name = level->subdirs.front();
        path += name + '/';
        shared.calls->entering(path);
        level->firstSubdir = std::make_shared<FolderRead>(readFolder({level->fd, name, path, pattern, true}, shared, false));
        level = level->firstSubdir.get();
    }
    return read;
}

struct ReadCall {
    FolderRequest request;
    QByteArray subdirPattern;
    FolderReads::Shared shared;
    bool keepAlways;
    FolderRead operator()() const { return readWithFirstSubdirs(request, subdirPattern, shared, keepAlways); }
};

} // namespace

UniqueFd duplicate(int fd)
{
    return UniqueFd(fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1);
}

SharedFd KeptDescriptors::keep(UniqueFd fd, bool always) const
{
    if (!fd.isOpen())
        return nullptr;
    if (m_count->fetch_add(1) >= Limit && !always) {
        m_count->fetch_sub(1);
        return nullptr;
    }
    return SharedFd(new UniqueFd(std::move(fd)), [count = m_count](const UniqueFd *kept) {
        delete kept;
        count->fetch_sub(1);
    });
}

std::optional<FolderRead> FolderReads::read(const FolderRequest &request, const QByteArray &subdirPattern)
{
    // A folder read ahead with an older pattern is read again with the one of its turn.
    std::erase_if(m_ahead, [&](const Ahead &ahead) { return ahead.request.pattern != request.pattern; });
    const auto ahead = std::find_if(m_ahead.begin(), m_ahead.end(),
                                    [&](const Ahead &a) { return a.request.path == request.path; });
    std::optional<FolderRead> read;
    if (ahead != m_ahead.end() && ahead->read) {
        read = std::move(*ahead->read);
        m_ahead.erase(ahead);
    } else {
        std::optional<platform::BlockingCall<FolderRead>> call;
        if (ahead != m_ahead.end()) {
            call = std::move(ahead->call);
            m_ahead.erase(ahead);
        } else {
            call.emplace(m_shared.calls, request.path, ReadCall{request, subdirPattern, m_shared, true});
        }
        read = call->await([this] { return m_sink.shouldStop(); });
    }
    if (read)
        keepFirstSubdir(request, *read, subdirPattern);
    return read;
}

void FolderReads::keepFirstSubdir(const FolderRequest &request, FolderRead &read, const QByteArray &pattern)
{
    const std::shared_ptr<FolderRead> first = std::exchange(read.firstSubdir, nullptr);
    if (!first)
        return;
    const QByteArray &name = read.subdirs.front();
    FolderRequest firstRequest{read.fd, name, request.path + name + '/', pattern, true};
    std::erase_if(m_ahead, [&](const Ahead &a) { return a.request.path == firstRequest.path; });
    m_ahead.push_back({std::move(firstRequest), std::nullopt, first});
}

void FolderReads::readAhead(const std::vector<FolderRequest> &upcoming)
{
    // Only the next folders of the walk count against the read-ahead: reads started earlier for
    // folders further on (siblings far up the branch) wait for their turn and must not keep the
    // next ones from being read. Those the walk has not reached yet are bounded all the same.
    if (m_ahead.size() >= MaxReadsAhead)
        return;
    std::size_t inWindow = 0;
    std::vector<FolderRequest> requests;
    for (const FolderRequest &request : upcoming) {
        if (std::any_of(m_ahead.begin(), m_ahead.end(), [&](const Ahead &a) { return a.request.path == request.path; }))
            ++inWindow;
        else if (requests.size() < ReadAheadGroup)
            requests.push_back(request);
    }
    if (requests.empty() || inWindow + ReadAheadGroup > ReadAheadFolders)
        return;
    std::vector<std::pair<QByteArray, ReadCall>> calls;
    for (const FolderRequest &request : requests)
        calls.emplace_back(request.path, ReadCall{request, *request.pattern, m_shared, false});
    std::vector<platform::BlockingCall<FolderRead>> started =
        platform::BlockingCall<FolderRead>::startInOrder(m_shared.calls, std::move(calls));
    for (std::size_t i = 0; i < requests.size(); ++i)
        m_ahead.push_back({std::move(requests[i]), std::move(started[i]), nullptr});
}

bool FolderReads::handOver(const FolderRead &read, const QByteArray &path)
{
    if (read.error)
        m_sink.folderNotRead(path, read.error);
    for (const platform::DirEntry &entry : read.files) {
        if (m_sink.shouldStop() || !m_sink.fileFound(path, entry))
            return false;
    }
    return true;
}

} // namespace brindle
