#include "platform/fs/paths.h"

#include <QByteArrayView>
#include <QList>

#include <algorithm>
#include <optional>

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

namespace {

// The code point of the valid UTF-8 sequence at the start of `bytes` and its length; a length of
// 0 when the first byte starts none (a stray continuation byte, an overlong form, a surrogate).
struct Sequence {
    char32_t code = 0;
    qsizetype length = 0;
};

Sequence utf8SequenceAt(QByteArrayView bytes)
{
    const auto byte = [&](qsizetype i) { return uchar(bytes[i]); };
    const uchar lead = byte(0);
    if (lead < 0x80)
        return {lead, 1};
    qsizetype length = 0;
    char32_t code = 0, lowest = 0;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2, code = lead & 0x1F, lowest = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3, code = lead & 0x0F, lowest = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4, code = lead & 0x07, lowest = 0x10000;
    if (length == 0 || bytes.size() < length)
        return {};
    for (qsizetype i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return {};
        code = (code << 6) | (byte(i) & 0x3F);
    }
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return {};
    return {code, length};
}

// Whether a character could hide, split or reorder the text around it.
bool misleads(char32_t code)
{
    switch (QChar::category(code)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

// Walks `path` in pieces: `text` gets each run of valid UTF-8 without a misleading character,
// `escaped` each misleading character (its code, and its bytes) and each byte that is not valid
// UTF-8 (no code).
template <typename Text, typename Escaped>
void forEachPiece(QByteArrayView path, Text text, Escaped escaped)
{
    qsizetype runStart = 0, at = 0;
    while (at < path.size()) {
        const Sequence sequence = utf8SequenceAt(path.sliced(at));
        if (sequence.length > 0 && !misleads(sequence.code)) {
            at += sequence.length;
            continue;
        }
        if (at > runStart)
            text(path.sliced(runStart, at - runStart));
        const qsizetype length = std::max<qsizetype>(sequence.length, 1);
        escaped(sequence.length > 0 ? std::optional<char32_t>(sequence.code) : std::nullopt, path.sliced(at, length));
        at += length;
        runStart = at;
    }
    if (at > runStart)
        text(path.sliced(runStart, at - runStart));
}

QString hex(uint value, int digits)
{
    return QString::number(value, 16).toUpper().rightJustified(digits, u'0');
}

} // namespace

bool displaysAsIs(QByteArrayView bytes)
{
    // Without an early exit, so that the loop runs many bytes a step: the sort asks this of
    // every path, and nearly all pass.
    bool plain = true;
    for (const char c : bytes)
        plain &= (uchar(c) - 0x20u < 0x5Fu) & (c != '\\');
    return plain;
}

QString displayPath(const QByteArray &path)
{
    // Most paths are plain ASCII: those need no decoding.
    if (displaysAsIs(path))
        return QString::fromLatin1(path);
    QString shown;
    shown.reserve(path.size());
    forEachPiece(
        path, [&](QByteArrayView run) { shown += QString::fromUtf8(run).replace(u'\\', QLatin1String("\\\\")); },
        [&](std::optional<char32_t> code, QByteArrayView bytes) {
            if (!code)
                shown += QLatin1String("\\x") + hex(uchar(bytes[0]), 2);
            else if (*code == u'\t')
                shown += QLatin1String("\\t");
            else if (*code == u'\n')
                shown += QLatin1String("\\n");
            else if (*code == u'\r')
                shown += QLatin1String("\\r");
            // Below U+0080 \xHH cannot be mistaken for a byte that is not UTF-8: such bytes are
            // all above 0x7F.
            else if (*code < 0x80)
                shown += QLatin1String("\\x") + hex(*code, 2);
            else if (*code <= 0xFFFF)
                shown += QLatin1String("\\u") + hex(*code, 4);
            else
                shown += QLatin1String("\\U") + hex(*code, 8);
        });
    return shown;
}

QString exactPathText(const QByteArray &path)
{
    bool plain = true;
    forEachPiece(path, [](QByteArrayView) {}, [&](std::optional<char32_t>, QByteArrayView) { plain = false; });
    if (plain)
        return QString::fromUtf8(path);
    // Inside $'...' a backslash starts an escape, and \xHH takes at most two digits, so a digit
    // that follows stays itself.
    QString quoted = QStringLiteral("$'");
    forEachPiece(
        path,
        [&](QByteArrayView run) {
            quoted += QString::fromUtf8(run).replace(u'\\', QLatin1String("\\\\")).replace(u'\'', QLatin1String("\\'"));
        },
        [&](std::optional<char32_t>, QByteArrayView bytes) {
            for (const char byte : bytes)
                quoted += QLatin1String("\\x") + hex(uchar(byte), 2);
        });
    return quoted + u'\'';
}

} // namespace platform
