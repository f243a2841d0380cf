#pragma once

// The settings of the main window in the per-user registry: the text forms of their values and
// the reading and writing of the settings section, apart from any widget.

#include "platform/blocking_call.h"
#include "platform/time/date_time.h"
#include "platform/time/locale_dates.h"
#include "platform/registry/registry_file.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace brindle {

// The settings key below HKEY_CURRENT_USER and its one section.
extern const QString SettingsKeyPath;
extern const QString SettingsSection;
// Beside it: what the result list shows beyond its four columns (the Size column's width).
extern const QString ResultsSection;

// An integer's text: "0x"/"0X" followed by hexadecimal digits (in text longer than two
// characters), otherwise leading blanks, an optional sign, then decimal digits or "$" and
// hexadecimal digits, and nothing after. Nothing for any other text or a number outside 32 bits
// (hexadecimal runs to FFFFFFFF, read as the 32-bit pattern it gives).
std::optional<qint32> parseSettingsInteger(const QString &text);

// An integer's text read, or defaultValue when it does not read.
qint32 settingsInteger(const QString &text, qint32 defaultValue);
// True when the integer read is not 0; unreadable text gives defaultValue.
bool settingsBoolean(const QString &text, bool defaultValue);

// The written forms: decimal with a "-" when negative; "1" or "0".
QString integerText(qint32 value);
QString booleanText(bool value);

// A stored list index as applied to a list of count entries: unchanged inside it, -1 (no
// selection) otherwise.
int storedListIndex(qint32 stored, int count);

// The short date format with every two-digit year made four digits, so that a stored day keeps
// its century while texts stored with two digits still read.
QString fourDigitYearFormat(const QString &shortDateFormat);

// The position that centres a window of the given extent on a screen: (screen - window) div 2,
// the division dropping the fraction toward zero.
constexpr int centredPosition(int screenExtent, int windowExtent)
{
    return (screenExtent - windowExtent) / 2;
}

// How long the window waits for its settings to be read or saved before it goes on without
// them: a home folder on a share that does not answer, or another program holding the lock.
inline constexpr std::chrono::milliseconds SettingsWait{3000};

// The registry file as a start found it: its contents, or why they could not be read.
struct LoadedSettings {
    QString file;
    std::optional<platform::RegistryHive> hive;
    QString failure;
};

// Reads `file` on a worker of `calls`, waiting up to `wait` for it: a file not read by then (its folder
// does not answer) gives "The settings could not be read: <file> does not answer".
LoadedSettings loadSettings(const QString &file, std::chrono::milliseconds wait = SettingsWait,
                            const platform::Executor &calls = platform::workerPool());

// Reads the settings section, loading the registry file once on construction and writing
// nothing: a missing key, section or value gives the default. Values are read one by one in the
// caller's order. A value that fails gives its default and the reading goes on; failure() then
// holds the error's text. A file that cannot be used fails before any value, and every value
// gives its default. Days are read in `locale`, as on the day `today`.
class SettingsReader {
public:
    explicit SettingsReader(const QString &file = platform::userRegistryPath(),
                            const platform::DateLocale &locale = platform::systemDateLocale(),
                            QDate today = QDate::currentDate(), const QString &section = SettingsSection);
    // The same from a file already loaded, as loadSettings gives it: one read for every section.
    SettingsReader(const LoadedSettings &loaded, const platform::DateLocale &locale, QDate today,
                   const QString &section = SettingsSection);

    qint32 readInteger(const QString &name, qint32 defaultValue);
    bool readBoolean(const QString &name, bool defaultValue);
    // The stored day in the short date form; text that does not read fails with
    // "'<text>' is not a valid date".
    platform::DateTime readDate(const QString &name, platform::DateTime defaultValue);

    // The stored text of name, or nothing for a missing value. A value of a type other than
    // text fails with "Invalid data type for '<name>'".
    std::optional<QString> readText(const QString &name);
    // Counts a value that did not read, with the message saying why.
    void addFailure(const QString &message) { m_failures << message; }

    // The texts of every failure so far, in order, one a line; nothing when none failed.
    std::optional<QString> failure() const;

private:
    std::optional<platform::RegistryKey> m_section;
    platform::DateLocale m_locale;
    QDate m_today;
    QStringList m_failures;
};

// Collects the values to write, in order, and saves them together. Saving is one
// read-modify-write of the registry file, so the values are written all or none.
class SettingsWriter {
public:
    explicit SettingsWriter(const platform::DateLocale &locale = platform::systemDateLocale());

    void writeInteger(const QString &name, qint32 value);
    void writeBoolean(const QString &name, bool value);
    // The day in the short date format with a four-digit year.
    void writeDate(const QString &name, platform::DateTime day);
    void writeText(const QString &name, const QString &text);
    // The values written from here on go to `section` (a key beside the settings section); with
    // `onlyIfPresent`, only when the registry has that key already, else they are dropped.
    void beginSection(const QString &section, bool onlyIfPresent = false)
    {
        m_section = section;
        m_onlyIfPresent = onlyIfPresent;
    }

    // Writes the collected values as text values of their sections, creating the key and the
    // sections when missing. Throws platform::RegistryError: the file's own error when it
    // cannot be read or parsed (the file is kept), "Failed to create key <section>" when a section
    // was missing and could not be saved, "Failed to set data for '<name>'" naming the first
    // value otherwise.
    void commit(const QString &file = platform::userRegistryPath()) const
    {
        commit(file, platform::RegistryLockWait, {});
    }
    // The same on a worker of `calls`, waiting up to `wait` for the lock and a little longer for the save:
    // a save that has not answered by then (the file's folder does not) fails with "The
    // settings could not be saved: <file> does not answer", and writes nothing later.
    void save(const QString &file, std::chrono::milliseconds wait = SettingsWait,
              const platform::Executor &calls = platform::workerPool()) const;

private:
    // `givenUp` tells, once the lock is taken, that nobody waits for the save any more.
    void commit(const QString &file, std::chrono::milliseconds lockWait, const std::function<bool()> &givenUp) const;

    struct Entry {
        QString section;
        bool onlyIfPresent;
        QString name;
        QString text;
    };
    platform::DateLocale m_locale;
    QString m_section = SettingsSection;
    bool m_onlyIfPresent = false;
    QList<Entry> m_entries;
};

} // namespace brindle
