/*
 * Gives tests of the result list their file checks, delayed actions and a window with rows. The
 * constructor makes every poll pump events, so an action queued with atPump() can run in the
 * middle of a long operation. The members that touch the list go through form(), which shows the
 * window and activates it once.
 */
#include "result_list_fixture.h"

#include "brindle/forms/cancel_dlg.h"
#include "brindle/logic/result_model.h"
#include "platform/widgets/report_view.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

bool exists(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

QByteArray contentOf(const QByteArray &path)
{
    QByteArray data;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "<missing>";
    char buffer[256];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        data.append(buffer, n);
    ::close(fd);
    return data;
}

void atPump(std::function<void()> action, int later)
{
    // Each round posts the next zero timer from inside its own, so with later = 2 the action runs
    // in the third timer call.
    QTimer::singleShot(0, qApp, [action = std::move(action), later] {
        if (later == 0)
            action();
        else
            atPump(action, later - 1);
    });
}

TCancelDlg *cancelDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<TCancelDlg *>(widget))
            return dialog;
    }
    return nullptr;
}

ResultListFixture::ResultListFixture()
{
    services().pumpPolicy = brindle::PumpPolicy::EveryPoll;
}

TMainForm &ResultListFixture::form()
{
    TMainForm &f = showFilesFound();
    // exchange() sets the flag and returns its old value, so only the first call activates the
    // window and waits for it.
    if (!std::exchange(m_activated, true)) {
        f.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&f));
    }
    return f;
}

void ResultListFixture::addRows(const QList<QByteArray> &names)
{
    TMainForm &f = form();
    mkdir("dir");
    for (const QByteArray &name : names) {
        writeFile("dir/" + name, name);
        f.ListView1Items->append(path(name), {1.0, 2.0, 3.0});
    }
    // Appended rows are buffered; without the flush the row numbers given to select() would not
    // exist yet.
    f.ListView1Items->flush();
}

void ResultListFixture::select(std::initializer_list<int> rows)
{
    TMainForm &f = form();
    for (const int row : rows)
        f.ListView1->selectionModel()->select(f.ListView1Items->index(row, 0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

QLineEdit *ResultListFixture::editor()
{
    TMainForm &f = form();
    return qobject_cast<QLineEdit *>(f.ListView1->indexWidget(f.ListView1->currentIndex()));
}
