#include "brindle/logic/list_output.h"

#include "platform/time/date_time.h"

#include <QStringView>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>

namespace brindle {

namespace {

// Writes `value` as `width` digits, zeros first.
char *digits(char *at, int value, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        at[i] = char('0' + value % 10);
        value /= 10;
    }
    return at + width;
}

void appendNumber(QByteArray &out, qint64 value)
{
    char text[24];
    const std::to_chars_result end = std::to_chars(std::begin(text), std::end(text), value);
    out.append(text, end.ptr - text);
}

void appendTsvField(QByteArray &out, QByteArrayView field)
{
    if (std::none_of(field.begin(), field.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r' || c == '\\'; })) {
        out.append(field);
        return;
    }
    for (const char c : field) {
        switch (c) {
        case '\t': out.append("\\t"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\\': out.append("\\\\"); break;
        default: out.append(c);
        }
    }
}

void appendCsvField(QByteArray &out, QByteArrayView field)
{
    if (std::none_of(field.begin(), field.end(), [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; })) {
        out.append(field);
        return;
    }
    out.append('"');
    for (const char c : field) {
        if (c == '"')
            out.append('"');
        out.append(c);
    }
    out.append('"');
}

void appendJsonString(QByteArray &out, QByteArrayView utf8)
{
    out.append('"');
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.append('\\').append(c);
        } else if (byte < 0x20) {
            static const char hex[] = "0123456789abcdef";
            out.append("\\u00").append(hex[byte >> 4]).append(hex[byte & 15]);
        } else {
            out.append(c);
        }
    }
    out.append('"');
}

} // namespace

void IsoDateText::append(QByteArray &out, platform::DateTime value)
{
    if (!std::isfinite(value))
        return;
    const double whole = std::trunc(value);
    // The day's place: the top bits of its bits, mixed (any finite value, no cast out of range).
    const std::uint64_t mixed = std::bit_cast<std::uint64_t>(whole) * 0x9E3779B97F4A7C15u;
    Day &day = m_days[std::size_t(mixed >> 60)];
    if (day.day != whole) {
        const std::optional<platform::DateParts> date = platform::tryDecodeDate(value);
        day.day = whole;
        day.valid = date.has_value();
        if (date)
            digits(digits(digits(day.text, date->year, 4) + 1, date->month, 2) + 1, date->day, 2);
        day.text[4] = day.text[7] = '-';
    }
    if (!day.valid)
        return;
    const platform::TimeParts time = platform::decodeTime(value);
    char text[19];
    std::copy(std::begin(day.text), std::end(day.text), text);
    text[10] = 'T';
    text[13] = text[16] = ':';
    digits(text + 11, time.hour, 2);
    digits(text + 14, time.minute, 2);
    digits(text + 17, time.second, 2);
    out.append(text, sizeof text);
}

ListWriter::ListWriter(ListFormat format, bool nulEnded, std::function<void(const QByteArray &)> out)
    : m_format(format), m_nulEnded(nulEnded), m_out(std::move(out))
{
    m_buffer.reserve(FlushSize + 64 * 1024);
}

void ListWriter::header(bool withMatch)
{
    if (m_format == ListFormat::Csv)
        m_buffer.append(withMatch ? "path,size,created,accessed,written,match\r\n" : "path,size,created,accessed,written\r\n");
}

void ListWriter::add(QByteArrayView directory, QByteArrayView name, qint64 size, const FileDates &dates,
                     const RowMatch *match)
{
    // tsv escapes byte by byte, so the path's two parts go as they are; csv and json look at
    // the whole path first.
    if (m_format == ListFormat::Csv || m_format == ListFormat::Json) {
        m_path.clear();
        m_path.append(directory).append(name);
    }
    const QByteArray matchText = match ? QByteArray::number(match->lineNumber) + ':' + match->line.toUtf8() : QByteArray();
    switch (m_format) {
    case ListFormat::Paths:
        m_buffer.append(directory).append(name).append(m_nulEnded ? '\0' : '\n');
        break;
    case ListFormat::Tsv:
        appendTsvField(m_buffer, directory);
        appendTsvField(m_buffer, name);
        m_buffer.append('\t');
        appendNumber(m_buffer, size);
        for (const platform::DateTime date : dates) {
            m_buffer.append('\t');
            appendDate(date);
        }
        if (match) {
            m_buffer.append('\t');
            appendTsvField(m_buffer, matchText);
        }
        m_buffer.append('\n');
        break;
    case ListFormat::Csv:
        appendCsvField(m_buffer, m_path);
        m_buffer.append(',');
        appendNumber(m_buffer, size);
        for (const platform::DateTime date : dates) {
            m_buffer.append(',');
            appendDate(date);
        }
        if (match) {
            m_buffer.append(',');
            appendCsvField(m_buffer, matchText);
        }
        m_buffer.append("\r\n");
        break;
    case ListFormat::Json: {
        if (QUtf8StringView(m_path).isValidUtf8()) {
            m_buffer.append("{\"path\":");
            appendJsonString(m_buffer, m_path);
        } else {
            m_buffer.append("{\"path_bytes\":\"").append(m_path.toBase64()).append('"');
        }
        m_buffer.append(",\"size\":");
        appendNumber(m_buffer, size);
        const char *names[DateColumnCount] = {"created", "accessed", "written"};
        for (int i = 0; i < DateColumnCount; ++i) {
            m_buffer.append(",\"").append(names[i]).append("\":");
            appendJsonDate(dates[std::size_t(i)]);
        }
        if (match) {
            m_buffer.append(",\"match\":{\"line\":");
            appendNumber(m_buffer, match->lineNumber);
            m_buffer.append(",\"text\":");
            appendJsonString(m_buffer, match->line.toUtf8());
            m_buffer.append('}');
        }
        m_buffer.append("}\n");
        break;
    }
    }
    if (m_buffer.size() >= FlushSize)
        flush();
}

void ListWriter::appendJsonDate(platform::DateTime value)
{
    const qsizetype before = m_buffer.size();
    m_buffer.append('"');
    appendDate(value);
    if (m_buffer.size() == before + 1) {
        m_buffer.chop(1);
        m_buffer.append("null");
    } else {
        m_buffer.append('"');
    }
}

void ListWriter::flush()
{
    if (m_buffer.isEmpty())
        return;
    m_out(m_buffer);
    m_buffer.resize(0); // keeps its room
}

} // namespace brindle
