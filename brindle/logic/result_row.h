#pragma once

#include "platform/time/date_time.h"

#include <QByteArray>
#include <QString>

#include <array>

namespace brindle {

// The columns of the result list, in their order on screen. Match shows the line a search for
// text inside the files found; it is not sorted by.
enum class ResultColumn { Name, Creation, LastAccess, LastWrite, Match, Count };

constexpr int DateColumnCount = 3;

// One found file as a value: the exact bytes of its path, its three dates, and an identity that
// survives sorting and removal of other rows, so long operations find their rows again. The
// result model keeps its rows in a more compact form and hands them out as this.
struct ResultRow {
    quint64 id = 0;
    QByteArray path;
    // Creation, last access, last write. NaN marks a time that could not be converted.
    std::array<platform::DateTime, DateColumnCount> dates{};
};

// The line of a file that a search for text found, shown in the Match column.
struct RowMatch {
    QString line;
    qint64 lineNumber = 0; // from 1
};

} // namespace brindle
