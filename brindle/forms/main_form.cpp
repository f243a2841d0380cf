// The main window: creation, layout, menus, routing, show and close.
#include "brindle/forms/main_form.h"

#include "brindle/forms/about_box.h"
#include "brindle/forms/form_controls.h"
#include "brindle/operations/long_operation.h"
#include "brindle/widgets/program_icons.h"
#include "brindle/widgets/split_control.h"
#include "brindle/widgets/tree_images.h"
#include "platform/widgets/control_drag.h"
#include "platform/widgets/form_font.h"
#include "platform/widgets/help.h"
#include "platform/widgets/guard.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/report_view.h"
#include "platform/widgets/tree_lines_style.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QSizeGrip>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <utility>

namespace {

// A panel of fixed height whose controls sit at design positions.
QWidget *makePanel(QWidget *parent, int height)
{
    auto *panel = new QWidget(parent);
    panel->setFixedHeight(height);
    return panel;
}

// Names a control that has no caption of its own after the label beside it, for screen readers:
// the label's text without its mnemonic and colon.
void nameAfter(QWidget *control, const QString &labelText)
{
    QString name = labelText;
    name.remove(u'&');
    if (name.endsWith(u':'))
        name.chop(1);
    control->setAccessibleName(name);
}

QVBoxLayout *stackLayout(QWidget *owner)
{
    auto *layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// Shows an error box once the window is on the screen, at its first paint, so that the box stands
// over the window instead of coming before it (and before the window system has framed it).
class ErrorBoxWhenPainted : public QObject {
public:
    ErrorBoxWhenPainted(QWidget *window, QString text) : QObject(window), m_text(std::move(text))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // After the paint, not inside it: the box runs an event loop of its own.
            QTimer::singleShot(0, watched, [watched, text = m_text] {
                platform::messageBoxesOf(watched).showErrorBox(text);
            });
            deleteLater();
        }
        return false;
    }

private:
    QString m_text;
};

// A control keeps its selection highlighted while it has no focus.
void keepSelectionVisible(QWidget *control)
{
    QPalette palette = control->palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    control->setPalette(palette);
}

} // namespace

TMainForm::TMainForm(brindle::Services services, QWidget *parent)
    : QMainWindow(parent), m_services(std::move(services))
{
    platform::setMessageBoxes(this, m_services.messageBoxes);
    Operations.pumpPolicy = m_services.pumpPolicy;
    Operations.calls = m_services.blockingCalls;
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Brindle"));
    setWindowIcon(brindle::programIcon());
    setFont(platform::formFont());
    // The design size of 640 × 479 is the outer size; this is its client part.
    resize(632, 452);

    createControls();
    createMenus();
    setTabOrder();
    connectMain();
    connectTree();
    connectSearchSpec();
    connectSplitter();
    connectFilter();
    connectCriteria();
    connectSavedSearch();
    connectTreeInteraction();
    connectCommands();
    connectResults();
    connectSearch();
    connectDeleteRename();
    connectCopyMove();
    connectDesktop();
    connectResultView();
    connectUndo();
    platform::runGuarded(this, [this] { FormCreate(); });
}

TMainForm::~TMainForm() = default;

void TMainForm::createControls()
{
    auto *central = new QWidget(this);
    auto *row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    setCentralWidget(central);

    TreeViewPanel = new QWidget(central);
    TreeViewPanel->setObjectName(QStringLiteral("TreeViewPanel"));
    TreeViewPanel->setFixedWidth(161);
    QVBoxLayout *treeColumn = stackLayout(TreeViewPanel);
    Panel3 = makePanel(TreeViewPanel, 46);
    PathsLabel = brindle::placedLabel(Panel3, QStringLiteral("Search directory:"), 7, 8);
    PathLabel = new QLabel(Panel3);
    PathLabel->setGeometry(7, 24, 150, 16);
    TreeView1 = new platform::DragView<QTreeWidget>(TreeViewPanel);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setIndentation(19);
    TreeView1->setIconSize(QSize(16, 16));
    TreeView1->setRootIsDecorated(true);
    TreeView1->setStyle(new platform::TreeLinesStyle(TreeView1));
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView1->setSortingEnabled(false);
    TreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
    keepSelectionVisible(TreeView1);
    nameAfter(TreeView1, PathsLabel->text());
    ImageList1 = brindle::makeTreeImages();
    treeColumn->addWidget(Panel3);
    treeColumn->addWidget(TreeView1, 1);
    row->addWidget(TreeViewPanel);

    Splitter = new QWidget(central);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    Splitter->setFixedWidth(2);
    Splitter->setCursor(Qt::SplitHCursor);
    row->addWidget(Splitter);

    PageControl1 = new QTabWidget(central);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    createSearchSpecPage();
    createFilesFoundPage();
    PageControl1->setCurrentIndex(brindle::SearchSpecPage);
    row->addWidget(PageControl1, 1);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setFixedHeight(19);
    // The bar's own layout keeps its items 14 pixels high, which cuts the descenders of the
    // panels' 13-pixel text ("Searching", "LC_MESSAGES"); the panels are placed by hand instead,
    // over the bar's height below its top line. The activity panel is 420 wide, the file-count
    // panel 50; the totals panel takes the rest, up to the size grip.
    for (QLabel *&panel : m_statusPanels) {
        panel = new QLabel(StatusBar1);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    }
    platform::hookEvent<QResizeEvent>(StatusBar1, QEvent::Resize, this, [this](QResizeEvent *) {
        constexpr int top = 1, activityWidth = 420, countWidth = 50, gap = 2, totalsMinimum = 50;
        // The grip's room is kept also while it is hidden, so the panel never covers it once shown.
        const QSizeGrip *grip = StatusBar1->findChild<QSizeGrip *>();
        const int gripWidth = grip ? grip->sizeHint().width() : 0;
        const int height = StatusBar1->height() - top;
        constexpr int totalsLeft = activityWidth + gap + countWidth + gap;
        m_statusPanels[int(brindle::StatusPanel::Activity)]->setGeometry(0, top, activityWidth, height);
        m_statusPanels[int(brindle::StatusPanel::FileCount)]->setGeometry(activityWidth + gap, top, countWidth, height);
        m_statusPanels[int(brindle::StatusPanel::Totals)]->setGeometry(
            totalsLeft, top, std::max(totalsMinimum, StatusBar1->width() - totalsLeft - gripWidth), height);
    });
    setStatusBar(StatusBar1);
}

void TMainForm::createSearchSpecPage()
{
    SearchSpecTabSheet = new QWidget(PageControl1);
    QVBoxLayout *page = stackLayout(SearchSpecTabSheet);

    // The first row reads as one sentence: Find <pattern> where <file time> is <comparison> <date>.
    Panel4 = makePanel(SearchSpecTabSheet, 57);
    Label5 = brindle::placedLabel(Panel4, QStringLiteral("Find"), 4, 9);
    FileSpecComboBox = new QLineEdit(QStringLiteral("*.*"), Panel4);
    FileSpecComboBox->setGeometry(31, 5, 89, 21);
    nameAfter(FileSpecComboBox, Label5->text());
    Label6 = brindle::placedLabel(Panel4, QStringLiteral("where"), 125, 9);
    FilterColumnComboBox = new QComboBox(Panel4);
    FilterColumnComboBox->addItems({QStringLiteral("Creation"), QStringLiteral("Last Access"),
                                    QStringLiteral("Last Write")});
    FilterColumnComboBox->setCurrentIndex(-1);
    FilterColumnComboBox->setGeometry(164, 5, 100, 21);
    IsLabel = brindle::placedLabel(Panel4, QStringLiteral("is"), 268, 9);
    FilterTypeComboBox = new QComboBox(Panel4);
    FilterTypeComboBox->addItems({QStringLiteral("All"), QStringLiteral("<"), QStringLiteral(">"),
                                  QStringLiteral("<="), QStringLiteral(">="), QStringLiteral("=")});
    FilterTypeComboBox->setCurrentIndex(-1);
    FilterTypeComboBox->setGeometry(282, 5, 43, 21);
    FilterDateButton = brindle::placedButton(Panel4, QString(), 329, 5, 107, 23);
    Label4 = brindle::placedLabel(Panel4, QStringLiteral("Directories to search:"), 4, 35);
    IncludeSubCheckBox = new QCheckBox(QStringLiteral("Include subdirectories"), Panel4);
    IncludeSubCheckBox->setGeometry(164, 35, 153, 17);
    PagePauseCheckBox = new QCheckBox(QStringLiteral("Page pause"), Panel4);
    PagePauseCheckBox->setGeometry(320, 35, 97, 17);

    ListBox1 = new platform::DragView<QListWidget>(SearchSpecTabSheet);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListBox1->setUniformItemSizes(true);
    keepSelectionVisible(ListBox1);
    nameAfter(ListBox1, Label4->text());

    Panel1 = makePanel(SearchSpecTabSheet, 42);
    AddButton = brindle::placedButton(Panel1, QStringLiteral("&Add"), 8, 9);
    RemoveButton = brindle::placedButton(Panel1, QStringLiteral("&Remove"), 96, 9);
    ClearButton = brindle::placedButton(Panel1, QStringLiteral("&Clear"), 184, 9);
    SearchButton = brindle::placedButton(Panel1, QStringLiteral("&Search"), 272, 9);
    MoreCriteriaButton = brindle::placedButton(Panel1, QStringLiteral("M&ore Criteria..."), 360, 9, 100);

    CriteriaSummaryPanel = makePanel(SearchSpecTabSheet, 20);
    CriteriaSummaryLabel = new QLabel(CriteriaSummaryPanel);
    CriteriaSummaryLabel->setGeometry(4, 2, 2000, 16);
    CriteriaSummaryLabel->setObjectName(QStringLiteral("CriteriaSummaryLabel"));
    CriteriaSummaryPanel->hide();

    page->addWidget(Panel4);
    page->addWidget(ListBox1, 1);
    page->addWidget(CriteriaSummaryPanel);
    page->addWidget(Panel1);
    PageControl1->addTab(SearchSpecTabSheet, QStringLiteral("Search Spec"));
}

void TMainForm::createFilesFoundPage()
{
    FilesFoundTabSheet = new QWidget(PageControl1);
    QVBoxLayout *page = stackLayout(FilesFoundTabSheet);

    ListView1 = new platform::DragView<platform::ReportView>(FilesFoundTabSheet);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    // Columns keep the widths given them (and stored between runs); none stretches to fill.
    ListView1->header()->setStretchLastSection(false);
    keepSelectionVisible(ListView1);
    nameAfter(ListView1, QStringLiteral("Files Found")); // the page's tab is its label
    setupResultList();

    Panel2 = makePanel(FilesFoundTabSheet, 42);
    CopyButton = brindle::placedButton(Panel2, QStringLiteral("&Copy"), 8, 9);
    PasteButton = brindle::placedButton(Panel2, QStringLiteral("&Paste"), 96, 9);
    DeleteButton = brindle::placedButton(Panel2, QStringLiteral("&Delete"), 184, 9);
    RenameButton = brindle::placedButton(Panel2, QStringLiteral("Rena&me"), 272, 9);

    createFilterPanel();
    page->addWidget(FilterPanel);
    page->addWidget(ListView1, 1);
    page->addWidget(Panel2);
    PageControl1->addTab(FilesFoundTabSheet, QStringLiteral("Files Found"));
}

void TMainForm::createMenus()
{
    MainMenu1 = new QMenuBar(this);
    setMenuBar(MainMenu1);

    File1 = MainMenu1->addMenu(QStringLiteral("&File"));
    Delete1 = File1->addAction(QStringLiteral("&Delete"));
    Rename1 = File1->addAction(QStringLiteral("Rena&me"));
    N1 = File1->addSeparator();
    DateFilter1 = File1->addAction(QStringLiteral("Date &Filter"));
    Refresh1 = File1->addAction(QStringLiteral("&Refresh"));
    Refresh1->setShortcut(Qt::Key_F5);
    N2 = File1->addSeparator();
    Exit1 = File1->addAction(QStringLiteral("&Close"));

    Edit1 = MainMenu1->addMenu(QStringLiteral("&Edit"));
    Copy1 = Edit1->addAction(QStringLiteral("&Copy"));
    Copy1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    Paste1 = Edit1->addAction(QStringLiteral("&Paste"));
    Paste1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    N4 = Edit1->addSeparator();
    SelectAll1 = Edit1->addAction(QStringLiteral("Select &All"));
    SelectAll1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));

    Help1 = MainMenu1->addMenu(QStringLiteral("&Help"));
    Contents1 = Help1->addAction(QStringLiteral("&Contents"));
    Contents1->setShortcut(Qt::Key_F1);
    About1 = Help1->addAction(QStringLiteral("&About..."));

    PopupMenu1 = new QMenu(this);
    Copy2 = PopupMenu1->addAction(QStringLiteral("&Copy"));
    Delete2 = PopupMenu1->addAction(QStringLiteral("&Delete"));
    Rename2 = PopupMenu1->addAction(QStringLiteral("Rena&me"));
    N5 = PopupMenu1->addSeparator();
    SelectAll2 = PopupMenu1->addAction(QStringLiteral("Select All"));

    PopupMenu2 = new QMenu(this);
    CopyToHere1 = PopupMenu2->addAction(QStringLiteral("&Copy To Here"));
    MoveToHere1 = PopupMenu2->addAction(QStringLiteral("&Move To Here"));
    N3 = PopupMenu2->addSeparator();
    Cancel1 = PopupMenu2->addAction(QStringLiteral("Cancel"));

    PopupMenu3 = new QMenu(this);
    Paste2 = PopupMenu3->addAction(QStringLiteral("&Paste"));

    createDesktopMenus();
    N10 = File1->insertSeparator(N2);
    MoreCriteria1 = addFileEntry(QStringLiteral("More Cr&iteria..."));
    createSavedSearchMenus();

    N11 = Edit1->addSeparator();
    Undo1 = Edit1->addAction(QStringLiteral("&Undo"));
    Undo1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    FilterRows1 = Edit1->addAction(QStringLiteral("F&ilter Rows"));
    FilterRows1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
}

QAction *TMainForm::addFileEntry(const QString &caption)
{
    auto *entry = new QAction(caption, File1);
    File1->insertAction(N2, entry);
    return entry;
}

void TMainForm::setTabOrder()
{
    const QList<QWidget *> order = {
        TreeView1, PageControl1,
        ListBox1, AddButton, RemoveButton, ClearButton, SearchButton,
        FileSpecComboBox, FilterColumnComboBox, FilterTypeComboBox, FilterDateButton,
        IncludeSubCheckBox, PagePauseCheckBox, MoreCriteriaButton,
        FilterEdit, ListView1, DeleteButton, CopyButton, PasteButton, RenameButton,
    };
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void TMainForm::connectMain()
{
    using platform::connectGuarded;
    connectGuarded(PageControl1, &QTabWidget::currentChanged, this, &TMainForm::PageControl1Change);
    connectGuarded(Exit1, &QAction::triggered, this, &TMainForm::Close1Click);
    connectGuarded(Contents1, &QAction::triggered, this, &TMainForm::Contents1Click);
    connectGuarded(About1, &QAction::triggered, this, &TMainForm::About1Click);
    // Context menus open where the user right-clicked.
    connectGuarded(TreeView1, &QWidget::customContextMenuRequested, this,
                   [this](const QPoint &pos) { PopupMenu3->popup(TreeView1->viewport()->mapToGlobal(pos)); });
    connectGuarded(ListView1, &QWidget::customContextMenuRequested, this,
                   [this](const QPoint &pos) { PopupMenu1->popup(ListView1->viewport()->mapToGlobal(pos)); });
}

void TMainForm::FormCreate()
{
    SplitControl = new TSplitControl(this);
    LoadDrives();
}

void TMainForm::FormShow()
{
    // The refreshes run also when a setting fails to read, so that the window behind the error
    // box shows the settings applied and the day in force.
    std::exception_ptr settingsFailure;
    try {
        ReadIni();
    } catch (...) {
        settingsFailure = std::current_exception();
    }
    UpdateDate();
    UpdateButtons();
    FilterTypeComboBoxChange();
    if (settingsFailure)
        std::rethrow_exception(settingsFailure);
}

void TMainForm::FormClose()
{
    // A failed save keeps the window open, so that the user can free the disk or mend the file
    // and close again, which saves again. When that save fails too, the window closes after the
    // error box: a settings file that cannot be written never keeps the user from quitting.
    try {
        WriteIni();
    } catch (...) {
        if (!std::exchange(m_settingsSaveFailed, true))
            throw;
        boxes().showErrorBox(platform::errorBoxText(std::current_exception()));
    }
}

void TMainForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    // The handler's error box (a setting that did not read) waits for the window it stands over.
    try {
        FormShow();
    } catch (...) {
        new ErrorBoxWhenPainted(this, platform::errorBoxText(std::current_exception()));
    }
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    // A failure to save ends the handler with the error box, and the window stays open.
    bool closed = false;
    platform::runGuarded(this, [&] {
        FormClose();
        closed = true;
    });
    if (closed) {
        // A long operation running under this close stops at its next poll.
        Operations.terminating = true;
        event->accept();
    } else {
        event->ignore();
    }
}

void TMainForm::PageControl1Change()
{
    PathsLabel->setText(PageControl1->currentIndex() == brindle::SearchSpecPage ? QStringLiteral("Search directory:")
                                                          : QStringLiteral("Copy/Move destination:"));
    PathsLabel->adjustSize();
    nameAfter(TreeView1, PathsLabel->text());
}

void TMainForm::Close1Click()
{
    close();
}

void TMainForm::setStatusText(brindle::StatusPanel panel, const QString &text)
{
    m_statusPanels[int(panel)]->setText(text);
}

QString TMainForm::statusText(brindle::StatusPanel panel) const
{
    return m_statusPanels[int(panel)]->text();
}

void TMainForm::showFileCount()
{
    setStatusText(brindle::StatusPanel::FileCount, QStringLiteral(" Files: ") + QString::number(FileCount));
}

void TMainForm::Contents1Click()
{
    platform::showHelpContents();
}

void TMainForm::About1Click()
{
    TAboutBox box(this);
    box.exec();
}
