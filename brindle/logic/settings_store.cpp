/*
 * Turns settings values into text and back, and carries them to and from the registry file. A
 * reader holds one section of a loaded hive; its typed reads all go through readText() and then a
 * parser, fall back to the caller's default, and gather failures for one message. A writer queues
 * entries in call order, and commit() applies the queue inside one updateRegistryFile() call.
 * loadSettings() and save() put that work on a worker and stop waiting after a limit.
 */
#include "brindle/logic/settings_store.h"

#include "platform/blocking_call.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <limits>
#include <memory>

namespace brindle {

const QString SettingsKeyPath = QStringLiteral("Software\\Corvale\\Brindle\\1.0");
const QString SettingsSection = QStringLiteral("Setup");
const QString ResultsSection = QStringLiteral("Results");

namespace {

// A character that is no digit at all counts as `base` itself, so the one test digit >= base
// refuses it together with an "a" in a decimal number. Empty digits give nothing, not 0.
std::optional<quint64> digitsValue(QStringView digits, int base)
{
    if (digits.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (const QChar c : digits) {
        const int digit = c >= u'0' && c <= u'9' ? c.unicode() - u'0'
                        : c >= u'a' && c <= u'f' ? c.unicode() - u'a' + 10
                        : c >= u'A' && c <= u'F' ? c.unicode() - u'A' + 10
                                                 : base;
        if (digit >= base)
            return std::nullopt;
        value = value * quint64(base) + quint64(digit);
        // Tested after each digit, so value is at most FFFFFFFF before the next one and the
        // multiplication cannot overflow 64 bits, however long the text.
        if (value > 0xFFFFFFFFull)
            return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<qint32> parseSettingsInteger(const QString &text)
{
    QStringView rest(text);
    QString hexForm;
    // Only a prefix at the very start counts: "0x1F" becomes "$1F" and takes the "$" path, while "
    // 0x10" keeps its "x" and is refused as a decimal number.
    if (rest.size() > 2 && rest[0] == u'0' && (rest[1] == u'x' || rest[1] == u'X')) {
        // rest is only a view, so the rewritten text lives in hexForm, which lasts as long as rest
        // does.
        hexForm = u'$' + rest.mid(2).toString();
        rest = hexForm;
    }
    while (!rest.isEmpty() && rest.front() == u' ')
        rest = rest.mid(1);
    bool negative = false;
    if (!rest.isEmpty() && (rest.front() == u'-' || rest.front() == u'+')) {
        negative = rest.front() == u'-';
        rest = rest.mid(1);
    }
    const bool hex = !rest.isEmpty() && rest.front() == u'$';
    const auto magnitude = digitsValue(hex ? rest.mid(1) : rest, hex ? 16 : 10);
    if (!magnitude)
        return std::nullopt;
    if (hex) {
        // A hexadecimal number is the 32-bit pattern it spells.
        const auto pattern = qint32(quint32(*magnitude));
        // "$FFFFFFFF" gives -1 and "-$FFFFFFFF" gives 1. The negation is done unsigned because the
        // pattern 80000000 has no positive counterpart in qint32.
        return negative ? qint32(0u - quint32(pattern)) : pattern;
    }
    // Widened to 64 bits before the range test, so "-2147483648" passes and "2147483648" is
    // refused rather than wrapped.
    const qint64 value = negative ? -qint64(*magnitude) : qint64(*magnitude);
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(value);
}

qint32 settingsInteger(const QString &text, qint32 defaultValue)
{
    return parseSettingsInteger(text).value_or(defaultValue);
}

bool settingsBoolean(const QString &text, bool defaultValue)
{
    // The default travels as 1 or 0 and comes back unchanged when the text does not read. A number
    // that reads is true unless it is 0, so "2" and "-1" both are.
    return settingsInteger(text, defaultValue ? 1 : 0) != 0;
}

QString integerText(qint32 value)
{
    return QString::number(value);
}

QString booleanText(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

int storedListIndex(qint32 stored, int count)
{
    return stored >= 0 && stored < count ? stored : -1;
}

// A whole run of "y" or "Y" is replaced by one "yyyy", whatever its length: "dd.MM.yy" becomes
// "dd.MM.yyyy", and "dd.MM.yyyy" stays as it is.
QString fourDigitYearFormat(const QString &shortDateFormat)
{
    QString out;
    for (qsizetype i = 0; i < shortDateFormat.size();) {
        if (shortDateFormat[i].toLower() != u'y') {
            out += shortDateFormat[i++];
            continue;
        }
        while (i < shortDateFormat.size() && shortDateFormat[i].toLower() == u'y')
            ++i;
        out += QStringLiteral("yyyy");
    }
    return out;
}

// ---- loading ----

namespace {

LoadedSettings loadedFrom(const QString &file, const std::function<platform::RegistryHive()> &load)
{
    LoadedSettings loaded{file, std::nullopt, QString()};
    try {
        loaded.hive = load();
    } catch (const platform::RegistryError &e) {
        loaded.failure = e.message();
    }
    return loaded;
}

} // namespace

LoadedSettings loadSettings(const QString &file, std::chrono::milliseconds wait, const platform::Executor &calls)
{
    // The throw below is caught by loadedFrom(), so a timeout reaches the caller as a failure
    // text, not as an exception. The worker's function holds its own copy of file, since it may
    // outlast this call.
    return loadedFrom(file, [&] {
        std::optional<platform::RegistryHive> hive =
            platform::BlockingCall(calls, QFile::encodeName(file), [file] { return platform::loadRegistryFile(file); })
                .awaitFor(wait);
        if (!hive)
            throw platform::RegistryError(QStringLiteral("The settings could not be read: %1 does not answer")
                                              .arg(QDir::toNativeSeparators(file)));
        return std::move(*hive);
    });
}

// ---- SettingsReader ----

SettingsReader::SettingsReader(const QString &file, const platform::DateLocale &locale, QDate today,
                               const QString &section)
    : SettingsReader(loadedFrom(file, [&] { return platform::loadRegistryFile(file); }), locale, today, section)
{
}

SettingsReader::SettingsReader(const LoadedSettings &loaded, const platform::DateLocale &locale, QDate today,
                               const QString &section)
    : m_locale(locale), m_today(today)
{
    if (!loaded.hive) {
        m_failures << loaded.failure;
        // m_section stays empty, which makes every later read give its default without adding a
        // further failure.
        return;
    }
    try {
        m_section = platform::RegistryKey::open(SettingsKeyPath + u'\\' + section, *loaded.hive, loaded.file);
    } catch (const platform::RegistryError &e) {
        m_failures << e.message();
    }
}

std::optional<QString> SettingsReader::failure() const
{
    if (m_failures.isEmpty())
        return std::nullopt;
    // One box tells of every value that failed; the box adds the last full stop.
    return m_failures.join(QStringLiteral(".\n"));
}

// A missing value and one of the wrong type both give nothing, but only the wrong type adds a
// failure. A stored empty text comes back as a text, not as missing.
std::optional<QString> SettingsReader::readText(const QString &name)
{
    if (!m_section)
        return std::nullopt;
    const auto value = m_section->value(name);
    if (!value)
        return std::nullopt;
    if (!value->isText()) {
        m_failures << QStringLiteral("Invalid data type for '%1'").arg(name);
        return std::nullopt;
    }
    return value->text();
}

// Text that is no integer gives the default without adding a failure, unlike text that is no date
// in readDate().
qint32 SettingsReader::readInteger(const QString &name, qint32 defaultValue)
{
    const auto text = readText(name);
    return text ? settingsInteger(*text, defaultValue) : defaultValue;
}

bool SettingsReader::readBoolean(const QString &name, bool defaultValue)
{
    const auto text = readText(name);
    return text ? settingsBoolean(*text, defaultValue) : defaultValue;
}

platform::DateTime SettingsReader::readDate(const QString &name, platform::DateTime defaultValue)
{
    const auto text = readText(name);
    if (!text)
        return defaultValue;
    if (const auto day = platform::parseShortDate(*text, m_locale, m_today))
        return *day;
    m_failures << platform::invalidDateMessage(*text);
    return defaultValue;
}

// ---- SettingsWriter ----

SettingsWriter::SettingsWriter(const platform::DateLocale &locale) : m_locale(locale) {}

// The entry takes the section and flag in force now, so a later beginSection() does not move
// values already queued.
void SettingsWriter::writeInteger(const QString &name, qint32 value)
{
    m_entries.append({m_section, m_onlyIfPresent, name, integerText(value)});
}

void SettingsWriter::writeBoolean(const QString &name, bool value)
{
    m_entries.append({m_section, m_onlyIfPresent, name, booleanText(value)});
}

void SettingsWriter::writeDate(const QString &name, platform::DateTime day)
{
    m_entries.append({m_section, m_onlyIfPresent, name, platform::formatDate(fourDigitYearFormat(m_locale.shortDateFormat), day, m_locale)});
}

void SettingsWriter::writeText(const QString &name, const QString &text)
{
    m_entries.append({m_section, m_onlyIfPresent, name, text});
}

// How much longer than the lock's deadline a save is waited for, so that a held lock fails the
// save as a held lock rather than as a file that does not answer.
constexpr std::chrono::seconds SaveAfterLock{1};

void SettingsWriter::save(const QString &file, std::chrono::milliseconds wait, const platform::Executor &calls) const
{
    // Shared ownership, because the worker may still look at the flag after save() has thrown and
    // its frame is gone. For the same reason the worker gets copies of the writer and of file.
    const auto givenUp = std::make_shared<std::atomic<bool>>(false);
    platform::BlockingCall call(calls, QFile::encodeName(file), [writer = *this, file, wait, givenUp] {
        writer.commit(file, wait, [&] { return givenUp->load(); });
        return true;
    });
    // With the default wait of 3 seconds, the lock may take 3 and the whole save 4.
    if (!call.awaitFor(wait + SaveAfterLock)) {
        givenUp->store(true);
        throw platform::RegistryError(QStringLiteral("The settings could not be saved: %1 does not answer")
                                          .arg(QDir::toNativeSeparators(file)));
    }
}

void SettingsWriter::commit(const QString &file, std::chrono::milliseconds lockWait,
                            const std::function<bool()> &givenUp) const
{
    const QString key = QStringLiteral("HKEY_CURRENT_USER\\") + SettingsKeyPath;
    bool loaded = false;
    QString missingSection;
    try {
        platform::updateRegistryFile(file, [&](platform::RegistryHive &hive) {
            // Asked before the hive is touched. loaded is still false here, so this message leaves
            // commit() unchanged.
            if (givenUp && givenUp())
                throw platform::RegistryError(QStringLiteral("The save was given up"));
            loaded = true;
            if (!hive.hasKey(key))
                hive.createKey(key);
            for (const Entry &entry : m_entries) {
                const QString section = key + u'\\' + entry.section;
                if (!hive.hasKey(section) && entry.onlyIfPresent)
                    continue;
                if (!hive.hasKey(section)) {
                    if (missingSection.isEmpty())
                        missingSection = entry.section;
                    hive.createKey(section);
                }
                hive.setValue(section, entry.name, platform::RegistryValue::fromText(entry.text));
            }
        }, lockWait);
    } catch (const platform::RegistryError &) {
        // A file that cannot be read or parsed says so itself; the failure to save the values
        // is reported in the registry's own terms.
        if (!loaded)
            throw;
        // The first missing section takes precedence over the value's name, though the error may
        // have come from any step after the file was read.
        if (!missingSection.isEmpty())
            throw platform::RegistryError(QStringLiteral("Failed to create key %1").arg(missingSection));
        throw platform::RegistryError(
            QStringLiteral("Failed to set data for '%1'").arg(m_entries.isEmpty() ? QString() : m_entries.first().name));
    }
}

} // namespace brindle
