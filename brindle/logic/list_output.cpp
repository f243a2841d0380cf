/*
 * Formats one found file as a line of text in the chosen format, together with the header that csv
 * needs. listRecord returns a path list's record at once; for the other formats it first turns
 * size, dates and match into text, then joins them with the escaping helper of that format.
 * Nothing is stored between calls, so each record depends on its arguments alone.
 */
#include "brindle/logic/list_output.h"

#include "brindle/logic/results_export.h"

#include <QStringView>

namespace brindle {

QByteArray listHeader(ListFormat format, bool withMatch)
{
    if (format != ListFormat::Csv)
        return {};
    return withMatch ? QByteArray("path,size,created,accessed,written,match\r\n")
                     : QByteArray("path,size,created,accessed,written\r\n");
}

namespace {

QByteArray csvField(const QByteArray &field)
{
    // Only these characters could be taken for a field or record border, so other fields stay
    // unquoted.
    if (!field.contains(',') && !field.contains('"') && !field.contains('\r') && !field.contains('\n'))
        return field;
    QByteArray quoted = field;
    // Inner quotes are doubled before the outer ones are added: a,"b" becomes "a,""b""".
    quoted.replace("\"", "\"\"");
    return '"' + quoted + '"';
}

QByteArray tsvField(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (const char c : field) {
        switch (c) {
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        // The backslash is escaped too, so a real tab and a name containing a backslash followed
        // by t remain distinct.
        case '\\': out += "\\\\"; break;
        default: out += c;
        }
    }
    return out;
}

// Expects valid UTF-8, since bytes from 0x20 up other than the quote and backslash are copied
// unchanged. The caller checks paths first.
QByteArray jsonString(const QByteArray &utf8)
{
    QByteArray out = "\"";
    for (const char c : utf8) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the test for
        // control characters below.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
            out += '\\' + QByteArray(1, c);
        else if (byte < 0x20)
            out += QByteArray("\\u00") + QByteArray::number(byte, 16).rightJustified(2, '0');
        else
            out += c;
    }
    return out + '"';
}

} // namespace

QByteArray listRecord(ListFormat format, bool nulEnded, const ListedFile &file)
{
    if (format == ListFormat::Paths)
        return file.path + (nulEnded ? '\0' : '\n');
    const QByteArray size = QByteArray::number(file.size);
    QByteArray dates[DateColumnCount];
    for (int i = 0; i < DateColumnCount; ++i)
        dates[i] = isoDateTime(file.dates[std::size_t(i)]).toLatin1();
    const QByteArray match = file.match ? QByteArray::number(file.match->lineNumber) + ':' + file.match->line.toUtf8()
                                        : QByteArray();
    switch (format) {
    case ListFormat::Tsv:
        return tsvField(file.path) + '\t' + size + '\t' + dates[0] + '\t' + dates[1] + '\t' + dates[2]
               + (file.match ? '\t' + tsvField(match) : QByteArray()) + '\n';
    case ListFormat::Csv:
        return csvField(file.path) + ',' + size + ',' + dates[0] + ',' + dates[1] + ',' + dates[2]
               + (file.match ? ',' + csvField(match) : QByteArray()) + "\r\n";
    case ListFormat::Json: {
        // JSON text has to be valid Unicode, so other path bytes go out as base64 under a
        // different key and can be restored exactly.
        QByteArray line = QUtf8StringView(file.path).isValidUtf8()
                              ? "{\"path\":" + jsonString(file.path)
                              : "{\"path_bytes\":\"" + file.path.toBase64() + '"';
        line += ",\"size\":" + size;
        const char *names[DateColumnCount] = {"created", "accessed", "written"};
        for (int i = 0; i < DateColumnCount; ++i)
            line += QByteArray(",\"") + names[i] + "\":" + (dates[i].isEmpty() ? QByteArray("null") : '"' + dates[i] + '"');
        if (file.match)
            line += ",\"match\":{\"line\":" + QByteArray::number(file.match->lineNumber)
                    + ",\"text\":" + jsonString(file.match->line.toUtf8()) + '}';
        return line + "}\n";
    }
    case ListFormat::Paths:
        break;
    }
    return {};
}

} // namespace brindle
