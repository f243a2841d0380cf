#pragma once

// What hands found files to other programs: the desktop's default application for a file, and
// the user's file manager for showing files in their folders. The window is given one with its
// services (services.h); tests give it a launcher of their own, so no program starts while they
// run.

#include <QStringList>
#include <QUrl>

#include <functional>

namespace brindle {

struct DesktopLauncher {
    // Opens a file URL with the desktop's default application; false when none started.
    std::function<bool(const QUrl &url)> openUrl;
    // Opens a folder URL with the desktop's folder handler; false when none started, and when
    // that handler is Brindle itself (which would only open another Brindle on it).
    std::function<bool(const QUrl &url)> openFolder;
    // Asks the file manager to show the files (encoded file URLs) selected in their folders;
    // `noAnswer` runs, later, when no file manager takes the request.
    std::function<void(const QStringList &fileUris, std::function<void()> noAnswer)> showItems;
};

// The desktop's own launcher: xdg-open through the toolkit, and the freedesktop FileManager1 call
// on the session bus.
DesktopLauncher desktopLauncher();

} // namespace brindle
