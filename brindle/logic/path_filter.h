#pragma once

#include "platform/fs/wildcard.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QRegularExpression>
#include <QString>

#include <optional>

namespace brindle {

// The test of the result list's filter field, on a row's folder and name, without touching the
// file system. Case is ignored. A text without '*' or '?' keeps the rows whose path contains it;
// one with them is a wildcard: without '/' it matches the file name by the search's own rules
// ("*.txt", "report*"), with '/' the whole path, where '*' matches any run, '/' included, and '?'
// one character ("*/Downloads/*").
class PathFilter {
public:
    explicit PathFilter(const QString &text);

    // What the filter knows of one folder (a path ending in '/'), made once for all its rows.
    struct Folder {
        bool all = false;        // every row of the folder matches: the folder's path holds the text
        QString tail;            // the folder's last characters that a match may start in
        QByteArray asciiTail;    // the same, lower case, while the folder is ASCII
        bool ascii = false;
    };
    Folder folder(const QByteArray &path) const;
    // Whether the row `name` in `folder` (as folder() made it; `folderPath` its path) is kept.
    bool matches(const Folder &folder, const QByteArray &folderPath, QByteArrayView name) const;

private:
    enum class Kind { Contains, NameWildcard, PathWildcard };
    Kind m_kind = Kind::Contains;
    QString m_text;
    QByteArray m_asciiText; // the text in lower case, when it is ASCII; else empty
    std::optional<platform::WildcardPattern> m_name;
    QRegularExpression m_path;
};

} // namespace brindle
