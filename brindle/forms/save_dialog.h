#pragma once

// The standard dialogs that ask where to save a file and which file to open. The window is given it with its services
// (services.h); tests give it an answer of their own.

#include <QString>

class QWidget;

namespace brindle {

// Asks for a file to save to, over `parent`, with the name filter `filter` (such as
// "CSV files (*.csv)") and `suffix` added to a name typed without one. The dialog asks itself
// before a file is replaced. Empty when the user cancels.
QString chooseSaveFile(QWidget *parent, const QString &caption, const QString &filter, const QString &suffix);

// Asks for an existing file to open, over `parent`, with the name filter `filter`. Empty when
// the user cancels.
QString chooseOpenFile(QWidget *parent, const QString &caption, const QString &filter);

} // namespace brindle
