#pragma once

// The data half of a file copy, shared by the copy and the move across file systems.

#include "platform/fs/file_system_options.h"

#include <functional>

#include <sys/stat.h>
#include <sys/types.h>

namespace platform {

// Called between slices of a copy's data; false stops the copy.
using SliceCallback = std::function<bool()>;

// The most bytes copied between two calls of the slice callback: big enough that the calls
// cost nothing beside the data. On a slow target the callback comes sooner, at least every
// 50 ms or so, whatever its speed.
constexpr off_t CopySliceBytes = off_t(8) << 20;

// Writes all `size` bytes of `data` to `out` at `offset`, going on after short writes and
// interruptions. Gives 0 or the error number.
int writeAllAt(int out, const char *data, ssize_t size, off_t offset);

// Copies the data of the regular file `in`, described by `st` when it was opened, into the new
// empty file `out` at the same offsets, leaving its holes as holes, and sets `out`'s length to
// where the source's data ended. `betweenSlices` (may be empty) runs after every CopySliceBytes,
// or sooner on a slow target; when it gives false the copy stops with ECANCELED. The copy keeps
// to `options`' throughput. Gives 0 or the error number.
int copyFileData(int in, const struct stat &st, int out, const SliceCallback &betweenSlices,
                 const FileSystemOptions &options = {});

} // namespace platform
