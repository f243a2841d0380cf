// Searches worth keeping: saved search files, the recent searches, the Find field's pattern
// history, and Why Not Found.
#include "brindle/forms/main_form.h"

#include "brindle/forms/why_not_found_dlg.h"
#include "brindle/logic/why_not_found.h"
#include "brindle/operations/long_operation.h"
#include "platform/error.h"
#include "platform/widgets/guard.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSaveFile>
#include <QShortcut>
#include <QStringListModel>

#include <cmath>

namespace {

// Shared by both file dialogs; OpenSearch1Click adds an "All files" entry, so a search saved under
// another suffix can still be picked.
const QString SearchFilter = QStringLiteral("Saved searches (*.brindle-search)");

} // namespace

// showSearchLists comes last because it fills both the completer's model and the RecentSearches1
// menu, which must exist by then.
void TMainForm::createSavedSearchMenus()
{
    WhyNotFound1 = addFileEntry(QStringLiteral("&Why Not Found..."));
    N12 = File1->insertSeparator(N2);
    OpenSearch1 = addFileEntry(QStringLiteral("O&pen Search..."));
    SaveSearch1 = addFileEntry(QStringLiteral("Sa&ve Search..."));
    RecentSearches1 = new QMenu(QStringLiteral("Recent Searc&hes"), File1);
    File1->insertMenu(N2, RecentSearches1);

    m_patternCompleter = new QCompleter(new QStringListModel(this), FileSpecComboBox);
    m_patternCompleter->setCaseSensitivity(Qt::CaseInsensitive);
    // Matches anywhere in an entry: typing "txt" offers "*.txt", which a match from the start
    // would miss.
    m_patternCompleter->setFilterMode(Qt::MatchContains);
    m_patternCompleter->setCompletionMode(QCompleter::PopupCompletion);
    FileSpecComboBox->setCompleter(m_patternCompleter);
    showSearchLists();
}

void TMainForm::connectSavedSearch()
{
    using platform::connectGuarded;
    connectGuarded(WhyNotFound1, &QAction::triggered, this, &TMainForm::WhyNotFound1Click);
    connectGuarded(OpenSearch1, &QAction::triggered, this, &TMainForm::OpenSearch1Click);
    connectGuarded(SaveSearch1, &QAction::triggered, this, &TMainForm::SaveSearch1Click);
    // Alt+Down opens the whole history, as a drop-down list would.
    auto *showHistory = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Down), FileSpecComboBox);
    // Fires only while the Find field itself has the focus, so Alt+Down keeps its meaning in other
    // widgets.
    showHistory->setContext(Qt::WidgetShortcut);
    connectGuarded(showHistory, &QShortcut::activated, this, [this] {
        // An empty prefix matches every entry; without it the popup would stay narrowed to the
        // text typed last.
        m_patternCompleter->setCompletionPrefix(QString());
        m_patternCompleter->complete();
    });
}

// The counterpart of applySearch: a setting added to one must be added to the other, or it is lost
// between saving and opening.
brindle::SavedSearch TMainForm::currentSearch() const
{
    brindle::SavedSearch search;
    search.folders = directoryList();
    // An empty field is stored as "*.*", so applying the search later puts that text into the
    // field.
    search.patterns = FileSpecComboBox->text().isEmpty() ? QByteArray("*.*") : FileSpecComboBox->text().toUtf8();
    search.filterColumn = FilterColumnComboBox->currentIndex();
    search.filterComparison = FilterTypeComboBox->currentIndex();
    // Keeps whole days only: 45000.75 becomes 45000, and applySearch then sets FilterDate without
    // the fraction.
    search.filterDay = int(std::trunc(FilterDate));
    search.includeSubfolders = IncludeSubCheckBox->isChecked();
    search.pagePause = PagePauseCheckBox->isChecked();
    search.criteria = MoreCriteria;
    return search;
}

// Replaces the folder list instead of adding to it, hence the clear() first; addStartFolders drops
// duplicates and turns to the search page.
void TMainForm::applySearch(const brindle::SavedSearch &search)
{
    ListBox1->clear();
    addStartFolders(search.folders);
    FileSpecComboBox->setText(QString::fromUtf8(search.patterns));
    FilterColumnComboBox->setCurrentIndex(search.filterColumn);
    FilterTypeComboBox->setCurrentIndex(search.filterComparison);
    FilterDate = search.filterDay;
    UpdateDate();
    // Called directly because setCurrentIndex signals nothing when the index stays the same, and
    // the date button must match the comparison either way.
    FilterTypeComboBoxChange();
    IncludeSubCheckBox->setChecked(search.includeSubfolders);
    PagePauseCheckBox->setChecked(search.pagePause);
    setMoreCriteria(search.criteria);
}

void TMainForm::runSearch(const brindle::SavedSearch &search)
{
    // Checked before applySearch, so a refused run leaves the form's fields as they are.
    if (Operations.running)
        return;
    applySearch(search);
    SearchButtonClick();
}

// The history gets the field's text as typed, while the recent search holds what currentSearch
// makes of it, with "*.*" for an empty field.
void TMainForm::rememberSearch()
{
    PatternHistory = brindle::withSearchedPattern(PatternHistory, FileSpecComboBox->text());
    RecentSearches = brindle::withNewest(RecentSearches, currentSearch(), brindle::RecentSearchLimit,
                                         std::equal_to<brindle::SavedSearch>());
    showSearchLists();
    setMoreCriteria(MoreCriteria); // the summary's days, as of this run
}

// Call this after each change to PatternHistory or RecentSearches: it rebuilds the completer's
// list and the whole menu from them.
void TMainForm::showSearchLists()
{
    // The cast relies on createSavedSearchMenus having given the completer a QStringListModel.
    static_cast<QStringListModel *>(m_patternCompleter->model())->setStringList(PatternHistory);
    RecentSearches1->clear();
    for (qsizetype i = 0; i < RecentSearches.size(); ++i) {
        QString caption = brindle::recentSearchCaption(RecentSearches[i]);
        // A single ampersand marks a menu's access key, so a folder "R&D" would show as "RD";
        // doubled, it shows as written.
        caption.replace(u'&', QStringLiteral("&&"));
        // Index 0 gets the key 1, index 8 the key 9, and index 9 shows "10" with the key 0. The
        // caption is filled in last, so a "%1" inside it stays as it is.
        QAction *entry = RecentSearches1->addAction(
            i < 9 ? QStringLiteral("&%1 %2").arg(i + 1).arg(caption) : QStringLiteral("1&0 %1").arg(caption));
        // The entry holds its own copy of the search, so later changes to RecentSearches cannot
        // shift what it runs.
        platform::connectGuarded(entry, &QAction::triggered, this,
                                 [this, search = RecentSearches[i]] { runSearch(search); });
    }
    RecentSearches1->addSeparator();
    ClearRecentSearches1 = RecentSearches1->addAction(QStringLiteral("&Clear Recent Searches"));
    ClearRecentSearches1->setEnabled(!RecentSearches.isEmpty());
    platform::connectGuarded(ClearRecentSearches1, &QAction::triggered, this, &TMainForm::ClearRecentSearches1Click);
}

// PatternHistory stays, so the Find field still offers its earlier patterns.
void TMainForm::ClearRecentSearches1Click()
{
    RecentSearches.clear();
    showSearchLists();
}

void TMainForm::SaveSearch1Click()
{
    const QString file = m_services.chooseSaveFile(this, QStringLiteral("Save Search"), SearchFilter,
                                                   brindle::SavedSearchSuffix);
    if (file.isEmpty())
        return;
    // Built before the wait, so the call that writes the file reads no widgets.
    const QByteArray text = brindle::savedSearchText(currentSearch());
    // Written whole or not at all: an old file of the name stays until the new one is complete.
    const std::optional<QString> failure = brindle::awaitCall(Operations, QFile::encodeName(file), [file, text] {
        QSaveFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit())
            return out.errorString();
        return QString();
    });
    // No value means the window closed during the wait, and an empty text that the file was saved;
    // only a real reason is raised.
    if (failure && !failure->isEmpty())
        throw platform::Error(QStringLiteral("Cannot save the search to %1: %2").arg(file, *failure));
}

// Gives a complete search or throws, so OpenSearch1Click never reaches applySearch with a failed
// read and the form keeps its settings.
brindle::SavedSearch TMainForm::readSearchFile(const QString &file)
{
    const std::optional<brindle::Parsed<brindle::SavedSearch>> search = brindle::awaitCall(
        Operations, QFile::encodeName(file), [file] { return brindle::readSavedSearchFile(file); });
    if (!search)
        throw platform::Error(QStringLiteral("The window closed before %1 was read").arg(file));
    if (!search->value)
        throw platform::Error(search->error);
    return *search->value;
}

void TMainForm::OpenSearch1Click()
{
    const QString file = m_services.chooseOpenFile(this, QStringLiteral("Open Search"),
                                                   SearchFilter + QStringLiteral(";;All files (*)"));
    if (!file.isEmpty())
        applySearch(readSearchFile(file));
}

// The search is captured before the wait, so the facts and the explanation rest on the same
// folders. The result is empty when the window closed meanwhile.
QString TMainForm::explainPath(const QByteArray &path)
{
    const brindle::SavedSearch search = currentSearch();
    const std::optional<brindle::PathFacts> facts = brindle::awaitCall(
        Operations, path, [path, folders = search.folders] { return brindle::gatherPathFacts(path, folders); });
    if (!facts)
        return {};
    // The last argument is today's day number by the form's clock, or 0 if the date has none.
    return brindle::whyNotFound(search, *facts, int(platform::fromQDate(m_services.clock().date()).value_or(0)));
}

void TMainForm::WhyNotFound1Click()
{
    TWhyNotFoundDlg dialog(
        this, [this](const QByteArray &path) { return explainPath(path); },
        [this](QWidget *parent) {
            return m_services.chooseOpenFile(parent, QStringLiteral("Why Not Found?"), QStringLiteral("All files (*)"));
        });
    dialog.exec();
}
