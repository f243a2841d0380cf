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

using CriteriaPtr = std::shared_ptr<const CriteriaMatch>;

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

// One pass over a directory: hands the matching files to the sink when `patterns` is given, and
// collects the names of the subdirectories to enter when `subdirs` is given. Details are read
// only for names that match. False when the sink stopped the walk.
bool scanDirectory(DirReader &reader, const QByteArray &path, const NamePatterns *patterns,
                   SearchWalkSink &sink, std::vector<QByteArray> *subdirs, const CriteriaMatch *criteria)
{
    using namespace platform;
    // Asked once a folder, and only when a subfolder's device is to be compared with it.
    struct stat own {};
    if (subdirs && criteria && criteria->staysOnFileSystem() && ::fstat(reader.fd(), &own) != 0)
        subdirs = nullptr;
    while (reader.next()) {
        if (sink.shouldStop())
            return false;
        if (patterns && patterns->matches(reader.name(), reader.nameLength())) {
            DirEntry entry;
            // The entry may have vanished since it was listed; then it has no row.
            if (!(reader.quickAttributes() & DirectoryAttribute) && reader.readDetails(entry)
                && !(entry.attributes & (DirectoryAttribute | VolumeLabelAttribute))
                && !sink.fileFound(path, entry))
                return false;
        }
        if (subdirs && entersSubdir(reader, path, criteria, own.st_dev))
            subdirs->push_back(reader.nameBytes());
    }
    return true;
}

// Gathers the files of a read on a worker, for the sink to receive on its own thread later.
struct CollectingSink : SearchWalkSink {
    bool shouldStop() override { return false; }
    QByteArray pattern() override { return {}; }
    void enteringDirectory(const QByteArray &) override {}
    bool fileFound(const QByteArray &, const platform::DirEntry &entry) override
    {
        files.push_back(entry);
        return true;
    }

    std::vector<platform::DirEntry> files;
};

FolderRead readFolder(const FolderRequest &request, SearchWalkSink &sink, const CriteriaMatch *criteria)
{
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
    std::optional<NamePatterns> patterns;
    if (request.pattern)
        patterns.emplace(*request.pattern);
    read.stopped = !scanDirectory(*reader, request.path, patterns ? &*patterns : nullptr, sink,
                                  request.wantSubdirs ? &read.subdirs : nullptr, criteria);
    // Without a descriptor of its own the folder is opened again by name when the walk needs it.
    if (!read.subdirs.empty()) {
        if (UniqueFd fd = duplicate(reader->fd()); fd.isOpen())
            read.fd = std::make_shared<const UniqueFd>(std::move(fd));
    }
    return read;
}

// A folder read on a worker: the files are gathered for the sink to receive later. The first
// subfolder is read in the same call, and its first one, down the chain: the walk enters them
// right after, before any read ahead could have started for them.
struct ReadCall {
    FolderRequest request;
    CriteriaPtr criteria;
    FolderRead operator()() const
    {
        CollectingSink collected;
        FolderRead read = readFolder(request, collected, criteria.get());
        read.files = std::move(collected.files);
        if (read.fd && !read.subdirs.empty()) {
            const QByteArray &name = read.subdirs.front();
            const ReadCall first{{read.fd, name, request.path + name + '/', request.pattern, true}, criteria};
            platform::blockingCallTouches(first.request.path);
            read.firstSubdir = std::make_shared<FolderRead>(first());
        }
        return read;
    }
};

platform::BlockingCall<FolderRead> startRead(const FolderRequest &request, const CriteriaPtr &criteria)
{
    return platform::BlockingCall(request.path, ReadCall{request, criteria});
}

} // namespace

UniqueFd duplicate(int fd)
{
    return UniqueFd(fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1);
}

std::optional<FolderRead> FolderReads::read(const FolderRequest &request)
{
    if (!m_offThread) {
        FolderRead read = readFolder(request, m_sink, m_criteria.get());
        return read.stopped ? std::nullopt : std::optional(std::move(read));
    }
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
            call.emplace(startRead(request, m_criteria));
        }
        read = call->await([this] { return m_sink.shouldStop(); });
    }
    if (read)
        keepFirstSubdir(request, *read);
    return read;
}

void FolderReads::keepFirstSubdir(const FolderRequest &request, FolderRead &read)
{
    const std::shared_ptr<FolderRead> first = std::exchange(read.firstSubdir, nullptr);
    if (!first || first->stopped || read.subdirs.empty())
        return;
    const QByteArray &name = read.subdirs.front();
    FolderRequest firstRequest{read.fd, name, request.path + name + '/', request.pattern, true};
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
        calls.emplace_back(request.path, ReadCall{request, m_criteria});
    std::vector<platform::BlockingCall<FolderRead>> started =
        platform::BlockingCall<FolderRead>::startInOrder(std::move(calls));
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
