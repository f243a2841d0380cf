/*
 * Finds the help document and shows it in a single browser window, at the contents or at a topic.
 * Both kinds of request meet in one function, which resolves the path, loads the page, scrolls it
 * or writes an error in its place, then positions and raises the window. The file name and the
 * window are globals: the name has to be set before the first request, while the window is built
 * on demand and again after it was closed.
 */
#include "platform/widgets/help.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>

namespace platform {

namespace {

QString g_helpFile;
// Turns null when the window is deleted, which closing it causes, so the next request builds a
// fresh one.
QPointer<QTextBrowser> g_window;

QTextBrowser *window()
{
    if (!g_window) {
        g_window = new QTextBrowser;
        g_window->setAttribute(Qt::WA_DeleteOnClose);
        // A viewer beside the program: closing the program's window ends the program also
        // while help is open.
        g_window->setAttribute(Qt::WA_QuitOnClose, false);
        g_window->setWindowTitle(QCoreApplication::applicationName() + QStringLiteral(" Help"));
        g_window->setOpenExternalLinks(true);
        g_window->resize(560, 620);
        auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), g_window);
        QObject::connect(escape, &QShortcut::activated, g_window, &QWidget::close);
    }
    return g_window;
}

// The program's window the help was asked from: the active one, else the first one shown.
QWidget *programWindow(const QWidget *help)
{
    if (QWidget *active = QApplication::activeWindow(); active && active != help)
        return active;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != help && w->isVisible() && w->isWindow())
            return w;
    return nullptr;
}

// Places the help window over the centre of `over`, inside the screen's free area.
void centreOver(QWidget *help, const QWidget *over)
{
    QRect frame(QPoint(), help->frameGeometry().size());
    frame.moveCenter(over->frameGeometry().center());
    if (const QScreen *screen = over->screen()) {
        const QRect area = screen->availableGeometry();
        // Right and bottom are limited first, so left and top win when the window is larger than
        // the area. With the area ending at 1919, a 560 wide frame spanning 1621 to 2180 moves to
        // 1360 to 1919.
        frame.moveRight(std::min(frame.right(), area.right()));
        frame.moveBottom(std::min(frame.bottom(), area.bottom()));
        frame.moveLeft(std::max(frame.left(), area.left()));
        frame.moveTop(std::max(frame.top(), area.top()));
    }
    help->move(frame.topLeft());
}

void report(QTextBrowser *browser, const QString &message)
{
    // Escaped because paths may contain markup characters.
    browser->setHtml(QStringLiteral("<h3>Help</h3><p>%1</p>").arg(message.toHtmlEscaped()));
}

// Opens the document at `anchor` (the contents when empty) and brings the window up.
void show(const QString &anchor)
{
    QTextBrowser *browser = window();
    const QString path = helpDocumentPath();
    if (!QFileInfo(path).isReadable()) {
        report(browser, QStringLiteral("Cannot open the help file %1: %2 was not found.").arg(g_helpFile, path));
    } else {
        browser->setSource(QUrl::fromLocalFile(path));
        if (anchor.isEmpty()) {
            browser->scrollToAnchor(QStringLiteral("contents"));
        } else if (browser->document()->toHtml().contains(QStringLiteral("name=\"%1\"").arg(anchor))) {
            // The search included the closing quote, so context-1 is not found by way of
            // context-12.
            browser->scrollToAnchor(anchor);
        } else {
            report(browser, QStringLiteral("The help file %1 has no topic %2.").arg(g_helpFile, anchor));
        }
    }
    // A window already open keeps the place the user gave it.
    if (!browser->isVisible()) {
        if (const QWidget *over = programWindow(browser))
            centreOver(browser, over);
    }
    browser->show();
    browser->raise();
    browser->activateWindow();
}

} // namespace

void setHelpFile(const QString &name)
{
    g_helpFile = name;
}

QString helpFile()
{
    return g_helpFile;
}

QString helpDocumentPath()
{
    // Only the last extension is dropped: a.b.hlp gives a.b.html.
    const QString name = QFileInfo(g_helpFile).completeBaseName() + QStringLiteral(".html");
    const QDir programFolder(QCoreApplication::applicationDirPath());
    const QString beside = programFolder.filePath(name);
    if (QFileInfo::exists(beside))
        return beside;
    // Returned without a check that it exists; show() tests whether it can be read.
    return QDir::cleanPath(programFolder.filePath(QStringLiteral(PROGRAM_DATA_DIR "/") + name));
}

void showHelpContents()
{
    show(QString());
}

void showHelpContext(int context)
{
    show(QStringLiteral("context-%1").arg(context));
}

QTextBrowser *helpBrowser()
{
    return g_window;
}

} // namespace platform
