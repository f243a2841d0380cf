#include "platform/fs/paths.h"

#include <QList>

#include <algorithm>

namespace platform {

void addSlash(QByteArray &path)
{
    if (!path.endsWith('/'))
        path.append('/');
}

QByteArray cleanAbsolutePath(const QByteArray &path)
{
    QList<QByteArray> steps;
    for (const QByteArray &step : path.split('/')) {
        if (step.isEmpty() || step == ".")
            continue;
        if (step == "..") {
            if (!steps.isEmpty())
                steps.removeLast();
            continue;
        }
        steps.append(step);
    }
    return '/' + steps.join('/');
}

bool samePath(const QByteArray &a, const QByteArray &b)
{
    return a == b;
}

QString displayPath(const QByteArray &path)
{
    return visibleText(QString::fromUtf8(path));
}

namespace {

bool isBidiControl(char16_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool isControl(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

} // namespace

QString visibleText(const QString &text)
{
    const auto needsEscape = [](QChar c) { return isControl(c.unicode()) || isBidiControl(c.unicode()); };
    // Most names hold none of them: those come back as they are, without a copy.
    if (std::none_of(text.begin(), text.end(), needsEscape))
        return text;
    const auto hex = [](char16_t code, int digits) {
        return QString::number(code, 16).toUpper().rightJustified(digits, u'0');
    };
    QString shown;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\t': shown += QLatin1String("\\t"); break;
        case u'\n': shown += QLatin1String("\\n"); break;
        case u'\r': shown += QLatin1String("\\r"); break;
        default:
            if (isControl(c.unicode()))
                shown += QLatin1String("\\x") + hex(c.unicode(), 2);
            else if (isBidiControl(c.unicode()))
                shown += QLatin1String("\\u") + hex(c.unicode(), 4);
            else
                shown += c;
        }
    }
    return shown;
}

} // namespace platform
