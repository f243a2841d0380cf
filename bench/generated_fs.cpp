// A read-only file system that serves the tree real_tree.h describes, of any number of files,
// without storing it: only its shape (a few bytes a folder and one a file) is held in memory,
// and names, sizes and times are made on each call. For benchmarks of lists far larger than a
// disk's inodes allow. Each file's size and times come from its number: sizes up to 4 MiB, times
// spread over 2004 to 2024.
//
//     generated_fs MOUNTPOINT FILES [--entry-timeout SECONDS] [FUSE_OPTIONS...]
//
// The kernel keeps the attributes it looks up; with the entry timeout at 0 (the default) it
// forgets each name and inode as soon as no one uses it, so that a walk over ten million files
// does not leave ten million inodes (about a kilobyte each) in the kernel's memory; a timeout
// above 0 keeps them, for repeated walks. Unmount with fusermount3 -u MOUNTPOINT.
#define FUSE_USE_VERSION FUSE_MAKE_VERSION(3, 12)
#include <fuse_lowlevel.h>

#include "real_tree.h"

#include <QByteArray>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct Folder {
    quint32 parent;
    quint32 firstFile;
    quint32 fileCount;
    quint32 firstChild; // in Tree::children
    quint32 childCount;
};

// The shape: folder 0 is the root, folder n is "folder<n>".
struct Tree {
    std::vector<Folder> folders;
    std::vector<quint32> children;     // of each folder in turn
    std::vector<quint32> folderOfFile; // by the file's number
    std::vector<quint8> nameOfFile;    // stem * 16 + extension
    double entryTimeout = 0;
};

Tree tree;

Tree makeTree(int files)
{
    Tree made;
    made.folders.push_back({0, 0, 0, 0, 0});
    made.folderOfFile.reserve(std::size_t(files));
    made.nameOfFile.reserve(std::size_t(files));
    std::vector<quint32> branch{0}; // the folders begun last at each depth
    bench::walkRealTree(files, bench::RealTreeSeed, {
        .folder = [&](int depth) {
            branch.resize(std::size_t(depth));
            made.folders.push_back({branch.back(), 0, 0, 0, 0});
            branch.push_back(quint32(made.folders.size() - 1));
        },
        .file = [&](const bench::RealTreeFile &file) {
            Folder &folder = made.folders[branch.back()];
            if (folder.fileCount++ == 0)
                folder.firstFile = quint32(file.serial);
            made.folderOfFile.push_back(branch.back());
            made.nameOfFile.push_back(quint8(file.stem * 16 + file.extension));
        },
    });
    // Each folder's subfolders, in the order made.
    for (quint32 index = 1; index < made.folders.size(); ++index)
        ++made.folders[made.folders[index].parent].childCount;
    quint32 next = 0;
    for (Folder &folder : made.folders) {
        folder.firstChild = next;
        next += folder.childCount;
        folder.childCount = 0;
    }
    made.children.resize(next);
    for (quint32 index = 1; index < made.folders.size(); ++index) {
        Folder &parent = made.folders[made.folders[index].parent];
        made.children[parent.firstChild + parent.childCount++] = index;
    }
    return made;
}

// Inodes: FUSE_ROOT_ID (1) and up for the folders, then the files.
fuse_ino_t folderInode(quint32 folder)
{
    return FUSE_ROOT_ID + folder;
}

fuse_ino_t fileInode(quint32 serial)
{
    return FUSE_ROOT_ID + tree.folders.size() + serial;
}

QByteArray fileName(quint32 serial)
{
    const quint8 parts = tree.nameOfFile[serial];
    return bench::RealTreeFile{int(serial), parts / 16, parts % 16}.name();
}

// A number's own scrambling, for sizes and times that look unordered.
quint64 mixed(quint64 value)
{
    value ^= value >> 33;
    value *= 0xff51afd7ed558ccdULL;
    value ^= value >> 33;
    return value;
}

bool attributesOf(fuse_ino_t inode, struct stat *st)
{
    *st = {};
    st->st_ino = inode;
    st->st_uid = ::getuid();
    st->st_gid = ::getgid();
    if (inode < FUSE_ROOT_ID || inode >= fileInode(quint32(tree.folderOfFile.size())))
        return false;
    if (inode < fileInode(0)) {
        st->st_mode = S_IFDIR | 0755;
        st->st_nlink = 2;
        st->st_mtim = st->st_ctim = st->st_atim = {1072915200, 0};
        return true;
    }
    const quint64 serial = inode - fileInode(0), noise = mixed(serial);
    st->st_mode = S_IFREG | 0644;
    st->st_nlink = 1;
    st->st_size = off_t(noise % (4u << 20));
    st->st_blocks = (st->st_size + 511) / 512;
    const time_t written = time_t(1072915200 + (noise >> 24) % (20 * 365 * 86400)); // from 2004
    st->st_mtim = {written, 0};
    st->st_ctim = {written, 0};
    st->st_atim = {written + time_t((noise >> 8) % (365 * 86400)), 0};
    return true;
}

void replyEntry(fuse_req_t request, fuse_ino_t inode)
{
    fuse_entry_param entry{};
    entry.ino = inode;
    entry.attr_timeout = 3600;
    entry.entry_timeout = tree.entryTimeout;
    attributesOf(inode, &entry.attr);
    fuse_reply_entry(request, &entry);
}

void lookup(fuse_req_t request, fuse_ino_t parent, const char *name)
{
    const quint64 folder = parent - FUSE_ROOT_ID;
    if (parent < FUSE_ROOT_ID || folder >= tree.folders.size()) {
        fuse_reply_err(request, ENOENT);
        return;
    }
    const QByteArray wanted(name);
    // "folder<n>", or a stem, the file's number and an extension (the number ends at the dot).
    if (wanted.startsWith("folder")) {
        bool number = false;
        const quint64 child = wanted.mid(6).toULongLong(&number);
        if (number && child > 0 && child < tree.folders.size() && tree.folders[child].parent == folder
            && "folder" + QByteArray::number(child) == wanted) {
            replyEntry(request, folderInode(quint32(child)));
            return;
        }
    }
    const qsizetype dot = wanted.lastIndexOf('.');
    qsizetype digits = dot;
    while (digits > 0 && wanted[digits - 1] >= '0' && wanted[digits - 1] <= '9')
        --digits;
    bool number = false;
    const quint64 serial = wanted.mid(digits, dot - digits).toULongLong(&number);
    if (dot > 0 && number && serial < tree.folderOfFile.size() && tree.folderOfFile[serial] == folder
        && fileName(quint32(serial)) == wanted) {
        replyEntry(request, fileInode(quint32(serial)));
        return;
    }
    fuse_reply_err(request, ENOENT);
}

void getattr(fuse_req_t request, fuse_ino_t inode, fuse_file_info *)
{
    struct stat st;
    if (!attributesOf(inode, &st)) {
        fuse_reply_err(request, ENOENT);
        return;
    }
    fuse_reply_attr(request, &st, 3600);
}

// Entries by offset: ".", "..", the subfolders, then the files.
void readdir(fuse_req_t request, fuse_ino_t inode, size_t size, off_t offset, fuse_file_info *)
{
    const quint64 index = inode - FUSE_ROOT_ID;
    if (inode < FUSE_ROOT_ID || index >= tree.folders.size()) {
        fuse_reply_err(request, ENOTDIR);
        return;
    }
    const Folder &folder = tree.folders[index];
    const quint64 count = 2 + quint64(folder.childCount) + folder.fileCount;
    std::vector<char> buffer(size);
    size_t used = 0;
    for (quint64 entry = quint64(offset); entry < count; ++entry) {
        QByteArray name;
        struct stat st {};
        if (entry < 2) {
            name = entry == 0 ? "." : "..";
            st.st_ino = entry == 0 ? inode : folderInode(folder.parent);
            st.st_mode = S_IFDIR;
        } else if (entry < 2 + folder.childCount) {
            const quint32 child = tree.children[folder.firstChild + quint32(entry - 2)];
            name = "folder" + QByteArray::number(child);
            st.st_ino = folderInode(child);
            st.st_mode = S_IFDIR;
        } else {
            const quint32 serial = folder.firstFile + quint32(entry - 2 - folder.childCount);
            name = fileName(serial);
            st.st_ino = fileInode(serial);
            st.st_mode = S_IFREG;
        }
        const size_t needed = fuse_add_direntry(request, buffer.data() + used, size - used, name.constData(), &st,
                                                off_t(entry + 1));
        if (needed > size - used)
            break;
        used += needed;
    }
    fuse_reply_buf(request, buffer.data(), used);
}

void open(fuse_req_t request, fuse_ino_t, fuse_file_info *info)
{
    if ((info->flags & O_ACCMODE) != O_RDONLY)
        fuse_reply_err(request, EROFS);
    else
        fuse_reply_open(request, info);
}

// Every file holds zeros.
void read(fuse_req_t request, fuse_ino_t inode, size_t size, off_t offset, fuse_file_info *)
{
    struct stat st;
    attributesOf(inode, &st);
    const size_t left = offset < st.st_size ? size_t(st.st_size - offset) : 0;
    std::vector<char> zeros(std::min(size, left));
    fuse_reply_buf(request, zeros.data(), zeros.size());
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s MOUNTPOINT FILES [--entry-timeout SECONDS] [FUSE_OPTIONS...]\n", argv[0]);
        return 2;
    }
    const int files = std::atoi(argv[2]);
    double entryTimeout = 0;
    std::vector<char *> args{argv[0], argv[1]};
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--entry-timeout") == 0 && i + 1 < argc)
            entryTimeout = std::atof(argv[++i]);
        else
            args.push_back(argv[i]);
    }
    static char readOnly[] = "-oro,default_permissions,fsname=generated_fs";
    args.push_back(readOnly);
    fuse_args fuseArgs = FUSE_ARGS_INIT(int(args.size()), args.data());
    fuse_cmdline_opts options{};
    if (fuse_parse_cmdline(&fuseArgs, &options) != 0 || !options.mountpoint)
        return 2;

    tree = makeTree(files);
    tree.entryTimeout = entryTimeout;

    fuse_lowlevel_ops operations{};
    operations.lookup = lookup;
    operations.getattr = getattr;
    operations.readdir = readdir;
    operations.open = open;
    operations.read = read;
    fuse_session *session = fuse_session_new(&fuseArgs, &operations, sizeof operations, nullptr);
    if (!session || fuse_set_signal_handlers(session) != 0 || fuse_session_mount(session, options.mountpoint) != 0)
        return 1;
    fuse_daemonize(options.foreground);
    fuse_loop_config *loop = fuse_loop_cfg_create();
    fuse_loop_cfg_set_max_threads(loop, 32);
    const int result = fuse_session_loop_mt(session, loop);
    fuse_loop_cfg_destroy(loop);
    fuse_session_unmount(session);
    fuse_remove_signal_handlers(session);
    fuse_session_destroy(session);
    free(options.mountpoint);
    fuse_opt_free_args(&fuseArgs);
    return result;
}
