#pragma once

// The standard dialog that asks where to save a file. The window is given it with its services
// (services.h); tests give it an answer of their own.

#include <QString>

class QWidget;

namespace brindle {

// Asks for a file to save to, over `parent`, with the name filter `filter` (such as
// "CSV files (*.csv)") and `suffix` added to a name typed without one. The dialog asks itself
// before a file is replaced. Empty when the user cancels.
QString chooseSaveFile(QWidget *parent, const QString &caption, const QString &filter, const QString &suffix);

} // namespace brindle
