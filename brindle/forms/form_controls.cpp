/*
 * Makes labels and buttons at fixed coordinates; each becomes a child of the given parent, which
 * then owns it.
 */
#include "brindle/forms/form_controls.h"

#include <QLabel>
#include <QPushButton>

namespace brindle {

QLabel *placedLabel(QWidget *parent, const QString &text, int x, int y, Qt::Alignment align)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(align | Qt::AlignVCenter);
    label->move(x, y);
    // Fits the present text only; whoever changes the text later must adjust the size again.
    label->adjustSize();
    return label;
}

QPushButton *placedButton(QWidget *parent, const QString &text, int x, int y, int width, int height)
{
    auto *button = new QPushButton(text, parent);
    button->setGeometry(x, y, width, height);
    return button;
}

} // namespace brindle
