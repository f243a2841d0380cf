/*
 * Shows an error text in a modal box, or passes it to a replacement function when one is set.
 */
#include "quillet/error_box.h"

#include <QMessageBox>

namespace quillet {

namespace {

std::function<void(const QString &)> &errorBoxOverride()
{
    static std::function<void(const QString &)> box;
    return box;
}

} // namespace

void showErrorBox(QWidget *parent, const QString &text)
{
    // "Disk full" becomes "Disk full.", and a text that already ends in a full stop stays as it
    // is.
    const QString shown = text.endsWith(u'.') ? text : text + u'.';
    if (const auto &box = errorBoxOverride()) {
        box(shown);
        return;
    }
    QMessageBox message(QMessageBox::Critical, QStringLiteral("Quillet"), shown, QMessageBox::Ok, parent);
    // Without this, text that looks like markup would be rendered as rich text.
    message.setTextFormat(Qt::PlainText);
    message.exec();
}

void setErrorBoxForTesting(std::function<void(const QString &text)> box)
{
    errorBoxOverride() = std::move(box);
}

} // namespace quillet
