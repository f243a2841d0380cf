#include "brindle/logic/results_export.h"

#include "platform/fs/paths.h"

#include <cmath>

namespace brindle {

QString isoDateTime(platform::DateTime value)
{
    if (!std::isfinite(value))
        return {};
    const std::optional<platform::DateParts> date = platform::tryDecodeDate(value);
    if (!date)
        return {};
    const platform::TimeParts time = platform::decodeTime(value);
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d", date->year, date->month, date->day, time.hour,
                             time.minute, time.second);
}

namespace {

void appendField(QByteArray &csv, const QString &text)
{
    const QByteArray field = text.toUtf8();
    if (field.contains(',') || field.contains('"') || field.contains('\r') || field.contains('\n')) {
        QByteArray quoted = field;
        quoted.replace("\"", "\"\"");
        csv += '"' + quoted + '"';
    } else {
        csv += field;
    }
}

template <typename Rows>
QByteArray csvOf(const Rows &rows)
{
    QByteArray csv = "Path,Creation,Last Access,Last Write\r\n";
    for (const ResultRow &row : rows) {
        // A name that is valid UTF-8 goes as it is (quoting keeps its commas, quotes and line
        // breaks); one that is not, in the display's visible form, so the file stays valid text.
        appendField(csv, QUtf8StringView(row.path).isValidUtf8() ? QString::fromUtf8(row.path)
                                                                  : platform::displayPath(row.path));
        for (const platform::DateTime date : row.dates) {
            csv += ',';
            appendField(csv, isoDateTime(date));
        }
        csv += "\r\n";
    }
    return csv;
}

} // namespace

QByteArray resultsCsv(std::span<const ResultRow> rows)
{
    return csvOf(rows);
}

QByteArray resultsCsv(const ResultModel::Rows &rows)
{
    return csvOf(rows);
}

} // namespace brindle
