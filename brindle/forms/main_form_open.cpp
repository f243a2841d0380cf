// Found files handed to the desktop: opened with their applications, shown in the file manager,
// their paths copied, moved to the trash. Rows dragged out carry what the result model gives.
#include "brindle/forms/main_form.h"

#include "brindle/logic/file_commands.h"
#include "brindle/logic/result_model.h"
#include "brindle/operations/long_operation.h"
#include "platform/fs/desktop_files.h"
#include "platform/fs/paths.h"
#include "platform/widgets/guard.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/report_view.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTabWidget>

using platform::MessageButton;
using platform::MessageKind;

namespace {

// Above this many files or folders, opening them asks first: each may start a program.
constexpr qsizetype MaxOpenedWithoutAsking = 10;

bool confirmOpening(platform::MessageBoxes &boxes, const QString &what)
{
    return boxes.messageBox(MessageKind::Confirmation, "Do you wish to open " + what + " ?",
                            MessageButton::Yes | MessageButton::No)
           == MessageButton::Yes;
}

// Reports a file that could not be handed over; true when the user chose Abort.
bool reportFailure(platform::MessageBoxes &boxes, const QString &text)
{
    return boxes.messageBox(MessageKind::Information, text, MessageButton::Ok | MessageButton::Abort)
           == MessageButton::Abort;
}

// Whether the file is still there, asked off the interface thread, as it may lie on a mount that
// never answers; nothing when the window closed while it waited.
std::optional<bool> stillThere(brindle::LongOperationState &state, const QByteArray &path)
{
    return brindle::awaitCall(state, path, [path] { return platform::fileExists(path); });
}

QString goneText(const QString &verb, const QByteArray &path)
{
    return "Couldn't " + verb + ' ' + platform::displayPath(path) + ", the file no longer exists";
}

} // namespace

void TMainForm::createDesktopMenus()
{
    N6 = File1->insertSeparator(N2);
    Open1 = addFileEntry(QStringLiteral("&Open"));
    OpenContainingFolder1 = addFileEntry(QStringLiteral("Open Containing Fo&lder"));
    MoveToTrash1 = addFileEntry(QStringLiteral("Move to &Trash"));
    N7 = File1->insertSeparator(N2);
    ExportResults1 = addFileEntry(QStringLiteral("&Export Results\u2026"));

    N8 = Edit1->addSeparator();
    CopyPath1 = Edit1->addAction(QStringLiteral("Copy Pat&h"));
    CopyPath1->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));

    N9 = PopupMenu1->addSeparator();
    Open2 = PopupMenu1->addAction(QStringLiteral("&Open"));
    OpenContainingFolder2 = PopupMenu1->addAction(QStringLiteral("Open Containing Fo&lder"));
    CopyPath2 = PopupMenu1->addAction(QStringLiteral("Copy Pat&h"));
    MoveToTrash2 = PopupMenu1->addAction(QStringLiteral("Move to &Trash"));
}

void TMainForm::connectDesktop()
{
    using platform::connectGuarded;
    for (QMenu *menu : {File1, Edit1, PopupMenu1})
        connectGuarded(menu, &QMenu::aboutToShow, this, &TMainForm::updateDesktopCommands);
    const struct {
        QList<QAction *> entries;
        void (TMainForm::*command)();
    } commands[] = {
        {{Open1, Open2}, &TMainForm::Open1Click},
        {{OpenContainingFolder1, OpenContainingFolder2}, &TMainForm::OpenContainingFolder1Click},
        {{CopyPath1, CopyPath2}, &TMainForm::CopyPath1Click},
        {{MoveToTrash1, MoveToTrash2}, &TMainForm::MoveToTrash1Click},
        {{ExportResults1}, &TMainForm::ExportResults1Click},
    };
    for (const auto &command : commands) {
        for (QAction *entry : command.entries)
            connectGuarded(entry, &QAction::triggered, this, command.command);
    }
    bindShortcut(CopyPath1, &TMainForm::updateDesktopCommands);

    // Enter and a double click on a row open the selected files. The caption's editor passes
    // the Enter that confirms an edit on to the list, which must not open the file then.
    platform::hookEvent<QKeyEvent>(ListView1, QEvent::KeyPress, this, [this](QKeyEvent *e) {
        if ((e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter) || QApplication::focusWidget() != ListView1)
            return;
        e->accept();
        Open1Click();
    });
    platform::hookEvent<QMouseEvent>(ListView1->viewport(), QEvent::MouseButtonDblClick, this, [this](QMouseEvent *e) {
        if (e->button() != Qt::LeftButton || !ListView1->indexAt(e->position().toPoint()).isValid())
            return;
        Open1Click();
    });
}

void TMainForm::updateDesktopCommands()
{
    const bool onFiles = PageControl1->currentIndex() == brindle::FilesFoundPage && selectedResultCount() > 0;
    for (QAction *entry : {CopyPath1, CopyPath2})
        entry->setEnabled(onFiles);
    // The commands that wait on the file system wait for no other.
    const bool free = !Operations.busy();
    for (QAction *entry : {Open1, Open2, OpenContainingFolder1, OpenContainingFolder2, MoveToTrash1, MoveToTrash2})
        entry->setEnabled(onFiles && free);
    ExportResults1->setEnabled(resultRowCount() > 0 && free);
}

void TMainForm::Open1Click()
{
    // Its waits would stack on another command's, or another's on its.
    if (Operations.busy() || NothingSelected())
        return;
    const brindle::FileSystemWait waiting(Operations);
    // The files selected now: nested events of the questions below may change the selection.
    const QList<QByteArray> paths = selectedResultPaths();
    if (paths.size() > MaxOpenedWithoutAsking
        && !confirmOpening(boxes(), brindle::subjectText(paths.size(), {})))
        return;
    for (const QByteArray &path : paths) {
        const std::optional<bool> there = stillThere(Operations, path);
        if (!there)
            return;
        if (!*there) {
            if (reportFailure(boxes(), goneText(QStringLiteral("open"), path)))
                return;
        } else if (!m_services.launcher.openUrl(platform::fileUrl(path))) {
            if (reportFailure(boxes(), "Couldn't open " + platform::displayPath(path)))
                return;
        }
    }
}

void TMainForm::OpenContainingFolder1Click()
{
    if (Operations.busy() || NothingSelected())
        return;
    const brindle::FileSystemWait waiting(Operations);
    QStringList uris;
    QList<QByteArray> folders;
    for (const QByteArray &path : selectedResultPaths()) {
        const std::optional<bool> there = stillThere(Operations, path);
        if (!there)
            return;
        if (!*there) {
            if (reportFailure(boxes(), goneText(QStringLiteral("show"), path)))
                return;
            continue;
        }
        uris.append(QString::fromLatin1(platform::fileUrl(path).toEncoded()));
        const QByteArray folder = brindle::folderPart(path);
        if (!folders.contains(folder))
            folders.append(folder);
    }
    if (uris.isEmpty()
        || (folders.size() > MaxOpenedWithoutAsking
            && !confirmOpening(boxes(), QString::number(folders.size()) + " folders")))
        return;
    // Without a file manager to ask, the folders open as the desktop opens folders.
    // The answer may come after the window has gone, so the folders' opening keeps its own parts.
    m_services.launcher.showItems(uris, [folders, openFolder = m_services.launcher.openFolder, boxes = &boxes()] {
        for (const QByteArray &folder : folders) {
            if (!openFolder(platform::fileUrl(folder))
                && reportFailure(*boxes, "Couldn't open " + platform::displayPath(folder)))
                return;
        }
    });
}

void TMainForm::CopyPath1Click()
{
    if (NothingSelected())
        return;
    QStringList lines;
    for (const QByteArray &path : selectedResultPaths())
        lines.append(platform::exactPathText(path));
    QApplication::clipboard()->setText(lines.join(u'\n'));
}

void TMainForm::MoveToTrash1Click()
{
    removeSelectedFiles(brindle::FileRemoval::Trash);
}
