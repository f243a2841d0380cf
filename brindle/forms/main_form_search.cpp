// The search: walking the listed directories and filling the result list.
#include "brindle/forms/main_form.h"

#include "brindle/logic/content_stage.h"
#include "brindle/logic/result_model.h"
#include "brindle/logic/search_walk.h"
#include "brindle/operations/long_operation.h"
#include "platform/error.h"
#include "platform/fs/paths.h"
#include "platform/time/date_time.h"
#include "platform/widgets/guard.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/report_view.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTimer>

// One running search: answers the walk from the live controls. The status bar follows at display
// rate and the page scroll follows the list's own batches, rather than per row, which would cost
// a repaint each.
struct brindle::SearchRun : brindle::SearchWalkSink {
    SearchRun(TMainForm &owner, brindle::LongOperation &run, std::shared_ptr<const brindle::CriteriaMatch> criteria)
        : form(owner), operation(run), match(std::move(criteria))
    {
        display.setInterval(brindle::ResultModel::FlushIntervalMs);
        QObject::connect(&display, &QTimer::timeout, &display,
                         platform::guarded(&form, [this] { showStatus(); }));
        display.start();
        QObject::connect(form.ListView1Items, &QAbstractItemModel::rowsInserted, &display,
                         platform::guarded(&form, [this] { showEnd(); }));
    }

    // Files that pass every other test are searched inside, off this thread, and come back here
    // in the walk's order.
    void searchInside(std::shared_ptr<const brindle::ContentMatcher> matcher)
    {
        brindle::ContentStage::Receiver receiver;
        receiver.shouldStop = [this] { return operation.shouldStop(); };
        receiver.matched = [this](brindle::ContentStage::File &&file, brindle::ContentResult &&result) {
            const brindle::RowMatch line{std::move(result.line), result.lineNumber};
            form.AddFoundFile(file.directory, file.entry, file.dates, &line);
            return pageTest();
        };
        content.emplace(form.Operations.calls, std::move(matcher), std::move(receiver));
    }
    // Waits for the files still being searched inside and adds those that matched.
    bool finishContent() { return !content || content->finish(); }

    bool shouldStop() override { return operation.shouldStop(); }
    QByteArray pattern() override { return form.FileSpecComboBox->text().toUtf8(); }
    std::shared_ptr<const brindle::CriteriaMatch> criteria() override { return match; }
    platform::Executor blockingCalls() override { return form.Operations.calls; }
    void enteringDirectory(const QByteArray &path) override
    {
        activity = QStringLiteral(" Searching: ") + platform::displayPath(path);
        activityChanged = true;
    }
    bool fileFound(const QByteArray &directory, const platform::DirEntry &entry, const brindle::FileDates &dates) override
    {
        if (!brindle::passesDateFilter(dates, form.FilterColumnComboBox->currentIndex(),
                                       form.FilterTypeComboBox->currentIndex(), form.FilterDate)
            || (match && !match->fileMatches(entry.size, dates)))
            return true;
        if (content)
            return content->add({directory, entry, dates});
        form.AddFoundFile(directory, entry, dates);
        return pageTest();
    }

    // At each full page the list shows its last rows, and with "Page pause" the user is asked
    // whether to go on. No whole row fits in the list when PageRows is 0: there are no pages.
    // The first row goes into the list at once, not with the next batch.
    bool pageTest()
    {
        if (form.FileCount == 1)
            form.ListView1Items->flush();
        if (form.PageRows <= 0 || form.FileCount % form.PageRows != 0)
            return true;
        scrollToEnd = true;
        if (!form.PagePauseCheckBox->isChecked())
            return true;
        showNow();
        if (form.boxes().messageBox(platform::MessageKind::Confirmation, QStringLiteral("Continue searching?"),
                                    platform::MessageButton::Ok | platform::MessageButton::Cancel)
            == platform::MessageButton::Ok)
            return true;
        form.Operations.OperationState = brindle::OperationCancelled;
        return false;
    }

    void showStatus()
    {
        if (activityChanged)
            form.setStatusText(brindle::StatusPanel::Activity, activity);
        if (countChanged)
            form.showFileCount();
        activityChanged = countChanged = false;
    }

    // After a page boundary, the list shows its last rows once they are in it.
    void showEnd()
    {
        if (scrollToEnd)
            form.ListView1->scrollToBottom();
        scrollToEnd = false;
    }

    // Brings the list, the status bar and the scroll position up to date now.
    void showNow()
    {
        form.ListView1Items->flush();
        showStatus();
        showEnd();
    }

    TMainForm &form;
    brindle::LongOperation &operation;
    const std::shared_ptr<const brindle::CriteriaMatch> match; // none for the plain search
    QTimer display;
    QString activity;
    bool activityChanged = false;
    bool countChanged = false;
    bool scrollToEnd = false;
    quint32 rootLength = 0; // of the listed folder being walked, in the paths it finds
    std::optional<brindle::ContentStage> content; // in a search for text
};

void TMainForm::connectSearch()
{
    platform::connectGuarded(SearchButton, &QPushButton::clicked, this, &TMainForm::SearchButtonClick);
}

int TMainForm::wholeRowsShown() const
{
    // The height every row of the list has (uniform rows), measured as the view's delegate
    // measures a row of text, so it holds for an empty list too.
    QStyleOptionViewItem option;
    option.initFrom(ListView1);
    option.font = ListView1->font();
    option.fontMetrics = QFontMetrics(option.font);
    option.text = QStringLiteral("Xg");
    option.features = QStyleOptionViewItem::HasDisplay;
    option.widget = ListView1;
    const int rowHeight = ListView1->style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), ListView1).height();
    return rowHeight > 0 ? ListView1->viewport()->height() / rowHeight : 0;
}

void TMainForm::SearchButtonClick()
{
    // A second search inside the first would walk over its rows and its cancel state; delete,
    // copy and move likewise, and any command waiting on the file system would wait for it. The
    // window stays usable, but this command waits its turn.
    if (Operations.busy())
        return;
    if (ListBox1->count() == 0) {
        boxes().messageBox(platform::MessageKind::Information, QStringLiteral("No directories to search"),
                           platform::MessageButton::Ok);
        return;
    }
    if (FileSpecComboBox->text().isEmpty())
        FileSpecComboBox->setText(QStringLiteral("*.*"));
    rememberSearch();
    // The criteria were checked as they were set; an expression is compiled once a search.
    std::shared_ptr<const brindle::ContentMatcher> matcher;
    if (MoreCriteria.content.isActive()) {
        brindle::ContentMatcher::Compiled compiled = brindle::ContentMatcher::compile(MoreCriteria.content);
        if (!compiled.matcher)
            throw platform::Error(compiled.error);
        matcher = std::move(compiled.matcher);
    }
    ListView1->setColumnHidden(int(brindle::ResultColumn::Match), !matcher);
    PageControl1->setCurrentIndex(brindle::FilesFoundPage); // the page change runs PageControl1Change
    ListView1Items->clear();
    clearResultFilter();
    ++m_searchSerial;
    // The rows come in the walk's order: no column's arrow holds for them.
    ListView1->header()->setSortIndicatorShown(false);
    PageRows = wholeRowsShown();
    CopyList.clear();
    m_popupPointFresh = false;
    UpdateButtons();
    FileCount = 0;
    qint64 notRead = 0; // files searched for text that could not be read
    {
        const auto operation = brindle::LongOperation::begin(
            this, Operations, QStringLiteral("Searching for ") + FileSpecComboBox->text());
        // The criteria hold as they were when the search began; none when no extra one is set,
        // so the plain search runs exactly as it always has.
        std::shared_ptr<const brindle::CriteriaMatch> match;
        if (MoreCriteria.isActive())
            match = std::make_shared<brindle::CriteriaMatch>(
                MoreCriteria, int(platform::fromQDate(m_services.clock().date()).value_or(0)));
        brindle::SearchRun run(*this, *operation, std::move(match));
        if (matcher)
            run.searchInside(matcher);
        Operations.search = &run;
        const auto forget = qScopeGuard([this] { Operations.search = nullptr; });
        const int count = ListBox1->count();
        for (int i = 0; i < count; ++i) {
            // The list may have lost entries while events ran inside the walk.
            if (operation->stopRequested() || i >= ListBox1->count())
                break;
            const QListWidgetItem *entry = ListBox1->item(i);
            run.activity = QStringLiteral(" Searching: ") + entry->text();
            run.activityChanged = true;
            QByteArray path = entry->data(brindle::BytesRole).toByteArray();
            AddSlash(path);
            run.rootLength = quint32(path.size());
            FindFiles(path);
            if (operation->stopRequested())
                break;
            if (IncludeSubCheckBox->isChecked())
                FindDirs(path);
            if (!run.finishContent())
                break;
        }
        run.showNow();
        if (run.content)
            notRead = run.content->notReadCount();
    } // the cancel dialog goes here, however the walk ended

    // With the main window closed there is nobody left to tell.
    if (Operations.terminating)
        return;
    // Files that could not be searched are never passed over in silence.
    setStatusText(brindle::StatusPanel::Activity,
                  notRead == 0   ? QString()
                  : notRead == 1 ? QStringLiteral(" 1 file could not be read")
                                 : QStringLiteral(" %1 files could not be read").arg(notRead));
    ListView1->setFocus();
    UpdateButtons();
    if (ListView1Items->rowCount() == 0)
        boxes().messageBox(platform::MessageKind::Information,
                           QStringLiteral("Could not find ") + FileSpecComboBox->text(), platform::MessageButton::Ok);
}

void TMainForm::FindFiles(const QByteArray &Path)
{
    if (Operations.search)
        brindle::findFiles(Path, *Operations.search);
}

void TMainForm::FindDirs(const QByteArray &Path)
{
    if (Operations.search)
        brindle::findDirs(Path, *Operations.search);
}

void TMainForm::AddFoundFile(const QByteArray &Path, const platform::DirEntry &Entry,
                             const brindle::FileDates &Dates, const brindle::RowMatch *Match)
{
    platform::FileIdentity identity = Entry.identity;
    // The listed folder's own links are the user's: actions follow them again, and none below.
    if (Operations.search)
        identity.rootLength = Operations.search->rootLength;
    const quint64 id = ListView1Items->append(Path, Entry.name, Dates, identity, Entry.size);
    if (Match)
        ListView1Items->setMatch(id, *Match);
    ++FileCount;
    if (Operations.search)
        Operations.search->countChanged = true;
    else
        showFileCount();
}
