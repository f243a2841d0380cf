#include "brindle/operations/desktop_launcher.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QProcess>

namespace brindle {

namespace {

// The freedesktop file manager interface: ShowItems(uris, startup id) opens each file's folder
// with the file selected. The call goes out without waiting, so a slow or starting file manager
// never holds the window; a bus without one answers with an error, and the folders open instead.
void showItemsInFileManager(const QStringList &fileUris, std::function<void()> noAnswer)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        noAnswer();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << fileUris << QString();
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [noAnswer = std::move(noAnswer)](QDBusPendingCallWatcher *finished) {
                         finished->deleteLater();
                         if (finished->isError())
                             noAnswer();
                     });
}

// The desktop entry that opens folders, as xdg-mime names it; empty when none answers in time.
// Only asked when no file manager took a ShowItems call, so it rarely runs.
QByteArray folderHandler()
{
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                             QStringLiteral("inode/directory")});
    if (!query.waitForFinished(3000)) {
        query.kill();
        query.waitForFinished();
        return {};
    }
    return query.readAllStandardOutput().trimmed();
}

bool openFolderOutsideBrindle(const QUrl &url)
{
    return folderHandler() != "io.github.brindle.Brindle.desktop" && QDesktopServices::openUrl(url);
}

} // namespace

DesktopLauncher desktopLauncher()
{
    return {
        .openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); },
        .openFolder = openFolderOutsideBrindle,
        .showItems = showItemsInFileManager,
    };
}

} // namespace brindle
