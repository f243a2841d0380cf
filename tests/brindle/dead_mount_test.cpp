// The real window beside a network mount whose server never answers: a FUSE file system mounted
// by hand on /dev/fuse whose requests nobody ever reads, in a mount namespace of the test's own.
// Needs root and /dev/fuse; skipped elsewhere.
#include "brindle/forms/cancel_dlg.h"
#include "brindle/logic/result_model.h"
#include "brindle/operations/long_operation.h"
#include "brindle/forms/main_form.h"
#include "brindle/widgets/tree_images.h"
#include "platform/widgets/message_box.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace {

// Makes this process's mounts its own (nothing it mounts is seen outside, and all of it goes
// with the process), then mounts at `mountPoint` a FUSE file system that looks like a network
// share and never answers. Gives the device's descriptor, or -1. Closing the descriptor ends
// the connection: every call waiting on it then fails.
int mountDeadShare(const char *mountPoint)
{
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return -1;
    const int fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char options[128];
    std::snprintf(options, sizeof options, "fd=%d,rootmode=40000,user_id=0,group_id=0", fd);
    if (::mount("server:/export", mountPoint, "fuse.sshfs", MS_NOSUID | MS_NODEV, options) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether a dead share can be mounted here, tried in a child process of its own.
bool canMountDeadShare(const char *mountPoint)
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(mountDeadShare(mountPoint) >= 0 ? 0 : 1);
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

QTreeWidgetItem *driveNode(const TMainForm &form, const QByteArray &mountPoint)
{
    for (int i = 0; i < form.TreeView1->topLevelItemCount(); ++i) {
        QTreeWidgetItem *node = form.TreeView1->topLevelItem(i);
        if (node->data(0, brindle::BytesRole).toByteArray() == mountPoint)
            return node;
    }
    return nullptr;
}

// In a process of its own: the window starts with the share among its drives, its expansion
// and a search of it give way, and the window closes.
void runBesideDeadShare(const QByteArray &mountPoint)
{
    ::alarm(60); // a call that waits on the share where it must not ends the process, not the run
    ASSERT_GE(mountDeadShare(mountPoint.constData()), 0);
    platform::MessageBoxScripts scripts;
    platform::ScriptedMessageBoxes boxes(scripts);
    brindle::Services services;
    services.messageBoxes = &scripts;
    {
        TMainForm form(services);
        form.show();
        QTreeWidgetItem *share = driveNode(form, mountPoint);
        ASSERT_NE(share, nullptr);
        EXPECT_EQ(share->icon(0).cacheKey(), form.ImageList1[brindle::NetworkDriveImage].cacheKey());

        share->setExpanded(true);
        EXPECT_EQ(share->childCount(), 0);
        EXPECT_EQ(share->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);

        auto *entry = new QListWidgetItem(QString::fromUtf8(mountPoint), form.ListBox1);
        entry->setData(brindle::BytesRole, mountPoint);
        QTimer::singleShot(300, &form, [] {
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *dialog = qobject_cast<TCancelDlg *>(widget))
                    dialog->Button1->click();
        });
        form.SearchButtonClick();
        EXPECT_EQ(form.Operations.OperationState, brindle::OperationCancelled);
        EXPECT_EQ(form.ListView1Items->rowCount(), 0);

        QTimer::singleShot(0, &form, [&] { form.close(); });
        QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
        QCoreApplication::exec();
        EXPECT_TRUE(form.Operations.terminating);
    }
}

} // namespace

TEST(DeadMount, TheWindowStartsSearchesAndClosesBesideAShareThatNeverAnswers)
{
    QTemporaryDir scratch;
    const QByteArray mountPoint = QFile::encodeName(scratch.path()) + "/share";
    ASSERT_EQ(::mkdir(mountPoint.constData(), 0755), 0);
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a FUSE file system needs root";
    if (!canMountDeadShare(mountPoint.constData()))
        GTEST_SKIP() << "no FUSE file system could be mounted here (no /dev/fuse, or / is no mount point)";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The program ends with calls still waiting on the share, which goes with the process.
    EXPECT_EXIT(
        {
            runBesideDeadShare(mountPoint);
            ::umount2(mountPoint.constData(), MNT_DETACH);
            scratch.remove();
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}
