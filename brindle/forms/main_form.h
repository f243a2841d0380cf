#pragma once

// The main window of Brindle. One class, as every handler is a method of it; its implementation
// is split by subsystem:
//   main_form.cpp                   creation, layout, menus, routing, show and close, help, About
//   main_form_settings.cpp          the settings kept in the registry
//   main_form_splitter.cpp          the splitter between the tree and the pages
//   main_form_tree.cpp              the drive and folder tree
//   main_form_tree_interaction.cpp  clicks, keys, drags and drops on the tree
//   main_form_directory_list.cpp    the directory list and its Add, Remove and Clear buttons
//   main_form_filter.cpp            the date filter and its dialog
//   main_form_criteria.cpp          the More Criteria dialog and the summary line
//   main_form_search.cpp            the search over the listed folders
//   main_form_results.cpp           the result list and its sorting
//   main_form_delete_rename.cpp     delete and rename of found files
//   main_form_copy_move.cpp         copy and move of found files
//   main_form_selection.cpp         the selected rows as copy, move, delete and open read them
//   main_form_commands.cpp          the enabled state of the commands
//   main_form_open.cpp              found files handed to the desktop: open, show in folder,
//                                   copy path, move to trash
//   main_form_export.cpp            the result list saved as a CSV file
//   main_form_result_view.cpp       the filter over the found rows and the totals of the status bar
//   main_form_undo.cpp              Undo of the last rename or move
//   main_form_saved_search.cpp      saved and recent searches, the pattern history, Why Not Found
//
// Paths are kept as the exact bytes of the file system (a name need not be valid UTF-8): tree
// nodes, directory-list entries and the state fields below carry bytes; captions show them
// decoded. A tree node's bytes (data role BytesRole) are its folder name, or a drive's mount
// point; a directory-list entry's bytes are its full path.

#include "brindle/logic/file_dates.h"
#include "brindle/logic/file_job.h"
#include "brindle/logic/result_row.h"
#include "brindle/logic/list_reorder.h"
#include "brindle/logic/result_sort.h"
#include "brindle/logic/saved_search.h"
#include "brindle/logic/search_criteria.h"
#include "brindle/logic/undo_log.h"
#include "brindle/operations/long_operation_state.h"
#include "brindle/operations/services.h"
#include "platform/time/date_time.h"

#include <QByteArray>
#include <QCollator>
#include <QFutureWatcher>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QPersistentModelIndex>
#include <QPoint>

#include <functional>
#include <optional>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QCompleter;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QMenuBar;
class QModelIndex;
class QMouseEvent;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

class TSplitControl;

namespace platform {
class ReportView;
}

namespace brindle {
class LongOperation;
class ResultModel;
struct CaptionEdit;
class TreeReads;
struct Subfolder;
// Item data role of tree nodes and directory-list entries that holds their path bytes.
constexpr int BytesRole = Qt::UserRole + 1;
// The pages of PageControl1, by index.
constexpr int SearchSpecPage = 0;
constexpr int FilesFoundPage = 1;
// The panels of StatusBar1, left to right: what runs now, the files counted, and the sizes of
// the rows shown and selected.
enum class StatusPanel { Activity, FileCount, Totals, Count };
// What the drop menu's walks do with each file.
enum class Transfer { Copy, Move };
// How the walk over the selected rows takes their files away.
enum class FileRemoval { Delete, Trash };
}

class TMainForm : public QMainWindow {
    Q_OBJECT

public:
    // The window takes its clock, drives, message boxes and the other services from `services`.
    explicit TMainForm(brindle::Services services = {}, QWidget *parent = nullptr);
    ~TMainForm() override;

    // Controls, named as the window's design names them. The window owns them all.
    QStatusBar *StatusBar1 = nullptr;
    QWidget *TreeViewPanel = nullptr;
    QWidget *Panel3 = nullptr;
    QLabel *PathsLabel = nullptr;
    QLabel *PathLabel = nullptr;
    QTreeWidget *TreeView1 = nullptr;
    QWidget *Splitter = nullptr;
    QTabWidget *PageControl1 = nullptr;

    QWidget *SearchSpecTabSheet = nullptr;
    QWidget *Panel4 = nullptr;
    QLabel *Label5 = nullptr;
    QLineEdit *FileSpecComboBox = nullptr; // the simple combo box: an edit field, no list
    QLabel *Label6 = nullptr;
    QComboBox *FilterColumnComboBox = nullptr;
    QLabel *IsLabel = nullptr;
    QComboBox *FilterTypeComboBox = nullptr;
    QPushButton *FilterDateButton = nullptr;
    QLabel *Label4 = nullptr;
    QCheckBox *IncludeSubCheckBox = nullptr;
    QCheckBox *PagePauseCheckBox = nullptr;
    QWidget *Panel1 = nullptr;
    QPushButton *AddButton = nullptr;
    QPushButton *RemoveButton = nullptr;
    QPushButton *ClearButton = nullptr;
    QPushButton *SearchButton = nullptr;
    QListWidget *ListBox1 = nullptr;
    // The More Criteria button after Search, and the line below the directory list that says
    // which extra criteria are active (shown only while one is).
    QPushButton *MoreCriteriaButton = nullptr;
    QWidget *CriteriaSummaryPanel = nullptr;
    QLabel *CriteriaSummaryLabel = nullptr;

    QWidget *FilesFoundTabSheet = nullptr;
    QWidget *Panel2 = nullptr;
    QPushButton *CopyButton = nullptr;
    QPushButton *PasteButton = nullptr;
    QPushButton *DeleteButton = nullptr;
    QPushButton *RenameButton = nullptr;
    QWidget *FilterPanel = nullptr;      // above the list, hidden until the filter is asked for
    QLineEdit *FilterEdit = nullptr;
    platform::ReportView *ListView1 = nullptr;
    brindle::ResultModel *ListView1Items = nullptr; // the rows of ListView1, owned by the window

    QMenuBar *MainMenu1 = nullptr;
    QMenu *File1 = nullptr;
    QAction *Delete1 = nullptr;
    QAction *Rename1 = nullptr;
    QAction *N1 = nullptr;
    QAction *DateFilter1 = nullptr;
    QAction *Refresh1 = nullptr;
    QAction *N2 = nullptr;
    QAction *Exit1 = nullptr;
    QMenu *Edit1 = nullptr;
    QAction *Copy1 = nullptr;
    QAction *Paste1 = nullptr;
    QAction *N4 = nullptr;
    QAction *SelectAll1 = nullptr;
    QMenu *Help1 = nullptr;
    QAction *Contents1 = nullptr;
    QAction *About1 = nullptr;

    QMenu *PopupMenu1 = nullptr;
    QAction *Copy2 = nullptr;
    QAction *Delete2 = nullptr;
    QAction *Rename2 = nullptr;
    QAction *N5 = nullptr;
    QAction *SelectAll2 = nullptr;
    QMenu *PopupMenu2 = nullptr;
    QAction *CopyToHere1 = nullptr;
    QAction *MoveToHere1 = nullptr;
    QAction *N3 = nullptr;
    QAction *Cancel1 = nullptr;
    QMenu *PopupMenu3 = nullptr;
    QAction *Paste2 = nullptr;

    // The commands that hand found files to the desktop, and the export, after the entries above:
    // in the File menu after "&Refresh" (before the separator above "&Close"), in the Edit menu
    // after "Select &All", in PopupMenu1 after "Select All".
    QAction *N6 = nullptr;
    QAction *Open1 = nullptr;
    QAction *OpenContainingFolder1 = nullptr;
    QAction *MoveToTrash1 = nullptr;
    QAction *N7 = nullptr;
    QAction *ExportResults1 = nullptr;
    QAction *N8 = nullptr;
    QAction *CopyPath1 = nullptr;
    QAction *N9 = nullptr;
    QAction *Open2 = nullptr;
    QAction *OpenContainingFolder2 = nullptr;
    QAction *CopyPath2 = nullptr;
    QAction *MoveToTrash2 = nullptr;
    // The More Criteria dialog's entry, in the File menu after "&Export Results…".
    QAction *N10 = nullptr;
    QAction *MoreCriteria1 = nullptr;
    // Undo and the filter over the found rows, in the Edit menu after "Copy Pat&h".
    QAction *N11 = nullptr;
    QAction *Undo1 = nullptr;
    QAction *FilterRows1 = nullptr;
    // After it: Why Not Found, then the saved and recent searches.
    QAction *WhyNotFound1 = nullptr;
    QAction *N12 = nullptr;
    QAction *OpenSearch1 = nullptr;
    QAction *SaveSearch1 = nullptr;
    QMenu *RecentSearches1 = nullptr; // the recent searches, then Clear Recent Searches
    QAction *ClearRecentSearches1 = nullptr;

    // The tree's six node images, in the order of brindle::TreeImage (tree_images.h).
    QList<QIcon> ImageList1;

    // Main window state, in declaration order.
    TSplitControl *SplitControl = nullptr; // drags the splitter; owned by the window
    platform::DateTime FilterDate = 0;     // the day the date filter compares with
    QByteArray CurrentPath;                // the path MakePath gave last: the search, drop or paste folder
    qint32 PageRows = 0;                   // whole rows the list shows, the search's page (0: no pages)
    qint32 FileCount = 0;                  // the files counted on the status bar
    qint32 SortColumn = 0;                 // the column a header click sorted by last, and its direction
    bool SortDescending = false;
    QList<QByteArray> CopyList;            // the paths Copy took, for Paste
    QHash<QByteArray, platform::FileIdentity> m_copiedIdentities; // what Copy's files were, by path
    QByteArray OldName;                    // the path of the row whose caption edit began last
    QPoint PopupPoint;                     // the last click on a drive's caption (tree viewport): Paste's menu
    bool PasteMode = false;                // the drop menu works on CopyList (Paste) or the selection (a drag)
    bool m_popupPointFresh = false;        // a click set PopupPoint since the last search or Paste
    brindle::LongOperationState Operations; // OperationState and the other facts of the long operations
    brindle::SearchCriteria MoreCriteria;   // the criteria of the More Criteria dialog
    QStringList PatternHistory;             // the Find field's patterns searched, newest first
    QList<brindle::SavedSearch> RecentSearches; // the searches run, newest first

    // Creation, show and close.
    void FormCreate();
    void FormShow();
    void FormClose();
    void PageControl1Change();
    void Close1Click();
    void Contents1Click();
    void About1Click();
    void ListView1Click();

    // Settings.
    void ReadIni();
    void WriteIni();

    // Split control. The events carry button, buttons held, modifiers, position and whether
    // the press is the second of a double click.
    void SplitterMouseDown(QMouseEvent *event);
    void SplitterMouseMove(QMouseEvent *event);
    void SplitterMouseUp(QMouseEvent *event);
    // The tree panel width that keeps the tree and the pages both visible for `Width` (the
    // bounds of a drag's release, applied also to a stored width).
    int BoundTreeViewWidth(int Width) const;

    // Drive and folder tree.
    void LoadDrives();
    // Appends "/" to `Path` unless it ends in one.
    static void AddSlash(QByteArray &Path);
    // Sets CurrentPath to the path of `Node`: a drive's mount point with a final "/", a
    // folder's path without one. With no node, CurrentPath is left as it is.
    void MakePath(QTreeWidgetItem *Node);
    // Reads the listed subfolders of `Path` off the interface thread and gives `Node` a child
    // for each, sorted. A folder that answers within a moment is in the tree on return; one that
    // does not keeps its node as it is (its expand button too) and fills it in once it answers.
    void AddSubs(const QByteArray &Path, QTreeWidgetItem *Node);
    void TreeView1Expanding(QTreeWidgetItem *Node);
    void Refresh1Click();

    // Tree interaction. Drag handlers get the receiving control, the drag's source control and
    // the point in the receiving control's coordinates; DragOver gives whether it accepts.
    void TreeView1Change(QTreeWidgetItem *Node);
    void TreeView1Click();
    void TreeView1MouseDown(QMouseEvent *event);
    void TreeView1KeyDown(QKeyEvent *event);
    bool TreeView1DragOver(QWidget *Sender, QWidget *Source, QPoint Pos);
    void TreeView1DragDrop(QWidget *Sender, QWidget *Source, QPoint Pos);
    void PopupMenu3Popup();

    // Directory list.
    void AddButtonClick();
    void RemoveButtonClick();
    void ClearButtonClick();
    bool ListBox1DragOver(QWidget *Sender, QWidget *Source, QPoint Pos);
    void ListBox1DragDrop(QWidget *Sender, QWidget *Source, QPoint Pos);
    void ListBox1MouseUp(QMouseEvent *event);
    void ListBox1KeyUp(QKeyEvent *event);
    // Puts the folders the program was started on in the directory list, each once and in
    // order, and shows the Search Spec page.
    void addStartFolders(const QList<QByteArray> &folders);

    // Date filter.
    void UpdateDate();
    void FilterTypeComboBoxChange();
    void FilterDateButtonClick();

    // More criteria. setMoreCriteria applies criteria and shows or hides the summary line;
    // setSearch fills in a search the command line asked for (the date filter finds every date).
    void MoreCriteriaButtonClick();
    void setMoreCriteria(const brindle::SearchCriteria &criteria);
    void setSearch(const QByteArray &patterns, bool subfolders, const brindle::SearchCriteria &criteria);

    // Saved and recent searches, the pattern history, Why Not Found. currentSearch is the
    // search the Search Spec page sets up; applySearch fills the page with one.
    void SaveSearch1Click();
    void OpenSearch1Click();
    void ClearRecentSearches1Click();
    void WhyNotFound1Click();
    brindle::SavedSearch currentSearch() const;
    void applySearch(const brindle::SavedSearch &search);
    // Fills the page with `search` and runs it.
    void runSearch(const brindle::SavedSearch &search);
    // Reads a saved search file, off the interface thread; throws with the file's problem.
    brindle::SavedSearch readSearchFile(const QString &file);
    // Why Not Found's answer for the file at `path` (absolute) under the search as now set; the
    // file system is looked at off the interface thread. Empty when the window closed meanwhile.
    QString explainPath(const QByteArray &path);
    // Puts the page's search first in the recent searches and its pattern first in the history.
    void rememberSearch();
    // Rebuilds the Recent Searches menu and the Find field's completions from the lists.
    void showSearchLists();

    // Search.
    void SearchButtonClick();
    void FindFiles(const QByteArray &Path);
    void FindDirs(const QByteArray &Path);
    // Appends the row of `Entry`, found in the directory `Path` (ending in "/"), and counts it.
    // `Match` is the line found in a search for text.
    void AddFoundFile(const QByteArray &Path, const platform::DirEntry &Entry, const brindle::FileDates &Dates,
                      const brindle::RowMatch *Match = nullptr);
    // The number of whole rows the result list shows now.
    int wholeRowsShown() const;

    // Result list and sorting. A click on the header of column `Column` (0 to 4) sorts every
    // row by it: ascending (Size: largest first), or reversed when the same column was clicked
    // last. The order is computed on a worker thread, the window answering meanwhile, and the
    // rows take it in one step when it is ready; a later click replaces a sort still under way.
    void ListView1ColumnClick(int Column);
    // Whether a sort asked for has not been applied yet, in full.
    bool sortPending() const { return m_sortWatcher != nullptr || m_sortReorder->pending(); }

    // Delete.
    void DeleteButtonClick();
    void DeleteButtonDragDrop(QWidget *Sender, QWidget *Source, QPoint Pos);
    bool ButtonDragOver(QWidget *Sender, QWidget *Source, QPoint Pos);
    void ListView1KeyDown(QKeyEvent *event);
    bool NothingSelected();

    // Rename.
    void Rename1Click();
    void RenameButtonDragDrop(QWidget *Sender, QWidget *Source, QPoint Pos);
    void ListView1Editing(const QModelIndex &Item, bool &AllowEdit);
    // Renames the file of the edit `Item` (its row and old path) to the confirmed text `S`.
    void ListView1Edited(const brindle::CaptionEdit &Item, QString &S);

    // Copy and move.
    void Copy1Click();
    void Paste1Click();
    void CopyToHere1Click();
    void MoveToHere1Click();
    void CopyButtonDragDrop(QWidget *Sender, QWidget *Source, QPoint Pos);
    void CopyPaste(brindle::Transfer Verb);
    void CopyMove(brindle::Transfer Verb);
    void SelectAll1Click();

    // Command state.
    void UpdateButtons();
    void File1Click();
    void Edit1Click();
    void PopupMenu1Popup();

    // Found files handed to the desktop. Open opens each selected file with the desktop's
    // default application (asking first above ten); OpenContainingFolder shows them selected in
    // the file manager, or opens their folders; CopyPath puts their paths on the clipboard, one
    // a line; MoveToTrash moves them to the user's trash, as Delete deletes. A file that is gone
    // is reported and nothing else changes.
    void Open1Click();
    void OpenContainingFolder1Click();
    void CopyPath1Click();
    void MoveToTrash1Click();
    // Writes the result list, in its order, to a CSV file the user chooses.
    void ExportResults1Click();
    // Enables the entries above: those on files with rows selected on the Files Found page,
    // Export with rows in the list. Runs when the File, Edit and pop-up menus open.
    void updateDesktopCommands();
    // The paths of the selected rows, from the top.
    QList<QByteArray> selectedResultPaths() const;

    // The filter over the found rows: FilterRows1Click shows the field and puts the focus in
    // it; each change of its text narrows the rows shown; Escape in it, or a new search, clears
    // it and shows every row again.
    void FilterRows1Click();
    void FilterEditChange();
    void clearResultFilter();
    // Undoes the last rename or move, every file of it that can go back.
    void Undo1Click();
    // The totals panel, from the running sums: at once on a selection change, at each batch of
    // rows during a search.
    void showTotals();

    // The directory list's paths, in list order.
    QList<QByteArray> directoryList() const;
    // Whether the directory list holds `path` (the file system's path equality).
    bool isInDirectoryList(const QByteArray &path) const;
    // The number of rows in the result list, and of those selected.
    int resultRowCount() const;
    int selectedResultCount() const;
    // The indexes of the selected result rows, ascending; and whether the row `row` is selected.
    QList<int> selectedResultRows() const;
    bool isResultRowSelected(int row) const;

    // The boxes this window and everything in it show (its services').
    platform::MessageBoxes &boxes() const { return *m_services.messageBoxes; }

    // Sets and reads the text of a status bar panel.
    void setStatusText(brindle::StatusPanel panel, const QString &text);
    QString statusText(brindle::StatusPanel panel) const;
    // Shows FileCount in the file-count panel.
    void showFileCount();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void createControls();
    void createSearchSpecPage();
    void createFilesFoundPage();
    void createMenus();
    void setTabOrder();
    void connectMain();
    void connectTree();
    void connectSearchSpec();
    void connectSplitter();
    void connectFilter();
    void connectCriteria();
    void connectSavedSearch();
    void createSavedSearchMenus();
    void connectTreeInteraction();
    void connectCommands();
    void connectDeleteRename();
    // Puts the answer of a folder read into `node`: a child for each subfolder, sorted; a node
    // without any loses its expand button and closes.
    void showSubfolders(QTreeWidgetItem *node, const QList<brindle::Subfolder> &subfolders);
    // Marks `node` (an index of TreeView1, or none) as the target of the drag over the tree.
    void showDropTarget(const QModelIndex &node);
    void connectResults();
    void setupResultList();
    void connectSearch();
    void startSort(brindle::SortOrder order);
    void applySort(brindle::SortOrder order, quint64 layoutVersion, quint64 clearCount);
    void sortApplied(bool applied = true);
    void showSortIndicator();
    void connectCopyMove();
    void createDesktopMenus();
    // Adds an entry to the File menu before the separator above "&Close", which stays last.
    QAction *addFileEntry(const QString &caption);
    void connectDesktop();
    void connectResultView();
    void connectUndo();
    void createFilterPanel();
    // The Delete command's walk: confirm, then delete or trash each selected file, bottom row
    // first, with the cancel dialog, the failure question and the rows of removed files gone.
    void removeSelectedFiles(brindle::FileRemoval removal);
    // Binds `entry`'s shortcut key to the window: the key runs `opening` (its menu's rules) and
    // then the entry's command only when the entry is enabled.
    void bindShortcut(QAction *entry, void (TMainForm::*opening)());
    // A selected row as a walk over the confirmed selection keeps it: its id, and its index when
    // the user confirmed.
    struct ConfirmedRow {
        quint64 id;
        int hint;
    };
    // The rows selected now, bottom row first: what a walk covers once the user confirmed it.
    QList<ConfirmedRow> confirmedRows() const;
    // The row of `confirmed` now, or -1 once it is gone or no longer selected: nested events may
    // remove, reorder or reselect rows while a walk runs, and a walk never touches a file the
    // user did not confirm.
    int confirmedRowNow(const ConfirmedRow &confirmed) const;
    // The file of that row now (its path, what it was when found, the row), or none once the
    // row is gone or no longer selected.
    std::optional<brindle::JobItem> confirmedItemNow(const ConfirmedRow &confirmed) const;
    // The window's part in a file job of `action`: the OK/Abort question about a file that could
    // not be acted upon, with the command's own text, and the file count after rows that a late
    // answer took away.
    brindle::JobWindow jobWindow(brindle::FileAction action);
    // The Search, Paste, Rename and Delete buttons by their rules as UpdateButtons last found
    // them, and disabled while a command waits on the file system.
    void showFileButtons();
    struct FileButtonRules {
        bool search = false, paste = false, rename = false, remove = false;
    } m_fileButtonRules;
    // Counts the rows into FileCount and shows it.
    void recountFiles();
    // The walk of CopyMove and CopyPaste once confirmed, over the items `window` gives: the
    // cancel dialog, the copy or move of each file (only while it is the file found) into
    // CurrentPath as it was confirmed, opened once then without following links, the rows of
    // moved files gone, and at the end the dialog freed and, after a move, the copy list emptied.
    void runTransfer(brindle::Transfer transfer, const QString &subject, qsizetype count, brindle::JobWindow window);

    brindle::Services m_services;
    QLabel *m_statusPanels[int(brindle::StatusPanel::Count)] = {}; // by brindle::StatusPanel
    QPersistentModelIndex m_dropTarget;
    brindle::TreeReads *m_treeReads = nullptr; // the tree's folder reads; a child of TreeView1
    QCompleter *m_patternCompleter = nullptr; // offers PatternHistory in the Find field
    QCollator m_nameCollator; // names sort by it, one for every sort
    quint64 m_nameSortedAt = ~quint64(0); // the rows' order version that the last Name sort left
    QFutureWatcher<brindle::PreparedSort> *m_sortWatcher = nullptr; // the sort under way, if any
    brindle::ListReorder *m_sortReorder = nullptr; // puts the sorts' orders into the list
    brindle::SortOrder m_appliedSort;              // the order m_sortReorder puts into the list,
    quint64 m_appliedClearCount = 0;               // for the list of this clear count
    bool m_shown = false;
    brindle::UndoLog m_undo;
    quint64 m_searchSerial = 0;      // counts the searches: which list an undo's rows belonged to
    bool m_undoing = false;
    int m_selectedRows = 0;          // the selection's running sums, kept from its changes
    quint64 m_selectedSize = 0;
    bool m_settingsSaveFailed = false; // the last close could not save the settings
};

