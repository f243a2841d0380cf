#pragma once

// The lines of the registry export format, apart from the document they stand in: the header,
// reading one value from its lines and writing a value's lines.

#include "platform/registry/registry_hive.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace platform::exportformat {

// The first line of a registry file.
extern const QByteArray Header;

// Why a line does not parse; the caller adds the line's number.
struct LineError {
    QString why;
};

[[noreturn]] inline void fail(const QString &why)
{
    throw LineError{why};
}

// The lines of a text one by one, each without its line end ("\n" or "\r\n").
class LineCursor {
public:
    explicit LineCursor(QByteArrayView text) : m_text(text) {}

    bool atEnd() const { return m_pos >= m_text.size(); }
    qsizetype pos() const { return m_pos; }
    int lineNumber() const { return m_lineNumber; }

    QByteArrayView take()
    {
        ++m_lineNumber;
        const qsizetype begin = m_pos;
        const qsizetype newline = m_text.indexOf('\n', begin);
        qsizetype end = newline < 0 ? m_text.size() : newline;
        m_pos = newline < 0 ? end : newline + 1;
        if (end > begin && m_text[end - 1] == '\r')
            --end;
        return m_text.sliced(begin, end - begin);
    }

private:
    QByteArrayView m_text;
    qsizetype m_pos = 0;
    int m_lineNumber = 0;
};

// One value, from its first line (trimmed) and the lines after it, which a hex list continues
// on when its line ends in "\". Throws LineError.
RegistryHive::NamedValue parseValue(QByteArrayView line, LineCursor &following);

// A value's line or lines, without the final line end: the text form where it keeps the data
// exactly, dword:, hex: or hex(N): otherwise, a long hex list continued on lines joined by lineEnd.
QByteArray valueLines(const QString &name, const RegistryValue &value, const QByteArray &lineEnd);

} // namespace platform::exportformat
