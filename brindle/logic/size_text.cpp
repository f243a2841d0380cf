#include "brindle/logic/size_text.h"

#include <QLocale>

namespace brindle {

QString sizeText(quint64 bytes)
{
    if (bytes < 1024)
        return exactSizeText(bytes);
    static const char *const units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    double value = double(bytes) / 1024;
    int unit = 0;
    // 1023.95 KB would round to "1024.0 KB": it shows as the next unit instead.
    while (value >= 1023.95 && unit + 1 < int(std::size(units))) {
        value /= 1024;
        ++unit;
    }
    return QLocale().toString(value, 'f', 1) + u' ' + QLatin1StringView(units[unit]);
}

QString exactSizeText(quint64 bytes)
{
    return QLocale().toString(bytes) + (bytes == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
}

} // namespace brindle
