#pragma once

// The controls the forms place at their design positions.

#include <QString>
#include <Qt>

class QLabel;
class QPushButton;
class QWidget;

namespace brindle {

// A label of `text` at (x, y), sized to its text, which lines up by `align` and is centred
// vertically.
QLabel *placedLabel(QWidget *parent, const QString &text, int x, int y, Qt::Alignment align = Qt::AlignLeft);

// A push button captioned `text` at (x, y), of the forms' button size unless told otherwise.
QPushButton *placedButton(QWidget *parent, const QString &text, int x, int y, int width = 75, int height = 25);

} // namespace brindle
