// A read-only passthrough file system that answers every call after a fixed delay, as a share
// over a network does, with no kernel caching of names or attributes: each lookup, attribute
// read and folder read reaches it. For benchmarks of walks over slow shares.
//
//     slow_fs SOURCE MOUNTPOINT [DELAY_US [FUSE_OPTIONS...]]   (delay default 1000 µs)
// Unmount with fusermount3 -u MOUNTPOINT.
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static const char *source;
static long delayUs = 1000;

static void delay(void)
{
    struct timespec wait = {delayUs / 1000000, (delayUs % 1000000) * 1000};
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

static int sourcePath(const char *path, char out[PATH_MAX])
{
    return snprintf(out, PATH_MAX, "%s%s", source, path) < PATH_MAX ? 0 : -ENAMETOOLONG;
}

static void *slowInit(struct fuse_conn_info *conn, struct fuse_config *cfg)
{
    (void)conn;
    cfg->entry_timeout = 0;
    cfg->attr_timeout = 0;
    cfg->negative_timeout = 0;
    cfg->use_ino = 1;
    return NULL;
}

static int slowGetattr(const char *path, struct stat *st, struct fuse_file_info *fi)
{
    (void)fi;
    char full[PATH_MAX];
    delay();
    const int bad = sourcePath(path, full);
    if (bad)
        return bad;
    return lstat(full, st) == 0 ? 0 : -errno;
}

static int slowOpendir(const char *path, struct fuse_file_info *fi)
{
    char full[PATH_MAX];
    delay();
    const int bad = sourcePath(path, full);
    if (bad)
        return bad;
    DIR *dir = opendir(full);
    if (!dir)
        return -errno;
    fi->fh = (uintptr_t)dir;
    return 0;
}

// The whole folder in one answer; the library hands it to the kernel's reads in pieces.
static int slowReaddir(const char *path, void *buf, fuse_fill_dir_t fill, off_t offset,
                       struct fuse_file_info *fi, enum fuse_readdir_flags flags)
{
    (void)path;
    (void)offset;
    (void)flags;
    delay();
    DIR *dir = (DIR *)(uintptr_t)fi->fh;
    rewinddir(dir);
    for (struct dirent *entry; (entry = readdir(dir)) != NULL;) {
        struct stat st = {0};
        st.st_ino = entry->d_ino;
        st.st_mode = (mode_t)DTTOIF(entry->d_type);
        if (fill(buf, entry->d_name, &st, 0, 0))
            break;
    }
    return 0;
}

static int slowReleasedir(const char *path, struct fuse_file_info *fi)
{
    (void)path;
    closedir((DIR *)(uintptr_t)fi->fh);
    return 0;
}

static int slowOpen(const char *path, struct fuse_file_info *fi)
{
    char full[PATH_MAX];
    delay();
    if ((fi->flags & O_ACCMODE) != O_RDONLY)
        return -EROFS;
    const int bad = sourcePath(path, full);
    if (bad)
        return bad;
    const int fd = open(full, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    fi->fh = (uint64_t)fd;
    return 0;
}

static int slowRead(const char *path, char *buf, size_t size, off_t offset, struct fuse_file_info *fi)
{
    (void)path;
    delay();
    const ssize_t n = pread((int)fi->fh, buf, size, offset);
    return n < 0 ? -errno : (int)n;
}

static int slowRelease(const char *path, struct fuse_file_info *fi)
{
    (void)path;
    close((int)fi->fh);
    return 0;
}

static const struct fuse_operations operations = {
    .getattr = slowGetattr,
    .open = slowOpen,
    .read = slowRead,
    .release = slowRelease,
    .opendir = slowOpendir,
    .readdir = slowReaddir,
    .releasedir = slowReleasedir,
    .init = slowInit,
};

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s SOURCE MOUNTPOINT [DELAY_US [FUSE_OPTIONS...]]\n", argv[0]);
        return 2;
    }
    source = realpath(argv[1], NULL);
    if (!source) {
        perror(argv[1]);
        return 1;
    }
    if (argc > 3)
        delayUs = atol(argv[3]);
    // The library's own arguments: the mount point, then any options given after the delay.
    char *args[64] = {argv[0], argv[2], "-o", "ro,default_permissions"};
    int count = 4;
    for (int i = 4; i < argc && count < 63; ++i)
        args[count++] = argv[i];
    return fuse_main(count, args, &operations, NULL);
}
