#pragma once

// The standard dialog that asks where to save a file. Tests answer it without a screen.

#include <QString>

#include <functional>

class QWidget;

namespace brindle {

// Asks for a file to save to, over `parent`, with the name filter `filter` (such as
// "CSV files (*.csv)") and `suffix` added to a name typed without one. The dialog asks itself
// before a file is replaced. Empty when the user cancels.
QString chooseSaveFile(QWidget *parent, const QString &caption, const QString &filter, const QString &suffix);

// While set, `answer` is called in place of the dialog with its caption and gives the name.
void setSaveFileAnswerForTesting(std::function<QString(const QString &caption)> answer);

} // namespace brindle
