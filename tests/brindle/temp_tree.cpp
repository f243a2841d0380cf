/*
 * Makes and removes a real folder tree for a test by calling POSIX functions on byte paths, so no
 * name below the root passes through a text encoding on its way to the disk. The helpers prefix
 * the root to what they create, and failures become fatal gtest assertions, which leave the helper
 * but not the test that called it.
 */
#include "temp_tree.h"

#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

// m_dir is declared before m_root, so the folder exists when its path is taken here.
TempTree::TempTree() : m_root(QFile::encodeName(m_dir.path()) + '/')
{
    EXPECT_TRUE(m_dir.isValid());
}

TempTree::~TempTree()
{
    // Removes what it can and goes on past what it cannot (QTemporaryDir reports leftovers).
    ::nftw(m_root.constData(),
           [](const char *path, const struct stat *, int, struct FTW *) {
               ::remove(path);
               // Zero keeps the walk going; FTW_DEPTH empties a folder before removing it, and
               // FTW_PHYS removes links, not their targets.
               return 0;
           },
           64, FTW_DEPTH | FTW_PHYS);
}

void TempTree::mkdir(const QByteArray &relative) const
{
    ASSERT_EQ(::mkdir(path(relative).constData(), 0755), 0) << relative.constData();
}

void TempTree::mkpath(const QByteArray &relative) const
{
    // Built byte by byte, so that names that are not UTF-8 are made exactly.
    QByteArray made = m_root.chopped(1);
    for (const QByteArray &part : relative.split('/')) {
        made += '/' + part;
        ::mkdir(made.constData(), 0755);
    }
    // mkdir also fails for a folder that exists already, so its result is ignored and this final
    // check decides.
    struct stat st;
    ASSERT_TRUE(::stat(made.constData(), &st) == 0 && S_ISDIR(st.st_mode)) << relative.constData();
}

void TempTree::createFile(const QByteArray &relative, const QByteArray &data,
                          std::optional<qint64> mtimeSecs) const
{
    const int fd = ::open(path(relative).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << relative.constData();
    ASSERT_EQ(::write(fd, data.constData(), size_t(data.size())), data.size());
    if (mtimeSecs) {
        const struct timespec times[2] = {{time_t(*mtimeSecs), 0}, {time_t(*mtimeSecs), 0}};
        ASSERT_EQ(::futimens(fd, times), 0);
    }
    ::close(fd);
}

void TempTree::symlink(const QByteArray &target, const QByteArray &relative) const
{
    ASSERT_EQ(::symlink(target.constData(), path(relative).constData()), 0) << relative.constData();
}

void TempTree::fifo(const QByteArray &relative) const
{
    ASSERT_EQ(::mkfifo(path(relative).constData(), 0644), 0) << relative.constData();
}
