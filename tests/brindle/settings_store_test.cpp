/*
 * Checks how settings are turned into text and back, and how SettingsReader and SettingsWriter
 * work with a registry file on disk. The SettingsValues tests call plain conversion functions. The
 * fixture tests seed a file in a temporary folder or let a writer's commit create it, then read it
 * with a chosen date format and a fixed current day. A reader returns the caller's default for a
 * value it cannot use and gathers the messages in failure(), while commit throws RegistryError, so
 * the two kinds of failure are checked differently.
 */
#include "brindle/logic/settings_store.h"
#include "support/file_size_limit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace brindle;
using platform::DateLocale;
using platform::RegistryError;

namespace {

const char *const SetupSection = "[HKEY_CURRENT_USER\\Software\\Corvale\\Brindle\\1.0\\Setup]\n";

// Starts from the C locale so that the regional settings of the machine running the tests have no
// influence on how dates are written or read.
DateLocale localeWith(const char *format, QChar separator = u'/')
{
    DateLocale locale = DateLocale::fromQLocale(QLocale::c());
    locale.shortDateFormat = QString::fromLatin1(format);
    locale.dateSeparator = separator;
    return locale;
}

// The result is dereferenced unchecked, so y, m and d must name a real day.
platform::DateTime day(int y, int m, int d)
{
    return *platform::tryEncodeDate(y, m, d);
}

// The day the readers below read on.
const QDate Today(2026, 5, 14);

class SettingsStoreTest : public ::testing::Test {
protected:

    // The "registry" folder does not exist at first: seed makes it, and the first-run test relies
    // on its absence.
    QString file() const { return m_dir.path() + "/registry/user.reg"; }

    // Opening for writing empties the file, so a second seed in one test replaces the first.
    // `before` goes ahead of the Setup section, for keys of other programs.
    void seed(const QByteArray &sectionBody, const QByteArray &before = {})
    {
        QDir().mkpath(m_dir.path() + "/registry");
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Windows Registry Editor Version 5.00\n\n" + before + SetupSection + sectionBody);
    }

    // A missing file and an empty one both give an empty array.
    QByteArray contents() const
    {
        QFile f(file());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST(SettingsValues, IntegerTexts)
{
    // 77 is the fallback and marks a refused text. Leading blanks and a sign are accepted,
    // trailing characters are not, even a blank. Decimal numbers must fit 32 signed bits, but
    // hexadecimal ones may use all 32, so $ffffffff gives -1 while $100000000 is refused. The
    // lowest value is written as a subtraction because 2147483648 does not fit an int literal.
    struct Case { const char *text; qint32 value; } cases[] = {
        {"640", 640},          {"-1", -1},           {"0x320", 800},       {"0X320", 800},
        {"$320", 800},         {"800px", 77},        {"", 77},             {" 12", 12},
        {"+5", 5},             {"0x", 77},           {"0X", 77},           {"4294967296", 77},
        {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1}, {"2147483648", 77},
        {"12 ", 77},           {"- 5", 77},          {"$", 77},            {"$ffffffff", -1},
        {"0x1g", 77},          {"0x-5", 77},         {"$100000000", 77},   {"1.5", 77},
        {"0", 0},              {"007", 7},
    };
    for (const auto &c : cases)
        EXPECT_EQ(settingsInteger(QString::fromLatin1(c.text), 77), c.value) << '"' << c.text << '"';
}

TEST(SettingsValues, BooleanTexts)
{
    // The text is read as a number and anything but zero is true, so "2" and "-1" count as true.
    // "yes" is no number and gives the default, false here.
    struct Case { const char *text; bool value; } cases[] = {
        {"2", true}, {"yes", false}, {"0", false}, {"", false}, {"1", true}, {"-1", true}, {"0x0", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(settingsBoolean(QString::fromLatin1(c.text), false), c.value) << '"' << c.text << '"';
    EXPECT_EQ(booleanText(true), "1");
    EXPECT_EQ(booleanText(false), "0");
}

TEST(SettingsValues, ListIndexOutsideTheListMeansNoSelection)
{
    // Valid positions run from 0 to count - 1, so 4 of 5 is kept and 5 of 5 is not. Negative
    // values other than -1 also become -1.
    EXPECT_EQ(storedListIndex(1, 5), 1);
    EXPECT_EQ(storedListIndex(4, 5), 4);
    EXPECT_EQ(storedListIndex(9, 5), -1);
    EXPECT_EQ(storedListIndex(5, 5), -1);
    EXPECT_EQ(storedListIndex(-1, 5), -1);
    EXPECT_EQ(storedListIndex(-7, 5), -1);
}

TEST(SettingsValues, CentringDropsTheFractionTowardZero)
{
    EXPECT_EQ(centredPosition(1280, 640), 320);
    // (1025 - 450) / 2 is 287.5 and gives 287. For negative results, rounding down would give -1
    // and -21 in the two cases below instead of 0 and -20.
    EXPECT_EQ(centredPosition(1025, 450), 287);
    EXPECT_EQ(centredPosition(600, 601), 0) << "-1 div 2 is 0";
    EXPECT_EQ(centredPosition(600, 641), -20) << "-41 div 2 is -20";
}

TEST(SettingsValues, StoredDaysKeepTheirCentury)
{
    // Two year letters become four, in lower case even when given as "YY"; a format that already
    // has four is returned unchanged.
    EXPECT_EQ(fourDigitYearFormat("m/d/yy"), "m/d/yyyy");
    EXPECT_EQ(fourDigitYearFormat("dd/mm/yyyy"), "dd/mm/yyyy");
    EXPECT_EQ(fourDigitYearFormat("YY/mm/dd"), "yyyy/mm/dd");
}

TEST_F(SettingsStoreTest, FirstRunGivesEveryDefaultAndWritesNothing)
{
    SettingsReader ini(file(), localeWith("m/d/yy"), Today);
    EXPECT_EQ(ini.readInteger("Width", 640), 640);
    EXPECT_EQ(ini.readBoolean("IncludeSubs", false), false);
    EXPECT_EQ(ini.readDate("FilterDate", day(2026, 5, 14)), day(2026, 5, 14));
    EXPECT_FALSE(ini.failure());
    EXPECT_FALSE(QDir(m_dir.path() + "/registry").exists()) << "the key waits for the first save";
}

TEST_F(SettingsStoreTest, ReadsStoredTextsByTheirRules)
{
    // The hex(1) and hex(2) bytes are UTF-16 text, low byte first: 31,00,32,00 spells "12" and
    // 37,00,00,00 is "7" with its terminator.
    seed("\"Width\"=\"0x320\"\n\"Height\"=\"800px\"\n\"IncludeSubs\"=\"2\"\n\"PagePause\"=\"yes\"\n"
         "\"Left\"=hex(1):31,00,32,00\n"          // no terminating NUL
         "\"Top\"=hex(2):37,00,00,00\n"           // REG_EXPAND_SZ
         "\"NameWidth\"=hex(1):\n"                // no data: empty text, the default
         "\"FilterDate\"=\"3/7/97\"\n");
    SettingsReader ini(file(), localeWith("m/d/yy"), Today);
    EXPECT_EQ(ini.readInteger("Width", 640), 800);
    EXPECT_EQ(ini.readInteger("Height", 450), 450);
    EXPECT_EQ(ini.readInteger("Top", 0), 7);
    EXPECT_EQ(ini.readInteger("Left", 0), 12);
    EXPECT_EQ(ini.readInteger("NameWidth", 300), 300);
    // The two-digit year 97 is taken as 2097 when read in 2026, not as 1997, which is why the
    // writer stores four digits.
    EXPECT_EQ(ini.readDate("FilterDate", 0), day(2097, 3, 7));
    EXPECT_EQ(ini.readBoolean("IncludeSubs", false), true);
    EXPECT_EQ(ini.readBoolean("PagePause", false), false);
    EXPECT_FALSE(ini.failure());
}

TEST_F(SettingsStoreTest, AFailingValueGivesItsDefaultAndTheReadingGoesOn)
{
    // In the binary case the bytes spell "3/7" as UTF-16, yet the value is refused for its type.
    // In the last case both messages are kept in reading order, joined by a full stop and a line
    // break.
    struct Case { const char *name; QByteArray body; qint32 width; const char *failure; } cases[] = {
        {"a number value", "\"Width\"=\"700\"\n\"FilterDate\"=dword:00000320\n\"Top\"=\"5\"\n", 700,
         "Invalid data type for 'FilterDate'"},
        {"a binary value", "\"Width\"=\"700\"\n\"FilterDate\"=hex:33,00,2f,00,37,00,00,00\n\"Top\"=\"5\"\n", 700,
         "Invalid data type for 'FilterDate'"},
        {"a date that is no day", "\"Width\"=\"700\"\n\"FilterDate\"=\"13/45/97\"\n\"Top\"=\"5\"\n", 700,
         "'13/45/97' is not a valid date"},
        {"an empty date", "\"Width\"=\"700\"\n\"FilterDate\"=\"\"\n\"Top\"=\"5\"\n", 700,
         "'' is not a valid date"},
        {"two failures, told together", "\"Width\"=dword:00000320\n\"FilterDate\"=\"x\"\n\"Top\"=\"5\"\n", 640,
         "Invalid data type for 'Width'.\n'x' is not a valid date"},
    };
    for (const auto &c : cases) {
        seed(c.body);
        SettingsReader ini(file(), localeWith("m/d/yy"), Today);
        EXPECT_EQ(ini.readInteger("Width", 640), c.width) << c.name;
        // The default 1.0 differs from 0, so a failed read cannot pass for an empty date.
        EXPECT_EQ(ini.readDate("FilterDate", 1.0), 1.0) << c.name;
        EXPECT_EQ(ini.readInteger("Top", 99), 5) << c.name << ": the values after a failure are read";
        ASSERT_TRUE(ini.failure()) << c.name;
        EXPECT_EQ(*ini.failure(), c.failure) << c.name;
    }
}

TEST_F(SettingsStoreTest, NumberValueForAnIntegerIsAnInvalidType)
{
    seed("\"Width\"=dword:00000320\n\"Height\"=\"500\"\n");
    SettingsReader ini(file(), localeWith("m/d/yy"), Today);
    // dword 0x320 is 800, a usable width, but integers are stored as text, so the number is
    // refused and the default comes back.
    EXPECT_EQ(ini.readInteger("Width", 640), 640);
    EXPECT_EQ(ini.readInteger("Height", 450), 500);
    EXPECT_EQ(ini.failure(), "Invalid data type for 'Width'");
}

TEST_F(SettingsStoreTest, DayWrittenUnderOneOrderReadsExchangedUnderTheOther)
{
    SettingsWriter dmy(localeWith("d/m/yy"));
    dmy.writeDate("A", day(1997, 3, 7));
    dmy.writeDate("B", day(1997, 3, 13));
    dmy.commit(file());
    EXPECT_TRUE(contents().contains("\"A\"=\"7/3/1997\"\n"));

    SettingsReader mdy(file(), localeWith("m/d/yy"), Today);
    // "7/3/1997" was written as 7 March and reads as 3 July without any complaint. The 13 in B
    // cannot be a month, so that one fails and gives the default.
    EXPECT_EQ(mdy.readDate("A", 0), day(1997, 7, 3));
    EXPECT_EQ(mdy.readDate("B", 0), 0);
    EXPECT_EQ(mdy.failure(), "'13/3/1997' is not a valid date");
}

TEST_F(SettingsStoreTest, RoundTripKeepsOtherProgramsKeysAndTheCentury)
{
    const QByteArray other = "[HKEY_CURRENT_USER\\Software\\Other]\n\"Count\"=dword:00000007\n@=\"kept\"\n\n";
    seed("\"Width\"=\"1\"\n\"Custom\"=\"left alone\"\n", other);

    SettingsWriter writer(localeWith("m/d/yy"));
    // Width exists and must change where it stands; FilterType, FilterDate and IncludeSubs are new
    // and must follow Custom in the order written.
    writer.writeInteger("Width", -20);
    writer.writeInteger("FilterType", -1);
    writer.writeDate("FilterDate", day(1850, 12, 31));
    writer.writeBoolean("IncludeSubs", true);
    writer.commit(file());

    EXPECT_TRUE(contents().startsWith("Windows Registry Editor Version 5.00\n\n" + other));
    EXPECT_TRUE(contents().endsWith(QByteArray(SetupSection)
                                    + "\"Width\"=\"-20\"\n\"Custom\"=\"left alone\"\n\"FilterType\"=\"-1\"\n"
                                      "\"FilterDate\"=\"12/31/1850\"\n\"IncludeSubs\"=\"1\"\n"))
        << contents().toStdString();

    SettingsReader ini(file(), localeWith("m/d/yy"), Today);
    EXPECT_EQ(ini.readInteger("Width", 640), -20);
    EXPECT_EQ(ini.readInteger("FilterType", 1), -1);
    EXPECT_EQ(ini.readDate("FilterDate", 0), day(1850, 12, 31));
    EXPECT_TRUE(ini.readBoolean("IncludeSubs", false));
}

TEST_F(SettingsStoreTest, DaysOfEveryCenturyReadBackAsWritten)
{
    // Years are padded to four digits. Written as plain 99, the year 99 would be read back as a
    // two-digit year in another century.
    struct Case { platform::DateTime day; const char *text; } cases[] = {
        {day(1, 1, 1), "1/1/0001"},
        {day(99, 12, 31), "12/31/0099"},
        {day(1850, 12, 31), "12/31/1850"},
        {day(2026, 5, 14), "5/14/2026"},
    };
    for (const auto &c : cases) {
        SettingsWriter writer(localeWith("m/d/yy"));
        writer.writeDate("FilterDate", c.day);
        writer.commit(file());
        EXPECT_TRUE(contents().contains(QByteArray("\"FilterDate\"=\"") + c.text + "\"\n")) << c.text;
        SettingsReader ini(file(), localeWith("m/d/yy"), Today);
        EXPECT_EQ(ini.readDate("FilterDate", 0), c.day) << c.text;
    }
}

TEST_F(SettingsStoreTest, CorruptFileIsReportedAndLeftUntouched)
{
    QDir().mkpath(m_dir.path() + "/registry");
    const QByteArray corrupt = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software]\n\"Width=\"640\"\n";
    {
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(corrupt);
    }
    // Opening a corrupt file does not throw: the reader goes on with defaults, and failure() names
    // the file.
    SettingsReader ini(file(), localeWith("m/d/yy"), Today);
    EXPECT_EQ(ini.readInteger("Width", 640), 640);
    ASSERT_TRUE(ini.failure());
    EXPECT_TRUE(ini.failure()->contains(QDir::toNativeSeparators(file()))) << ini.failure()->toStdString();

    // The writer learns of the file only at commit, which must refuse to replace content it could
    // not parse, or the user's other keys would be lost.
    SettingsWriter writer(localeWith("m/d/yy"));
    writer.writeInteger("Width", 700);
    try {
        writer.commit(file());
        ADD_FAILURE() << "saved over a corrupt file";
    } catch (const RegistryError &e) {
        EXPECT_TRUE(e.message().contains("line 4")) << e.what();
    }
    EXPECT_EQ(contents(), corrupt);
}

TEST_F(SettingsStoreTest, FailedSaveNamesTheSectionOrTheFirstValue)
{
    // The write of the new file fails after the old one was read, as on a full disk.
    const auto commitLimited = [this](const SettingsWriter &writer) {
        // The header and the blank line take 38 bytes, so the section line already crosses the
        // 64-byte limit. The limit lasts only while this function runs, so the later seed can
        // write freely.
        testsupport::FileSizeLimit limit(64);
        try {
            writer.commit(file());
        } catch (const RegistryError &e) {
            return e.message();
        }
        return QString();
    };
    SettingsWriter writer(localeWith("m/d/yy"));
    writer.writeInteger("Width", 640);
    writer.writeInteger("Height", 450);

    // Without a file the Setup section would have to be created, so the message names the section.
    // Once it exists, as after the seed below, the first value written is named instead, Width and
    // not Height.
    EXPECT_EQ(commitLimited(writer), "Failed to create key Setup");
    EXPECT_FALSE(QFile::exists(file()));

    seed("\"Width\"=\"1\"\n");
    const QByteArray before = contents();
    EXPECT_EQ(commitLimited(writer), "Failed to set data for 'Width'");
    EXPECT_EQ(contents(), before);
    // No half-written file may stay beside the old one; the lock file is expected to remain.
    EXPECT_EQ(QDir(m_dir.path() + "/registry").entryList(QDir::Files | QDir::Hidden), QStringList({"user.reg", "user.reg.lock"}));
}
