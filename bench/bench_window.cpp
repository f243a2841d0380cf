/*
 * Drives the main form for benchmarks: sets up the environment and the form's search fields, then
 * measures how long the event loop is held up and how long a sort by header takes. Lateness needs
 * a running event loop between start and stop, as its ticks arrive through it.
 */
#include "bench_window.h"

#include "bench_stats.h"
#include "brindle/forms/main_form.h"
#include "platform/widgets/report_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QHeaderView>
#include <QListWidget>
#include <QTemporaryDir>

#include <algorithm>

namespace bench {

void prepareEnvironment(const QTemporaryDir &scratch)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", (scratch.path() + QStringLiteral("/config")).toLocal8Bit());
}

void showWindow(TMainForm &form)
{
    form.resize(900, 700);
    form.show();
    QCoreApplication::processEvents();
}

void prepareSearch(TMainForm &form, const QByteArray &root)
{
    form.ListBox1->clear();
    auto *entry = new QListWidgetItem(QFile::decodeName(root), form.ListBox1);
    // Keeps the exact bytes beside the decoded text, because decoding a name that is invalid in
    // the file name encoding can lose some.
    entry->setData(brindle::BytesRole, root);
    form.IncludeSubCheckBox->setChecked(true);
    form.PagePauseCheckBox->setChecked(false);
    form.FilterColumnComboBox->setCurrentIndex(2);
    form.FilterTypeComboBox->setCurrentIndex(0);
}

Lateness::Lateness()
{
    QObject::connect(&m_tick, &QTimer::timeout, [this] {
        m_worst = std::max(m_worst, m_since.nsecsElapsed() / 1e6);
        m_since.start();
    });
    m_tick.setTimerType(Qt::PreciseTimer);
}

void Lateness::start()
{
    m_worst = 0;
    m_since.start();
    m_tick.start(1);
}

double Lateness::stop()
{
    m_tick.stop();
    // Counts the wait still open: with a worst of 3 ms and the last tick 40 ms ago, the result is
    // 40.
    return std::max(m_worst, m_since.nsecsElapsed() / 1e6);
}

double clickHeader(TMainForm &form, int column)
{
    return seconds([&] {
        emit form.ListView1->header()->sectionClicked(column);
        // Sleeps until an event arrives instead of spinning, so the end of the sort must wake the
        // loop.
        while (form.sortPending())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
        form.ListView1->viewport()->repaint(); // painted now, whether or not it was already
    });
}

} // namespace bench
