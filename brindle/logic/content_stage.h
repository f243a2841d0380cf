#pragma once

// The last stage of a search for text: the files that passed every other criterion are searched
// inside on worker threads (platform/blocking_call.h), in batches on up to one worker a core at
// once, and handed back in the order they came, the matching ones with their line. The walk goes
// on meanwhile; it waits only when twice as many batches are under way as there are cores.
// Stopping cancels the searches under way between two of their slices, and abandons a read that
// does not return.

#include "brindle/logic/content_match.h"
#include "brindle/logic/file_dates.h"
#include "platform/blocking_call.h"
#include "platform/fs/dir_listing.h"

#include <QByteArray>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace brindle {

class ContentStage {
public:
    // A file the walk found, waiting for its content test.
    struct File {
        QByteArray directory; // ends in '/'
        platform::DirEntry entry;
        FileDates dates{};
    };

    // What the stage asks of its caller, on the caller's thread.
    struct Receiver {
        // The stop test while the stage waits for a worker (it may run events).
        std::function<bool()> shouldStop = [] { return false; };
        // A file whose content matched, in the order the files were added; false stops.
        std::function<bool(File &&file, ContentResult &&result)> matched;
        // A file that could not be read (`error` is the system's error number, or 0 when the
        // expression gave up on it).
        std::function<void(const File &file, int error)> notRead = [](const File &, int) {};
    };

    // Files searched one after another on a worker in one hand-over, at most, and the bytes
    // after which a batch is full. A hand-over wakes a worker, which costs the interface thread
    // about as much as the search of a small file costs the worker: a walk that finds small
    // files fast hands them over a few hundred at a time.
    static constexpr std::size_t MaxBatchFiles = 256;
    static constexpr qint64 MaxBatchBytes = 4 * 1024 * 1024;

    // `filesSized`: the files come with their sizes (the walk read their details). Without, a
    // batch counts each file as large as the files searched so far were on average.
    ContentStage(platform::Executor calls, std::shared_ptr<const ContentMatcher> matcher, Receiver receiver,
                 bool filesSized = true);
    // Cancels what is still under way; nothing more is handed back.
    ~ContentStage();
    ContentStage(const ContentStage &) = delete;
    ContentStage &operator=(const ContentStage &) = delete;

    // Queues a file and hands back those done at the head of the queue. False once the stop test
    // or the receiver stopped the search.
    bool add(File file);
    // Waits for every file queued and hands them back. False when stopped.
    bool finish();

    // The files that could not be read so far.
    qint64 notReadCount() const { return m_notRead; }

private:
    struct Batch {
        // Shared with the worker that searches them, which reads their paths.
        std::shared_ptr<std::vector<File>> files = std::make_shared<std::vector<File>>();
        qint64 bytes = 0;
        std::optional<platform::BlockingCall<std::vector<ContentResult>>> call;
    };
    // What `file` adds to the bytes of its batch.
    qint64 expectedBytes(const File &file) const;
    void start(Batch &batch);
    // Hands back the batches done at the head; with `wait`, waits for the head one first.
    bool handBack(bool wait);
    bool stop();

    const platform::Executor m_calls; // the batches' runs on the executor given
    const std::shared_ptr<const ContentMatcher> m_matcher;
    const Receiver m_receiver;
    const std::shared_ptr<std::atomic<bool>> m_cancelled = std::make_shared<std::atomic<bool>>(false);
    const std::size_t m_maxRunning;
    std::deque<Batch> m_queue; // started batches first, then at most one still filling
    std::size_t m_running = 0; // started batches not handed back
    const bool m_filesSized;
    qint64 m_filesSearched = 0; // handed back, and the bytes read from them
    qint64 m_bytesSearched = 0;
    qint64 m_notRead = 0;
    bool m_stopped = false;
};

} // namespace brindle
