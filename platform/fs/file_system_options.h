#pragma once

// How the file calls treat the file system beneath them. The defaults use what the kernel offers
// at full speed; a test names other options to see the calls behave as on a slower or older
// system. The options go with each call that needs them, never through a shared switch.

#include <sys/types.h>

namespace platform {

// Calls the file system refuses, as some FUSE and network file systems do; the file calls then
// take the ways round them that such a file system leaves.
struct FileSystemRefusals {
    bool unnamedFiles = false;    // O_TMPFILE
    bool noReplaceRename = false; // RENAME_NOREPLACE
    bool hardLinks = false;       // link
    bool descriptorLinks = false; // linkat(AT_EMPTY_PATH), refused by kernels before 6.10
    bool removals = false;        // unlink and rename out of a folder, as an append-only folder
};

struct FileSystemOptions {
    // Copies go no faster than this many bytes a second, as to a slow target; 0 sets no limit.
    off_t copyThroughput = 0;
    // Folders are opened one component at a time, as on a kernel without openat2.
    bool withoutOpenat2 = false;
    // The calls refused, as on such a file system.
    FileSystemRefusals refusals;
};

} // namespace platform
