#pragma once

#include "platform/fs/file_identity.h"
#include "platform/time/date_time.h"

#include <QByteArray>
#include <QString>

#include <array>

namespace brindle {

// The columns of the result list, in their order on screen. Size comes after the four columns
// the list has always had; Match shows the line a search for text found in the file, and is not
// sorted by.
enum class ResultColumn { Name, Creation, LastAccess, LastWrite, Size, Match, Count };

constexpr int DateColumnCount = 3;

// One found file as a value: the exact bytes of its path, its three dates, its size, an id that
// survives sorting and removal of other rows, so long operations find their rows again, and the
// identity of the file, so they act on no other file put in its place. The
// result model keeps its rows in a more compact form and hands them out as this.
struct ResultRow {
    quint64 id = 0;
    QByteArray path;
    // Creation, last access, last write. NaN marks a time that could not be converted.
    std::array<platform::DateTime, DateColumnCount> dates{};
    platform::FileIdentity identity; // what the file was when it was found
    quint64 size = 0; // in bytes
};

// The line of a file that a search for text found, shown in the Match column.
struct RowMatch {
    QString line;
    qint64 lineNumber = 0; // from 1
};

} // namespace brindle
