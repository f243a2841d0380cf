#include "brindle/logic/folder_reads.h"

#include "brindle/logic/search_criteria.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>

#include <QAbstractEventDispatcher>
#include <QHash>
#include <QScopeGuard>

#include <cerrno>

#include <condition_variable>
#include <map>
#include <new>
#include <mutex>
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

// One folder of the walk, in line, being read, or read.
struct AheadFolder {
    FolderRequest request;
    bool reading = false;
    bool forWalk = false; // the walk waited for it when its read began: its descriptor is kept
    bool done = false;
    FolderRead read;
    // Read ahead, a folder lets its descriptor go once its subfolders are read: they hold it
    // while in line, and the walk finds them read.
    std::weak_ptr<const platform::UniqueFd> fd;
};

} // namespace

// The folders of a walk read ahead, shared by the walk and the workers reading them. The walk
// takes each folder once it is done; a worker that finds nothing to read in bounds ends its run,
// and the walk starts runs again as it takes folders.
class ReadAhead : public std::enable_shared_from_this<ReadAhead> {
public:
    ReadAhead(std::shared_ptr<const CriteriaMatch> criteria, platform::Executor calls)
        : m_shared{{}, std::move(criteria), std::move(calls)}
    {
    }

    FolderReads::Shared &shared() { return m_shared; }

    // No folder is read after this; those in line go, with the descriptors they hold.
    void close()
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_inLine.clear();
        m_folders.clear();
    }

    // Whether the folder of `request` is in line, being read or read, for its pattern.
    bool has(const FolderRequest &request)
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_folders.constFind(request.path);
        return found != m_folders.cend() && (*found)->request.pattern == request.pattern;
    }

    // Waits for the folder of `request`, putting it first in line when it is not read yet.
    std::optional<FolderRead> take(const FolderRequest &request, const std::function<bool()> &stop)
    {
        std::shared_ptr<AheadFolder> folder;
        bool done = false;
        {
            std::unique_lock lock(m_mutex);
            const auto found = m_folders.constFind(request.path);
            if (found != m_folders.cend() && (*found)->request.pattern == request.pattern)
                folder = *found;
            else
                folder = putInLine(request, lock);
            m_waitedFor = folder;
            startRuns(lock);
            // A folder that answers at once costs no pump.
            done = m_doneChanged.wait_for(lock, platform::FirstPollAfter, [&] { return folder->done; });
        }
        if (!done && !waitRunningEvents(*folder, stop))
            return std::nullopt;
        std::unique_lock lock(m_mutex);
        m_waitedFor.reset();
        m_folders.remove(request.path);
        --m_ahead;
        FolderRead read = std::move(folder->read);
        if (!read.fd)
            read.fd = folder->fd.lock();
        // Keeps the reads going as the walk takes folders, without a hand-over for each one.
        if (m_ahead < FolderReads::MaxFoldersAhead / 2)
            startRuns(lock);
        return read;
    }

private:
    // Puts a folder in line, in the walk's order, replacing one read for another pattern.
    std::shared_ptr<AheadFolder> putInLine(const FolderRequest &request, std::unique_lock<std::mutex> &)
    {
        if (const auto old = m_folders.take(request.path)) {
            if (!old->reading && !old->done)
                m_inLine.erase(old->request.order);
            else
                --m_ahead;
        }
        auto folder = std::make_shared<AheadFolder>();
        folder->request = request;
        m_folders.insert(request.path, folder);
        m_inLine.emplace(request.order, folder);
        return folder;
    }

    // The first folder in line; at the bound of the reads ahead, only the one the walk waits for.
    std::shared_ptr<AheadFolder> next(std::unique_lock<std::mutex> &)
    {
        if (m_closed || m_inLine.empty())
            return nullptr;
        auto pick = m_inLine.begin();
        const std::shared_ptr<AheadFolder> waited = m_waitedFor.lock();
        if (m_ahead >= FolderReads::MaxFoldersAhead) {
            if (!waited)
                return nullptr;
            pick = m_inLine.find(waited->request.order);
            if (pick == m_inLine.end() || pick->second != waited)
                return nullptr;
        }
        std::shared_ptr<AheadFolder> folder = std::move(pick->second);
        m_inLine.erase(pick);
        folder->reading = true;
        folder->forWalk = folder == waited;
        ++m_ahead;
        return folder;
    }

    // Starts runs on workers up to ReadsAtOnce, while folders are in line.
    void startRuns(std::unique_lock<std::mutex> &lock)
    {
        while (m_running < FolderReads::ReadsAtOnce) {
            std::shared_ptr<AheadFolder> folder = next(lock);
            if (!folder)
                return;
            ++m_running;
            auto run = [self = shared_from_this(), folder]() mutable { self->readFrom(std::move(folder)); };
            platform::startBlockingRun(m_shared.calls, folder->request.path, std::move(run));
        }
    }

    // On a worker: reads folders one after another, beginning with `folder`, until none is left
    // in line in bounds.
    void readFrom(std::shared_ptr<AheadFolder> folder)
    {
        for (;;) {
            FolderRead read;
            try {
                read = readFolder(folder->request, m_shared, folder->forWalk);
            } catch (const std::bad_alloc &) {
                read.error = ENOMEM; // told of as a folder not read; the walk goes on
            }
            std::unique_lock lock(m_mutex);
            finish(*folder, std::move(read), lock);
            folder = next(lock);
            if (!folder) {
                --m_running;
                return;
            }
            lock.unlock();
            m_shared.calls->entering(folder->request.path);
        }
    }

    // Keeps a folder's read for the walk and puts its subfolders in line.
    void finish(AheadFolder &folder, FolderRead read, std::unique_lock<std::mutex> &lock)
    {
        folder.request.parent.reset();
        const auto current = m_folders.constFind(folder.request.path);
        if (m_closed || current == m_folders.cend() || current->get() != &folder)
            return; // given up, or to be read again for another pattern
        // The subfolders of the walk's starting folder are read in turn, as the walk enters them.
        if (read.fd && folder.request.pattern) {
            for (std::size_t i = 0; i < read.subdirs.size(); ++i) {
                const QByteArray &name = read.subdirs[i];
                const QByteArray path = folder.request.path + name + '/';
                if (!m_folders.contains(path))
                    putInLine({read.fd, name, path, folder.request.subdirPattern, true,
                               FolderRequest::childOrder(folder.request.order, i), folder.request.subdirPattern},
                              lock);
            }
        }
        const bool waitedFor = m_waitedFor.lock().get() == &folder;
        if (!waitedFor)
            folder.fd = std::exchange(read.fd, nullptr);
        folder.read = std::move(read);
        folder.done = true;
        if (waitedFor) {
            m_doneChanged.notify_all();
            if (m_waiter)
                m_waiter->wakeUp();
        }
    }

    // Waits for `folder` running this thread's events, testing `stop` after each wake-up.
    bool waitRunningEvents(const AheadFolder &folder, const std::function<bool()> &stop)
    {
        QAbstractEventDispatcher *const dispatcher = QAbstractEventDispatcher::instance();
        const auto done = [&] {
            std::lock_guard lock(m_mutex);
            m_waiter = dispatcher;
            return folder.done;
        };
        const auto forget = qScopeGuard([&] {
            std::lock_guard lock(m_mutex);
            m_waiter = nullptr;
        });
        while (!done()) {
            if (stop())
                return false;
            // A wake-up that came before the sleep ends it at once: none is lost.
            if (dispatcher) {
                dispatcher->processEvents(QEventLoop::WaitForMoreEvents);
            } else {
                std::unique_lock lock(m_mutex);
                m_doneChanged.wait_for(lock, std::chrono::milliseconds(50), [&] { return folder.done; });
            }
        }
        return true;
    }

    FolderReads::Shared m_shared;
    std::mutex m_mutex;
    std::condition_variable m_doneChanged;
    QAbstractEventDispatcher *m_waiter = nullptr;
    std::weak_ptr<AheadFolder> m_waitedFor;
    QHash<QByteArray, std::shared_ptr<AheadFolder>> m_folders;   // by path: in line, being read, read
    std::map<QByteArray, std::shared_ptr<AheadFolder>> m_inLine; // by their order in the walk
    std::size_t m_ahead = 0;   // being read or read, not taken yet
    std::size_t m_running = 0; // runs on workers
    bool m_closed = false;
};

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

QByteArray FolderRequest::childOrder(const QByteArray &order, std::size_t index)
{
    QByteArray child = order;
    for (int shift = 24; shift >= 0; shift -= 8)
        child += char((index >> shift) & 0xff);
    return child;
}

FolderReads::FolderReads(SearchWalkSink &sink)
    : m_sink(sink), m_ahead(std::make_shared<ReadAhead>(sink.criteria(), sink.blockingCalls()))
{
}

FolderReads::~FolderReads()
{
    m_ahead->close();
    // The reads were allocated on the workers and freed here: the memory goes back to the
    // workers' heaps, where it would stay as the process's for as long as it runs.
    ::malloc_trim(0);
}

KeptDescriptors &FolderReads::kept()
{
    return m_ahead->shared().kept;
}

const platform::Executor &FolderReads::calls()
{
    return m_ahead->shared().calls;
}

bool FolderReads::isAhead(const FolderRequest &request)
{
    return m_ahead->has(request);
}

std::optional<FolderRead> FolderReads::read(const FolderRequest &request)
{
    return m_ahead->take(request, [this] { return m_sink.shouldStop(); });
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
