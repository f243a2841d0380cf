#include "platform/fs/file_data.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <limits>
#include <thread>
#include <vector>

namespace platform {

namespace {

bool copyRangeUnsupported(int error)
{
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP
        || error == EBADF;
}

// Moves the bytes of one file to the same offsets of another, a piece at a time. The kernel's
// copy path first, which can share or offload the data; plain reads and writes once it is
// refused, or gives zero before the source's known size, as some file systems do for data they
// cannot copy that way (the read then tells whether the source really ended).
class DataPump {
public:
    DataPump(int in, int out, off_t knownSize) : m_in(in), m_out(out), m_knownSize(knownSize) {}

    // Copies up to `length` bytes at `offset`; gives the bytes copied, 0 at the source's end,
    // or -1 with the error in errno.
    ssize_t copyAt(off_t offset, size_t length)
    {
        while (m_kernelPath) {
            off_t inOffset = offset, outOffset = offset;
            const ssize_t copied = ::copy_file_range(m_in, &inOffset, m_out, &outOffset, length, 0);
            if (copied > 0)
                return copied;
            if (copied == 0 && offset >= m_knownSize && m_knownSize > 0)
                return 0;
            if (copied < 0 && errno == EINTR)
                continue;
            if (copied < 0 && !copyRangeUnsupported(errno))
                return -1;
            m_kernelPath = false;
        }
        if (m_buffer.empty())
            m_buffer.resize(1 << 19);
        for (;;) {
            const ssize_t got = ::pread(m_in, m_buffer.data(), std::min(length, m_buffer.size()), offset);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return got;
            if (const int error = writeAllAt(m_out, m_buffer.data(), got, offset)) {
                errno = error;
                return -1;
            }
            return got;
        }
    }

private:
    int m_in;
    int m_out;
    off_t m_knownSize;
    bool m_kernelPath = true;
    std::vector<char> m_buffer;
};

// How long one piece of a copy should take at most, and how often the slice callback is asked
// at least, so that a stop on a slow target takes effect within about a tenth of a second.
constexpr std::chrono::milliseconds PieceTime{20};
constexpr std::chrono::milliseconds AskAtLeastEvery{50};
constexpr off_t FirstPiece = off_t(256) << 10, SmallestPiece = off_t(4) << 10;

// Copies the ranges of the source that hold data, slice by slice, calling back between slices.
// The pieces copied in one system call follow the target's speed, so that none takes long.
class SlicedCopy {
public:
    SlicedCopy(int in, off_t size, int out, const SliceCallback &betweenSlices, off_t throughput)
        : m_pump(in, out, size), m_betweenSlices(betweenSlices), m_throughput(throughput)
    {
    }

    // Copies [from, to); `m_end` is where the source's data ended, `to` unless it ended sooner.
    // Gives 0 or the error number.
    int copyRange(off_t from, off_t to)
    {
        using Clock = std::chrono::steady_clock;
        for (off_t offset = from; offset < to;) {
            const off_t room = std::min({to - offset, CopySliceBytes - m_sinceCallback, m_piece});
            const Clock::time_point start = Clock::now();
            const ssize_t copied = m_pump.copyAt(offset, size_t(room));
            if (copied < 0)
                return errno;
            if (copied == 0) {
                m_ended = true;
                break;
            }
            if (m_throughput > 0)
                std::this_thread::sleep_for(std::chrono::microseconds(copied * 1'000'000 / m_throughput));
            const Clock::time_point now = Clock::now();
            // The next piece: what this one's speed copies in PieceTime, at most twice this one.
            const auto took = std::max<Clock::duration::rep>((now - start).count(), 1);
            const auto fits = off_t(double(copied) * double(Clock::duration(PieceTime).count()) / double(took));
            m_piece = std::clamp(std::min(fits, 2 * off_t(copied)), SmallestPiece, CopySliceBytes);
            offset += copied;
            m_end = offset;
            m_written = offset;
            m_sinceCallback += copied;
            if (m_sinceCallback >= CopySliceBytes || now - m_lastCallback >= AskAtLeastEvery) {
                m_sinceCallback = 0;
                m_lastCallback = now;
                if (m_betweenSlices && !m_betweenSlices())
                    return ECANCELED;
            }
        }
        return 0;
    }

    bool ended() const { return m_ended; }
    off_t end() const { return m_end; }
    // Where the last data written ended; short of end() when a hole ends the source.
    off_t written() const { return m_written; }
    // The source's data reach at least `offset` (a hole runs up to it).
    void reach(off_t offset) { m_end = std::max(m_end, offset); }

private:
    DataPump m_pump;
    const SliceCallback &m_betweenSlices;
    off_t m_throughput; // bytes a second at most; 0: no limit
    off_t m_sinceCallback = 0;
    off_t m_piece = FirstPiece;
    std::chrono::steady_clock::time_point m_lastCallback = std::chrono::steady_clock::now();
    off_t m_end = 0;
    off_t m_written = 0;
    bool m_ended = false;
};

} // namespace

int writeAllAt(int out, const char *data, ssize_t size, off_t offset)
{
    while (size > 0) {
        const ssize_t written = ::pwrite(out, data, size_t(size), offset);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += written;
        size -= written;
        offset += written;
    }
    return 0;
}

int copyFileData(int in, const struct stat &st, int out, const SliceCallback &betweenSlices,
                 const FileSystemOptions &options)
{
    const off_t size = st.st_size;
    SlicedCopy copy(in, size, out, betweenSlices, options.copyThroughput);
    // Only the ranges that hold data are copied, so a hole of the source stays a hole. A file
    // system that cannot tell holes answers SEEK_DATA with an error or with all of the file. A
    // file with a block on disk for each of its bytes has no hole to look for (as cp judges).
    const bool mayHaveHoles = off_t(st.st_blocks) * 512 < size;
    for (off_t offset = 0; offset < size && !copy.ended();) {
        off_t data = mayHaveHoles ? ::lseek(in, offset, SEEK_DATA) : offset;
        if (data < 0 && errno == ENXIO)
            break; // a hole runs to the end
        off_t hole = data < 0 || !mayHaveHoles ? size : ::lseek(in, data, SEEK_HOLE);
        if (data < 0)
            data = offset;
        if (hole < 0 || hole > size)
            hole = size;
        if (const int error = copy.copyRange(data, hole))
            return error;
        offset = hole;
        if (!copy.ended())
            copy.reach(hole);
    }
    // A source that grew since it was opened, or one whose size is not known ahead (some
    // pseudo files say 0), goes on to its end.
    if (!copy.ended()) {
        copy.reach(size);
        if (const int error = copy.copyRange(copy.end(), std::numeric_limits<off_t>::max()))
            return error;
    }
    // The length covers a hole at the end.
    if (copy.written() != copy.end() && ::ftruncate(out, copy.end()) != 0)
        return errno;
    return 0;
}

} // namespace platform
