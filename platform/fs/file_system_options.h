#pragma once

// How the file calls treat the file system beneath them. The defaults use what the kernel offers
// at full speed; a test names other options to see the calls behave as on a slower or older
// system. The options go with each call that needs them, never through a shared switch.

#include <sys/types.h>

namespace platform {

struct FileSystemOptions {
    // Copies go no faster than this many bytes a second, as to a slow target; 0 sets no limit.
    off_t copyThroughput = 0;
    // Folders are opened one component at a time, as on a kernel without openat2.
    bool withoutOpenat2 = false;
};

} // namespace platform
