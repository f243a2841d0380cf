/*
 * Translates one registry value at a time between its lines in the file and typed data. parseValue
 * reads the name, then picks the form from how the data begin: a quote, dword: or hex. valueLines
 * goes the other way and tries the quoted form, then dword:, then a byte list that can carry data
 * of any type. Bad input leaves through fail as a LineError without a line number, and no state is
 * kept between calls.
 */
#include "platform/registry/registry_format.h"

#include <QtEndian>

#include <charconv>

namespace platform::exportformat {

const QByteArray Header = "Windows Registry Editor Version 5.00";

namespace {

// ---- reading ----

// A quoted name or text at pos: "..." with \\ and \" escapes. Leaves pos after the quote.
QString quoted(QByteArrayView line, qsizetype &pos)
{
    if (pos >= line.size() || line[pos] != '"')
        fail(QStringLiteral("a quoted text was expected"));
    QByteArray out;
    for (++pos; pos < line.size(); ++pos) {
        const char c = line[pos];
        if (c == '"') {
            ++pos;
            return QString::fromUtf8(out);
        }
        // Steps over the backslash so that the escaped character is appended below and an escaped
        // quote does not end the text. An escape such as \n fails.
        if (c == '\\') {
            if (++pos >= line.size() || (line[pos] != '\\' && line[pos] != '"'))
                fail(QStringLiteral("an unknown escape in a quoted text"));
        }
        out += line[pos];
    }
    fail(QStringLiteral("a quoted text without its closing quote"));
}

QByteArray hexBytes(QByteArrayView list)
{
    QByteArray out;
    // An empty list is valid and gives no bytes; without this return the loop would reject it as
    // an empty byte.
    if (list.isEmpty())
        return out;
    out.reserve(list.size() / 3 + 1);
    qsizetype start = 0;
    // The bound includes the size so that a trailing comma yields one more, empty item, which
    // fails: "01," comes round again with start 3, while "01" leaves the loop with start 3 past
    // its size of 2.
    while (start <= list.size()) {
        qsizetype comma = list.indexOf(',', start);
        if (comma < 0)
            comma = list.size();
        const QByteArrayView digits = list.sliced(start, comma - start).trimmed();
        const char *end = digits.data() + digits.size();
        unsigned byte = 0;
        const auto read = std::from_chars(digits.data(), end, byte, 16);
        if (digits.isEmpty() || digits.size() > 2 || read.ec != std::errc() || read.ptr != end)
            fail("bad byte '" + QString::fromUtf8(digits) + "' in a hex list");
        out += char(byte);
        start = comma + 1;
    }
    return out;
}

// ---- writing ----

QByteArray quotedText(const QString &text)
{
    QByteArray out = "\"";
    for (const char c : text.toUtf8()) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out + '"';
}

// Text that the quoted form keeps exactly: one terminating NUL, no other NUL, no line breaks,
// and valid UTF-16.
std::optional<QString> plainText(const RegistryValue &value)
{
    if (value.type != RegSz || value.data.size() < 2 || value.data.size() % 2 != 0
        || !value.data.endsWith(QByteArray(2, '\0')))
        return std::nullopt;
    const QString text = value.text();
    // text() stops at the first NUL, so a NUL inside the data shows as a length mismatch: the
    // units a, NUL, b, NUL take 8 bytes, but the text "a" accounts for 4.
    if (qsizetype(text.size() + 1) * 2 != value.data.size())
        return std::nullopt;
    for (const QChar c : text)
        if (c == u'\n' || c == u'\r')
            return std::nullopt;
    // Lone surrogates would not survive the trip through UTF-8.
    if (QString::fromUtf8(text.toUtf8()) != text)
        return std::nullopt;
    return text;
}

QByteArray formatData(const RegistryValue &value, qsizetype lineStart, const QByteArray &lineEnd)
{
    if (const auto text = plainText(value))
        return quotedText(*text);
    // Dword data of another length would not survive the eight-digit form, so they fall through to
    // hex(4):.
    if (value.type == RegDword && value.data.size() == 4)
        return "dword:" + QByteArray::number(qFromLittleEndian<quint32>(value.data.constData()), 16).rightJustified(8, '0');
    QByteArray out = value.type == RegBinary ? QByteArray("hex:") : "hex(" + QByteArray::number(value.type, 16) + "):";
    // Long lists continue on indented lines so that every line stays under 80 columns.
    qsizetype column = lineStart + out.size();
    for (qsizetype i = 0; i < value.data.size(); ++i) {
        out += QByteArray::number(uchar(value.data[i]), 16).rightJustified(2, '0');
        column += 2;
        if (i + 1 < value.data.size()) {
            out += ',';
            ++column;
            // A continuation line starts at column 2 and gains 3 for each byte with its comma, so
            // it breaks after 25 bytes, at column 77.
            if (column > 75) {
                out += "\\" + lineEnd + "  ";
                column = 2;
            }
        }
    }
    return out;
}

} // namespace

RegistryHive::NamedValue parseValue(QByteArrayView line, LineCursor &following)
{
    RegistryHive::NamedValue out;
    qsizetype pos = 0;
    if (line.startsWith('@'))
        pos = 1;
    else
        out.name = quoted(line, pos);
    if (pos >= line.size() || line[pos] != '=')
        fail(QStringLiteral("'=' was expected after the value name"));
    const QByteArrayView data = line.sliced(pos + 1).trimmed();
    RegistryValue &value = out.value;

    if (data.startsWith('"')) {
        qsizetype at = 0;
        const QString text = quoted(data, at);
        if (!data.sliced(at).trimmed().isEmpty())
            fail(QStringLiteral("text after the closing quote"));
        value = RegistryValue::fromText(text);
    } else if (data.startsWith("dword:")) {
        const QByteArrayView digits = data.sliced(6);
        bool ok = false;
        const uint number = digits.toByteArray().toUInt(&ok, 16);
        if (!ok || digits.size() != 8)
            fail(QStringLiteral("a dword needs eight hexadecimal digits"));
        value = RegistryValue::fromDword(number);
    } else if (data.startsWith("hex")) {
        value.type = RegBinary;
        const qsizetype colon = data.indexOf(':');
        if (colon < 0)
            fail(QStringLiteral("':' was expected after hex"));
        const QByteArrayView kind = data.first(colon);
        if (kind != "hex") {
            bool ok = false;
            // "hex(7)" has size 6, so sliced(4, 1) leaves "7", read as hexadecimal. For "hex()"
            // nothing is left, ok stays false and the line fails.
            if (kind.startsWith("hex(") && kind.endsWith(')'))
                value.type = kind.sliced(4, kind.size() - 5).toByteArray().toUInt(&ok, 16);
            if (!ok)
                fail("bad value type " + QString::fromUtf8(kind));
        }
        QByteArray bytes = data.sliced(colon + 1).toByteArray();
        // Taking lines here moves the caller's cursor past the whole value; RegistryHive::parse
        // reads the cursor afterwards to learn where the value ends.
        while (bytes.endsWith('\\')) {
            bytes.chop(1);
            if (following.atEnd())
                fail(QStringLiteral("a continued line without its continuation"));
            bytes += following.take().trimmed();
        }
        value.data = hexBytes(QByteArrayView(bytes).trimmed());
    } else {
        fail(QStringLiteral("unknown value data"));
    }
    return out;
}

QByteArray valueLines(const QString &name, const RegistryValue &value, const QByteArray &lineEnd)
{
    // parseValue leaves the name empty for @, so an empty name goes back as @. The 1 added below
    // counts the '=' ahead of the data.
    const QByteArray quotedName = name.isEmpty() ? QByteArray("@") : quotedText(name);
    return quotedName + '=' + formatData(value, quotedName.size() + 1, lineEnd);
}

} // namespace platform::exportformat
