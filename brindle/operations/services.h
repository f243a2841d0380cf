#pragma once

// What the main window takes from the world around it: the clock, the date settings, the drives,
// the message boxes, how long loops pump, the desktop's launcher, the save and open dialogs and
// the platform's drags. The window is made with one Services and hands each part to what it
// creates; by default every part is the real one, and tests make the window with their own (a
// fixed clock, a fixture drive, scripted boxes, scripted drags).

#include "brindle/operations/desktop_launcher.h"
#include "brindle/logic/event_pump.h"
#include "brindle/logic/settings_store.h"
#include "brindle/forms/save_dialog.h"
#include "platform/blocking_call.h"
#include "platform/fs/drives.h"
#include "platform/time/locale_dates.h"
#include "platform/widgets/control_drag.h"
#include "platform/widgets/message_box.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>

class QWidget;

namespace brindle {

// The wall clock; systemTime reads the machine's.
using Clock = std::function<QDateTime()>;
inline QDateTime systemTime()
{
    return QDateTime::currentDateTime();
}

struct Services {
    // "Today" for the date filter's dialog and the settings' default day, and the current year
    // of a stored day written with two digits.
    Clock clock = systemTime;
    // How dates are written and read: the result list's dates, the date filter's texts and
    // calendar, the days stored in the settings.
    platform::DateLocale dateLocale = platform::systemDateLocale();
    // The drives the tree lists.
    std::function<QList<platform::Drive>()> drives = platform::listDrives;
    // Every box the window, its dialogs and its long operations show. Not owned: it outlives
    // the window.
    platform::MessageBoxes *messageBoxes = &platform::screenMessageBoxes();
    // When the long operations' loops run pending events.
    PumpPolicy pumpPolicy = PumpPolicy::WhenDue;
    // Where the calls that may block on a file system run: the searches' folder reads, the
    // tree's, the file operations' calls.
    platform::Executor blockingCalls = platform::workerPool();
    // How long a start waits for the settings file, and a close for its lock and its save.
    std::chrono::milliseconds settingsWait = SettingsWait;
    // What hands found files to other programs.
    DesktopLauncher launcher = desktopLauncher();
    // Asks where to save a file (see chooseSaveFile).
    std::function<QString(QWidget *parent, const QString &caption, const QString &filter, const QString &suffix)>
        chooseSaveFile = brindle::chooseSaveFile;
    // Asks which file to open (see chooseOpenFile).
    std::function<QString(QWidget *parent, const QString &caption, const QString &filter)> chooseOpenFile =
        brindle::chooseOpenFile;
    // Runs each drag that begins in the window's lists and tree.
    platform::DragRunner runDrag = platform::execDrag;
};

} // namespace brindle
