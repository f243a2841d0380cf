#pragma once

// What hands found files to other programs: the desktop's default application for a file, and
// the user's file manager for showing files in their folders. The window asks desktopLauncher();
// tests put a launcher of their own in place, so no program starts while they run.

#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace brindle {

struct DesktopLauncher {
    // Opens a file or folder URL with the desktop's default application; false when none started.
    std::function<bool(const QUrl &url)> openUrl;
    // Asks the file manager to show the files (encoded file URLs) selected in their folders;
    // `noAnswer` runs, later, when no file manager takes the request.
    std::function<void(const QStringList &fileUris, std::function<void()> noAnswer)> showItems;
};

// The launcher in use: the desktop's own (xdg-open through the toolkit, and the freedesktop
// FileManager1 call on the session bus) unless a test has put another in place.
const DesktopLauncher &desktopLauncher();
// Puts `launcher` in place of the desktop's own; std::nullopt puts the desktop's back.
void setDesktopLauncherForTesting(std::optional<DesktopLauncher> launcher);

} // namespace brindle
