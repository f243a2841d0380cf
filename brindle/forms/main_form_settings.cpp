// The main window's settings: geometry, result columns, tree width and search options, read
// from the per-user registry when the window shows and written when it closes.
#include "brindle/forms/main_form.h"

#include "brindle/logic/criteria_settings.h"
#include "brindle/logic/search_history_settings.h"
#include "brindle/logic/settings_store.h"
#include "platform/error.h"
#include "platform/widgets/report_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLayout>
#include <QScreen>
#include <QTabWidget>

using brindle::ResultColumn;
using brindle::SettingsReader;
using brindle::SettingsWriter;

namespace {

// The Size column's width until the user sets another.
constexpr int DefaultSizeWidth = 70;

// The width of a column of the result list, by the column.
int widthOf(const platform::ReportView *list, ResultColumn column)
{
    return list->columnWidth(int(column));
}

void setWidth(platform::ReportView *list, ResultColumn column, int width)
{
    list->setColumnWidth(int(column), width);
}

// Until a window is first mapped the window system has not reported its frame, so the geometry
// applied then places and sizes the inside. When the frame becomes known (at the latest by the
// first paint, which may come with no move or resize), this applies the stored outer geometry
// once, so that the window neither grows by a frame nor creeps by one from run to run.
class OuterGeometryKeeper : public QObject {
public:
    OuterGeometryKeeper(QWidget *window, QRect outer) : QObject(window), m_window(window), m_outer(outer)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::Move && event->type() != QEvent::Resize && event->type() != QEvent::Paint)
            return false;
        const QSize frame = m_window->frameGeometry().size() - m_window->size();
        if (frame.width() <= 0 && frame.height() <= 0)
            return false;
        if (!(m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
            m_window->resize(m_outer.size() - frame);
            m_window->move(m_outer.topLeft());
        }
        deleteLater();
        m_window->removeEventFilter(this);
        return false;
    }

private:
    QWidget *m_window;
    QRect m_outer;
};

} // namespace

void TMainForm::ReadIni()
{
    const QDate today = m_services.clock().date();
    // One read of the file, off this thread: a home folder that does not answer leaves every
    // default in place after the wait, and the box says why.
    const brindle::LoadedSettings stored = brindle::loadSettings(platform::userRegistryPath(), m_services.settingsWait,
                                                                  m_services.blockingCalls);
    SettingsReader ini(stored, m_services.dateLocale, today);
    const QSize frame = frameGeometry().size() - size();
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();

    resize(ini.readInteger(QStringLiteral("Width"), 640) - frame.width(), height());
    resize(width(), ini.readInteger(QStringLiteral("Height"), 450) - frame.height());
    const int outerHeight = frameGeometry().height();
    move(x(), ini.readInteger(QStringLiteral("Top"), brindle::centredPosition(screen.height(), outerHeight)));
    const int outerWidth = frameGeometry().width();
    move(ini.readInteger(QStringLiteral("Left"), brindle::centredPosition(screen.width(), outerWidth)), y());
    if (frame.isNull())
        new OuterGeometryKeeper(this, QRect(pos(), size()));

    setWidth(ListView1, ResultColumn::Creation, ini.readInteger(QStringLiteral("CreationWidth"), 85));
    setWidth(ListView1, ResultColumn::LastAccess, ini.readInteger(QStringLiteral("LastAccessWidth"), 85));
    setWidth(ListView1, ResultColumn::LastWrite, ini.readInteger(QStringLiteral("LastWriteWidth"), 85));
    // The result list's page has not been shown yet; lay it out at the size of the page that is,
    // so that the list has the width it will show with.
    if (QWidget *shown = PageControl1->currentWidget(); shown != FilesFoundTabSheet) {
        FilesFoundTabSheet->setGeometry(shown->geometry());
        FilesFoundTabSheet->layout()->setGeometry(FilesFoundTabSheet->rect());
    }
    setWidth(ListView1, ResultColumn::Name, ini.readInteger(QStringLiteral("NameWidth"), ListView1->width() - 261));
    // Bounded as a drag of the splitter is, so a stored width never hides the tree or the pages.
    TreeViewPanel->setFixedWidth(BoundTreeViewWidth(ini.readInteger(QStringLiteral("TreeViewWidth"), 161)));

    FilterTypeComboBox->setCurrentIndex(
        brindle::storedListIndex(ini.readInteger(QStringLiteral("FilterType"), 1), FilterTypeComboBox->count()));
    FilterColumnComboBox->setCurrentIndex(
        brindle::storedListIndex(ini.readInteger(QStringLiteral("FilterColumn"), 1), FilterColumnComboBox->count()));
    FilterDate = ini.readDate(QStringLiteral("FilterDate"), platform::fromQDate(today).value_or(0));
    IncludeSubCheckBox->setChecked(ini.readBoolean(QStringLiteral("IncludeSubs"), false));
    PagePauseCheckBox->setChecked(ini.readBoolean(QStringLiteral("PagePause"), false));

    SettingsReader resultsIni(stored, m_services.dateLocale, today, brindle::ResultsSection);
    setWidth(ListView1, ResultColumn::Size, resultsIni.readInteger(QStringLiteral("SizeWidth"), DefaultSizeWidth));

    SettingsReader criteriaIni(stored, m_services.dateLocale, today, brindle::CriteriaSection);
    setMoreCriteria(brindle::readCriteria(criteriaIni));
    SettingsReader historyIni(stored, m_services.dateLocale, today, brindle::PatternHistorySection);
    PatternHistory = brindle::readPatternHistory(historyIni);
    SettingsReader recentIni(stored, m_services.dateLocale, today, brindle::RecentSearchesSection);
    RecentSearches = brindle::readRecentSearches(recentIni);
    showSearchLists();

    // One box for every value that failed; a file that cannot be used says so once.
    QStringList failures;
    for (const std::optional<QString> &failure :
         {ini.failure(), criteriaIni.failure(), resultsIni.failure(), historyIni.failure(), recentIni.failure()}) {
        if (failure && !failures.contains(*failure))
            failures << *failure;
    }
    if (!failures.isEmpty())
        throw platform::Error(failures.join(QStringLiteral(".\n")));
}

void TMainForm::WriteIni()
{
    SettingsWriter ini(m_services.dateLocale);
    // While maximized the window's bounds are the screen's; the ones from the last normal close
    // stay stored.
    if (!isMaximized()) {
        const QRect bounds = frameGeometry();
        ini.writeInteger(QStringLiteral("Width"), bounds.width());
        ini.writeInteger(QStringLiteral("Height"), bounds.height());
        ini.writeInteger(QStringLiteral("Top"), bounds.top());
        ini.writeInteger(QStringLiteral("Left"), bounds.left());
        ini.writeInteger(QStringLiteral("NameWidth"), widthOf(ListView1, ResultColumn::Name));
        ini.writeInteger(QStringLiteral("CreationWidth"), widthOf(ListView1, ResultColumn::Creation));
        ini.writeInteger(QStringLiteral("LastAccessWidth"), widthOf(ListView1, ResultColumn::LastAccess));
        ini.writeInteger(QStringLiteral("LastWriteWidth"), widthOf(ListView1, ResultColumn::LastWrite));
    }
    ini.writeInteger(QStringLiteral("TreeViewWidth"), TreeViewPanel->width());
    ini.writeInteger(QStringLiteral("FilterType"), FilterTypeComboBox->currentIndex());
    ini.writeInteger(QStringLiteral("FilterColumn"), FilterColumnComboBox->currentIndex());
    ini.writeDate(QStringLiteral("FilterDate"), FilterDate);
    ini.writeBoolean(QStringLiteral("IncludeSubs"), IncludeSubCheckBox->isChecked());
    ini.writeBoolean(QStringLiteral("PagePause"), PagePauseCheckBox->isChecked());
    brindle::writeCriteria(ini, MoreCriteria);
    brindle::writePatternHistory(ini, PatternHistory);
    brindle::writeRecentSearches(ini, RecentSearches);
    // The default width makes no key of its own: a settings file that never saw another width
    // keeps exactly the keys it had.
    const int sizeWidth = widthOf(ListView1, ResultColumn::Size);
    ini.beginSection(brindle::ResultsSection, sizeWidth == DefaultSizeWidth);
    if (!isMaximized())
        ini.writeInteger(QStringLiteral("SizeWidth"), sizeWidth);
    ini.save(platform::userRegistryPath(), m_services.settingsWait, m_services.blockingCalls);
}
