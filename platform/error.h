#pragma once

#include <QString>

#include <stdexcept>

namespace platform {

// An error raised by logic or a handler for the user to see. Its text is shown in the error box
// followed by "." (see platform/widgets/guard.h), so it carries no final full stop of its own.
class Error : public std::runtime_error {
public:
    explicit Error(const QString &message) : std::runtime_error(message.toStdString()) {}

    QString message() const { return QString::fromUtf8(what()); }
};

} // namespace platform
