#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace quillet {

// Shows a failure that ended a handler: its text followed by ".", titled "Quillet", with a stop
// icon and an OK button. Returns when the box is closed.
void showErrorBox(QWidget *parent, const QString &text);

// Sends every error box's text (the final "." included) to `box` instead of showing it; an
// empty function shows real boxes again.
void setErrorBoxForTesting(std::function<void(const QString &text)> box);

} // namespace quillet
