// The main window's settings: what a start shows from the registry and what a close stores.
#include "brindle/forms/main_form.h"
#include "form_fixture.h"
#include "platform/time/locale_dates.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/report_view.h"
#include "support/file_size_limit.h"
#include "support/held_lock.h"
#include "support/stuck_calls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace {

const QByteArray Header = "Windows Registry Editor Version 5.00\n\n";
const QByteArray SetupSection = "[HKEY_CURRENT_USER\\Software\\Corvale\\Brindle\\1.0\\Setup]\n";

// For real calendar days only: the optional is dereferenced without a check.
platform::DateTime day(int y, int m, int d)
{
    return *platform::tryEncodeDate(y, m, d);
}

// Fixes the clock and the date format before a window is made, so that defaults and stored dates
// are the same on each machine and day. Tests seed the registry file, show a window, close it and
// compare the file's bytes.
class SettingsFormTest : public FormFixture {
protected:
    SettingsFormTest()
    {
        // The default filter date comes from this clock, hence the 5/14/2026 expected in several
        // tests.
        services().clock = [] { return QDateTime(QDate(2026, 5, 14), QTime(9, 0)); };
        platform::DateLocale locale = platform::DateLocale::fromQLocale(QLocale::c());
        // The short format has a two-digit year, yet the window is expected to store four digits;
        // with another format the stored texts below would not match.
        locale.shortDateFormat = QStringLiteral("m/d/yy");
        locale.dateSeparator = u'/';
        services().dateLocale = locale;
    }

    // Replaces the whole file, creating its folder first because a first run has none. The data
    // reaches the disk when `f` is destroyed on return. A failed ASSERT leaves only this function,
    // not the calling test.
    void seed(const QByteArray &text)
    {
        QDir().mkpath(QFileInfo(registryFile()).path());
        QFile f(registryFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    void seedSetup(const QByteArray &values) { seed(Header + SetupSection + values); }

    // A missing or unreadable file gives an empty array, the same as an empty file, so tests that
    // care about the difference ask QFile::exists.
    QByteArray stored() const
    {
        QFile f(registryFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The window shown, its result list given the four columns a search fills, and the
    // settings read again so that the column widths apply.
    TMainForm &showWithColumns()
    {
        TMainForm &f = showForm();
        // Column widths can be set only on columns that exist. The four-column stand-by model is
        // therefore set only where the window has no model yet, and ReadIni then runs a second
        // time.
        if (!f.ListView1->model())
            f.ListView1->setModel(new QStandardItemModel(0, 4, &f));
        f.ReadIni();
        return f;
    }

    // The full screen area, without subtracting panels or docks, since the window centres itself
    // on that.
    static QSize screen() { return QGuiApplication::primaryScreen()->geometry().size(); }

    // Waits until the window is on the screen and the error box that waits for it has come.
    static void waitForTheBox(TMainForm &form, const platform::ScriptedMessageBoxes &boxes)
    {
        // Both waits run the event loop, which the delayed box needs in order to appear. They are
        // EXPECTs and do not stop the caller, so callers check the number of boxes before they
        // index them.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !boxes.asked().isEmpty(); })) << "no error box came";
    }
};

} // namespace

TEST_F(SettingsFormTest, FirstRunOpensCentredWithEveryDefaultAndCloseStoresAllFourteen)
{
    platform::ScriptedMessageBoxes boxes(messageBoxes());
    TMainForm &f = showWithColumns();
    EXPECT_EQ(f.frameGeometry().size(), QSize(640, 450));
    // Integer halves of the space left over: on a 1920 by 1080 screen the corner would be at (640,
    // 315).
    EXPECT_EQ(f.frameGeometry().topLeft(), QPoint((screen().width() - 640) / 2, (screen().height() - 450) / 2));
    EXPECT_EQ(f.ListView1->columnWidth(1), 85);
    EXPECT_EQ(f.ListView1->columnWidth(2), 85);
    EXPECT_EQ(f.ListView1->columnWidth(3), 85);
    EXPECT_GT(f.ListView1->width(), 300) << "the list is laid out at the window's size";
    // The name column takes what is left of the list's width after 261, of which the three date
    // columns use 3 * 85 = 255.
    EXPECT_EQ(f.ListView1->columnWidth(0), f.ListView1->width() - 261);
    const int listWidth = f.ListView1->width();
    // The list sits on the second page, hidden at the start. Showing that page must not change its
    // width, or the name column worked out from the earlier width would no longer fit.
    f.PageControl1->setCurrentIndex(1);
    EXPECT_EQ(f.ListView1->width(), listWidth) << "the width it shows with";
    f.PageControl1->setCurrentIndex(0);
    EXPECT_EQ(f.TreeViewPanel->width(), 161);
    EXPECT_EQ(f.FilterColumnComboBox->currentText(), "Last Access");
    EXPECT_EQ(f.FilterTypeComboBox->currentText(), "<");
    EXPECT_EQ(f.FilterDate, day(2026, 5, 14));
    EXPECT_FALSE(f.IncludeSubCheckBox->isChecked());
    EXPECT_FALSE(f.PagePauseCheckBox->isChecked());
    EXPECT_TRUE(boxes.asked().isEmpty()) << boxes.texts().join('\n').toStdString();
    // Not even the folder may appear, so this looks for the folder and not just for the file.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(registryFile()).path())) << "a start writes nothing";

    // Taken before the close, as the stored texts have to match what the window showed at that
    // moment.
    const int nameWidth = f.ListView1->columnWidth(0);
    const QPoint at = f.frameGeometry().topLeft();
    EXPECT_TRUE(f.close());
    // The complete file: the parent key as an empty section, then Setup with its fourteen values
    // in the order they are stored. The indexes of the filter boxes are stored, not their texts,
    // so "Last Access" and "<" both become 1.
    const QByteArray expected = Header + "[HKEY_CURRENT_USER\\Software\\Corvale\\Brindle\\1.0]\n\n" + SetupSection
                            + QStringLiteral("\"Width\"=\"640\"\n\"Height\"=\"450\"\n\"Top\"=\"%1\"\n\"Left\"=\"%2\"\n"
                                             "\"NameWidth\"=\"%3\"\n")
                                  .arg(at.y()).arg(at.x()).arg(nameWidth).toUtf8()
                            + "\"CreationWidth\"=\"85\"\n\"LastAccessWidth\"=\"85\"\n\"LastWriteWidth\"=\"85\"\n"
                              "\"TreeViewWidth\"=\"161\"\n\"FilterType\"=\"1\"\n\"FilterColumn\"=\"1\"\n"
                              "\"FilterDate\"=\"5/14/2026\"\n\"IncludeSubs\"=\"0\"\n\"PagePause\"=\"0\"\n";
    EXPECT_EQ(stored().toStdString(), expected.toStdString());
}

TEST_F(SettingsFormTest, StoredTextsAreReadByTheirRules)
{
    // Whole numbers may be hexadecimal with "0x" or "$": 0x320 is 800 and $1F4 is 500. A leading
    // space or plus sign is accepted, but trailing letters spoil the number, so "800px" falls back
    // to the default of 85.
    seedSetup("\"Width\"=\"0x320\"\n\"Height\"=\"$1F4\"\n\"Top\"=\"-40\"\n\"Left\"=\"5000\"\n"
              "\"CreationWidth\"=\"800px\"\n\"LastAccessWidth\"=\" 60\"\n\"LastWriteWidth\"=hex(1):37,00,30,00\n"
              "\"NameWidth\"=\"+300\"\n\"TreeViewWidth\"=\"200\"\n\"FilterType\"=\"9\"\n\"FilterColumn\"=\"2\"\n"
              "\"FilterDate\"=\"3/7/97\"\n\"IncludeSubs\"=\"2\"\n\"PagePause\"=\"yes\"\n");
    platform::ScriptedMessageBoxes boxes(messageBoxes());
    TMainForm &f = showWithColumns();
    EXPECT_EQ(f.frameGeometry().size(), QSize(800, 500));
    EXPECT_EQ(f.frameGeometry().topLeft(), QPoint(5000, -40)) << "a position off the screen is applied unchanged";
    EXPECT_EQ(f.ListView1->columnWidth(1), 85);
    EXPECT_EQ(f.ListView1->columnWidth(2), 60);
    // The hex(1) value is text given as bytes, two per character with the low byte first: 37 00 30
    // 00 reads as "70". It has no terminating zero and must be accepted without one.
    EXPECT_EQ(f.ListView1->columnWidth(3), 70);
    EXPECT_EQ(f.ListView1->columnWidth(0), 300);
    EXPECT_EQ(f.TreeViewPanel->width(), 200);
    // 9 lies beyond the last entry of the box, so nothing is selected. The close then stores that
    // state as -1.
    EXPECT_EQ(f.FilterTypeComboBox->currentIndex(), -1);
    EXPECT_EQ(f.FilterColumnComboBox->currentText(), "Last Write");
    // With the clock in 2026, the two-digit year 97 is taken as 2097 and not as 1997.
    EXPECT_EQ(f.FilterDate, day(2097, 3, 7));
    // A number other than zero counts as set, and the close writes it back as 1. "yes" is not a
    // number, so PagePause keeps its default, off.
    EXPECT_TRUE(f.IncludeSubCheckBox->isChecked());
    EXPECT_FALSE(f.PagePauseCheckBox->isChecked());
    EXPECT_TRUE(boxes.asked().isEmpty()) << boxes.texts().join('\n').toStdString();

    EXPECT_TRUE(f.close());
    EXPECT_TRUE(stored().contains("\"FilterType\"=\"-1\"\n"));
    EXPECT_TRUE(stored().contains("\"FilterDate\"=\"3/7/2097\"\n")) << "the century is kept";
    EXPECT_TRUE(stored().contains("\"IncludeSubs\"=\"1\"\n\"PagePause\"=\"0\"\n"));
}

TEST_F(SettingsFormTest, ClosingMaximizedKeepsTheStoredGeometryAndColumns)
{
    const QByteArray geometry = "\"Width\"=\"700\"\n\"Height\"=\"400\"\n\"Top\"=\"10\"\n\"Left\"=\"20\"\n"
                                "\"NameWidth\"=\"250\"\n\"CreationWidth\"=\"90\"\n\"LastAccessWidth\"=\"91\"\n"
                                "\"LastWriteWidth\"=\"92\"\n";
    seedSetup(geometry + "\"TreeViewWidth\"=\"170\"\n\"FilterType\"=\"2\"\n\"FilterColumn\"=\"0\"\n"
                         "\"FilterDate\"=\"1/2/2024\"\n\"IncludeSubs\"=\"0\"\n\"PagePause\"=\"0\"\n");
    TMainForm &f = showWithColumns();
    f.showMaximized();
    ASSERT_TRUE(f.isMaximized());
    // A column width changed while maximized must not be stored; the 90 read at the start has to
    // survive. The tree width and the filter settings changed below are stored in spite of the
    // maximized state.
    f.ListView1->setColumnWidth(1, 33);
    f.TreeViewPanel->setFixedWidth(180);
    f.FilterTypeComboBox->setCurrentIndex(5);
    f.FilterDate = day(2025, 12, 24);
    f.PagePauseCheckBox->setChecked(true);

    EXPECT_TRUE(f.close());
    // Compares the whole file, so it also catches a geometry value that is written again in
    // another place or form.
    EXPECT_EQ(stored(), Header + SetupSection + geometry
                            + "\"TreeViewWidth\"=\"180\"\n\"FilterType\"=\"5\"\n\"FilterColumn\"=\"0\"\n"
                              "\"FilterDate\"=\"12/24/2025\"\n\"IncludeSubs\"=\"0\"\n\"PagePause\"=\"1\"\n");
}

TEST_F(SettingsFormTest, ABadValueCostsOnlyItselfAndItsBoxStandsOverTheShownWindow)
{
    // Each case damages one value: `box` is the message it must cause and `storedAfter` the line
    // the close writes in its place. The dword cases have a usable number, 3 or 800, but the wrong
    // type, so they too fall back to the default and are stored as text.
    struct Case { const char *name; QByteArray bad; const char *box; QByteArray storedAfter; } cases[] = {
        {"a day that is none", "\"FilterDate\"=\"13/45/97\"\n", "'13/45/97' is not a valid date.",
         "\"FilterDate\"=\"5/14/2026\"\n"},
        {"an empty day", "\"FilterDate\"=\"\"\n", "'' is not a valid date.", "\"FilterDate\"=\"5/14/2026\"\n"},
        {"a number value", "\"FilterType\"=dword:00000003\n", "Invalid data type for 'FilterType'.",
         "\"FilterType\"=\"1\"\n"},
        {"a number value for the tree's width", "\"TreeViewWidth\"=dword:00000320\n",
         "Invalid data type for 'TreeViewWidth'.", "\"TreeViewWidth\"=\"161\"\n"},
    };
    for (const auto &c : cases) {
        seedSetup("\"Width\"=\"700\"\n\"Height\"=\"420\"\n" + c.bad
                  + "\"FilterColumn\"=\"2\"\n\"IncludeSubs\"=\"1\"\n\"PagePause\"=\"1\"\n");
        platform::ScriptedMessageBoxes boxes(messageBoxes());
        // A window of its own for each case, destroyed at the end of the round, so that each
        // seeded file is read by a fresh start.
        TMainForm f(services());
        f.show();
        // The failure is known while the window is being built, but the box is held back until
        // events run, so none may have come when show() returns.
        EXPECT_TRUE(boxes.asked().isEmpty()) << c.name << ": the box waits for the window";
        waitForTheBox(f, boxes);
        ASSERT_EQ(boxes.asked().size(), 1) << c.name;
        EXPECT_EQ(boxes.asked().at(0).kind, platform::MessageKind::Error) << c.name;
        EXPECT_EQ(boxes.asked().at(0).text, c.box) << c.name;
        EXPECT_TRUE(f.isVisible()) << c.name;
        EXPECT_EQ(f.frameGeometry().height(), 420) << c.name << ": the stored outer size";
        EXPECT_EQ(f.FilterDate, day(2026, 5, 14)) << c.name << ": today, not the zero day";
        EXPECT_EQ(f.FilterTypeComboBox->currentIndex(), 1) << c.name;
        EXPECT_EQ(f.FilterColumnComboBox->currentIndex(), 2) << c.name << ": read after the failure";
        EXPECT_TRUE(f.IncludeSubCheckBox->isChecked()) << c.name << ": read after the failure";
        EXPECT_TRUE(f.PagePauseCheckBox->isChecked()) << c.name << ": read after the failure";

        EXPECT_TRUE(f.close()) << c.name;
        EXPECT_TRUE(stored().contains(c.storedAfter)) << c.name << ": the bad value's default";
        EXPECT_TRUE(stored().contains("\"Height\"=\"420\"\n")) << c.name;
        EXPECT_TRUE(stored().contains("\"FilterColumn\"=\"2\"\n\"IncludeSubs\"=\"1\"\n\"PagePause\"=\"1\"\n"))
            << c.name << ": the good values are kept";
        // The close replaces the bad value without complaining again, so the count stays at one.
        EXPECT_EQ(boxes.asked().size(), 1) << c.name << ": the box comes once";
    }
}

TEST_F(SettingsFormTest, FilterDateOfTheYearOneSurvivesARestart)
{
    // The year must be read and written with four digits: a short "1" or "01" would be open to the
    // same reading that turns 97 into 2097.
    seedSetup("\"FilterDate\"=\"1/1/0001\"\n");
    platform::ScriptedMessageBoxes boxes(messageBoxes());
    TMainForm &f = showForm();
    EXPECT_EQ(f.FilterDate, day(1, 1, 1));
    EXPECT_TRUE(f.close());
    EXPECT_TRUE(stored().contains("\"FilterDate\"=\"1/1/0001\"\n"));
    EXPECT_TRUE(boxes.asked().isEmpty()) << boxes.texts().join('\n').toStdString();
}

TEST_F(SettingsFormTest, FailedSaveKeepsTheWindowOpenOnceAndALaterCloseSavesAgain)
{
    seedSetup("\"Width\"=\"700\"\n");
    const QByteArray before = stored();
    platform::ScriptedMessageBoxes boxes(messageBoxes());
    TMainForm &f = showForm();
    {
        // The header and the Setup line alone take 38 + 55 = 93 bytes, more than the limit of 64,
        // so the save cannot succeed. The block ends before the second close, which lifts the
        // limit again.
        testsupport::FileSizeLimit full(64);
        EXPECT_FALSE(f.close());
    }
    EXPECT_TRUE(f.isVisible());
    // One box for the whole save: it names the first value that failed and does not go on through
    // the other thirteen.
    EXPECT_EQ(boxes.texts(), QStringList({"Failed to set data for 'Width'."}));
    // The failed save must leave the old file complete, not shortened or half written.
    EXPECT_EQ(stored(), before);

    EXPECT_TRUE(f.close());
    EXPECT_TRUE(stored().contains("\"PagePause\"=\"0\"\n"));
}

TEST_F(SettingsFormTest, SecondFailedSaveInARowLetsTheWindowClose)
{
    platform::ScriptedMessageBoxes boxes(messageBoxes());
    TMainForm &f = showForm();
    // Without a file the Setup key has to be created first, so the failure is reported for the
    // key. With the key already there, the message names the first value instead.
    QFile::remove(registryFile());
    // Stays in force to the end of the test, so both closes fail. The first keeps the window open;
    // the second shows its box too but lets the window go, or a full disk would make it impossible
    // to close.
    testsupport::FileSizeLimit full(64);
    EXPECT_FALSE(f.close());
    EXPECT_TRUE(f.close());
    EXPECT_EQ(boxes.texts(), QStringList({"Failed to create key Setup.", "Failed to create key Setup."}));
    EXPECT_FALSE(QFile::exists(registryFile()));
}

TEST_F(SettingsFormTest, CorruptRegistryFileIsReportedAndNeverOverwritten)
{
    const QByteArray corrupt = Header + SetupSection + "\"Width\"=\"700\n";
    seed(corrupt);
    platform::ScriptedMessageBoxes boxes(messageBoxes());
    TMainForm &f = showForm();
    waitForTheBox(f, boxes);
    ASSERT_EQ(boxes.asked().size(), 1);
    EXPECT_TRUE(boxes.asked().at(0).text.contains(registryFile())) << boxes.asked().at(0).text.toStdString();
    EXPECT_TRUE(boxes.asked().at(0).text.contains("line 4")) << boxes.asked().at(0).text.toStdString();
    // The readable part of a damaged file is not used either: all sizes are the defaults.
    EXPECT_EQ(f.frameGeometry().size(), QSize(640, 450));

    // A save would have to rewrite a file that could not be understood, so it fails like any other
    // failed save: the first close is refused with a box, the second succeeds and the bytes stay
    // as they were.
    EXPECT_FALSE(f.close());
    EXPECT_EQ(boxes.asked().size(), 2);
    EXPECT_TRUE(f.close());
    EXPECT_EQ(stored(), corrupt);
}

namespace {

// The text without the lines of the values the window stores in the Setup key: what a close
// must leave byte for byte.
QByteArray withoutSettingsValues(const QByteArray &text)
{
    // The fourteen values of the Setup key. SizeWidth is not among them because it is stored in a
    // key of its own.
    static const char *const Names[] = {"Width", "Height", "Top", "Left", "CreationWidth", "LastAccessWidth",
                                        "LastWriteWidth", "NameWidth", "TreeViewWidth", "FilterType",
                                        "FilterColumn", "FilterDate", "IncludeSubs", "PagePause"};
    QByteArray out;
    // The names count only inside the Setup section. A "Width" under another key belongs to
    // someone else and has to stay in the result.
    bool inSetup = false;
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype newline = text.indexOf('\n', at);
        // The line end is kept as part of the line, so a changed line end shows up in the
        // comparison. A last line without one runs to the end of the text.
        const qsizetype end = newline < 0 ? text.size() : newline + 1;
        const QByteArray line = text.mid(at, end - at);
        at = end;
        // Trimming both sides drops "\r\n" as well as "\n", so the section is recognised in files
        // of either style.
        if (line.startsWith('['))
            inSetup = line.trimmed() == SetupSection.trimmed();
        // The quotes and the equals sign are part of the match, so "Width" does not also hit
        // "NameWidth".
        const bool setting = inSetup && std::any_of(std::begin(Names), std::end(Names), [&](const char *name) {
            return line.startsWith('"' + QByteArray(name) + "\"=");
        });
        if (!setting)
            out += line;
    }
    return out;
}

} // namespace

TEST_F(SettingsFormTest, StartChangesNothingOnDiskAndCloseOnlyTheSettingsValues)
{
    // The section line ends in a bare line feed; that is cut off and replaced so that the seeded
    // file uses one style throughout.
    const QByteArray crlfSetup = SetupSection.chopped(1) + "\r\n";
    struct Case {
        const char *name;
        QByteArray before;
        int width;        // as read at the start
        QByteArray added; // what the close adds besides the values
    } cases[] = {
        {"a CRLF file with comments, bytes that are not UTF-8 and unknown types",
         "Windows Registry Editor Version 5.00\r\n\r\n; kept by hand\r\n"
         "[HKEY_CURRENT_USER\\Software\\Caf\xe9]\r\n\"N\xe4me\"=\"\xff\xfe\"\r\n\"Q\"=hex(b):01,00,00,00,00,00,00,00\r\n"
         "\"Blob\"=hex:00,01,\\\r\n  02\r\n\r\n"
         + crlfSetup + "; the window's own\r\n\"Width\"=\"700\"\r\n\"Custom\"=\"left alone\"\r\n\r\n"
         "[HKEY_LOCAL_MACHINE\\Software\\Elsewhere]\r\n\"x\"=dword:00000001\r\n",
         700, ""},
        {"the settings last, without a final line end", Header + "[HKEY_CURRENT_USER\\Software\\Other]\n@=\"x\"\n\n"
                                                        + SetupSection + "\"Width\"=\"700\"",
         700, ""},
        {"no settings yet", Header + "[HKEY_CURRENT_USER\\Software\\Other]\n\"Width\"=\"1\"\n", 640,
         "\n[HKEY_CURRENT_USER\\Software\\Corvale\\Brindle\\1.0]\n\n" + SetupSection},
    };
    for (const auto &c : cases) {
        seed(c.before);
        // The close of the previous round may have left its lock file behind. Without removing it,
        // the folder listing below could not show that a start creates nothing.
        QFile::remove(registryFile() + ".lock");
        {
            // The block destroys the window before the file is compared, so writes made during
            // destruction would be noticed too.
            TMainForm f(services());
            f.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&f)) << c.name;
            EXPECT_EQ(stored(), c.before) << c.name << ": a start writes nothing";
            EXPECT_EQ(QDir(QFileInfo(registryFile()).path()).entryList(QDir::Files), QStringList({"user.reg"}))
                << c.name;
            EXPECT_EQ(f.frameGeometry().width(), c.width) << c.name;
            EXPECT_TRUE(f.close()) << c.name;
        }
        // In the third case the other key's Width of 1 is neither read, as the window opens 640
        // wide, nor changed. The close adds just the two new sections.
        EXPECT_EQ(withoutSettingsValues(stored()).toStdString(), (withoutSettingsValues(c.before) + c.added).toStdString())
            << c.name;
        // The line end is left out of the searched text because the first file uses "\r\n".
        EXPECT_TRUE(stored().contains("\"PagePause\"=\"0\"")) << c.name;
    }
}

TEST_F(SettingsFormTest, ReadOnlyRegistryFileIsNotReplaced)
{
    seedSetup("\"Width\"=\"700\"\n");
    const QByteArray before = stored();
    // Done after seeding, which needs to write. On POSIX a read-only file can still be replaced by
    // renaming another over it, as that needs rights on the folder only, so a failing save has to
    // come from respecting the file's own permissions.
    ASSERT_TRUE(QFile::setPermissions(registryFile(), QFileDevice::ReadOwner | QFileDevice::ReadUser));
    platform::ScriptedMessageBoxes boxes(messageBoxes());
    TMainForm &f = showForm();
    EXPECT_FALSE(f.close());
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(boxes.texts(), QStringList({"Failed to set data for 'Width'."}));
    EXPECT_EQ(stored(), before);
    EXPECT_FALSE(QFileInfo(registryFile()).permissions() & QFileDevice::WriteOwner);
}

TEST_F(SettingsFormTest, TheSizeColumnsWidthIsKeptBesideSetupOnceItDiffersFromItsDefault)
{
    {
        // 70 is the default, and at that width the key is not written at all: the full text
        // expected after a first run has no Results section.
        TMainForm &f = showForm();
        EXPECT_EQ(f.ListView1->columnWidth(int(brindle::ResultColumn::Size)), 70);
        f.ListView1->setColumnWidth(int(brindle::ResultColumn::Size), 123);
        EXPECT_TRUE(f.close());
    }
    const QByteArray text = stored();
    EXPECT_TRUE(text.contains("[HKEY_CURRENT_USER\\Software\\Corvale\\Brindle\\1.0\\Results]\n\"SizeWidth\"=\"123\"\n"))
        << text.toStdString();
    // A second window on the same services reads the file anew, so 123 can only come from what the
    // first one stored.
    TMainForm again(services());
    again.show();
    EXPECT_EQ(again.ListView1->columnWidth(int(brindle::ResultColumn::Size)), 123);
}

// Another program saving its own keys holds the registry's lock; a home folder on a share that
// does not answer never answers the read or the save. Neither may hold up the start or the close
// longer than the settings' wait.
TEST_F(SettingsFormTest, ALockHeldByAnotherProgramNeitherHoldsUpTheStartNorLetsTheCloseWrite)
{
    seedSetup("\"Width\"=\"700\"\n");
    const QByteArray before = stored();
    // Set before the window starts, to keep the refused close short.
    services().settingsWait = std::chrono::milliseconds(100);
    platform::ScriptedMessageBoxes boxes(messageBoxes());
    // The lock is a separate file beside the registry file, named with ".lock" appended;
    // encodeName turns the name into the bytes the file system uses.
    HeldLock other(QFile::encodeName(registryFile() + ".lock"));
    ASSERT_TRUE(other.held());

    TMainForm &f = showForm();
    EXPECT_EQ(f.frameGeometry().width(), 700) << "reading takes no lock";
    EXPECT_FALSE(f.close());
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(boxes.texts(), QStringList({"Cannot lock " + registryFile() + ".lock: another program holds it."}));
    EXPECT_EQ(stored(), before);

    // With the lock free the next close saves as usual: the earlier failure has kept the window
    // open but has not given up on the settings.
    other.release();
    EXPECT_TRUE(f.close());
    EXPECT_TRUE(stored().contains("\"PagePause\"=\"0\"\n"));
}

TEST_F(SettingsFormTest, ASettingsFileThatNeverAnswersLeavesTheDefaultsAndTheCloseSaysSo)
{
    seedSetup("\"Width\"=\"700\"\n");
    const QByteArray before = stored();
    services().settingsWait = std::chrono::milliseconds(100);
    platform::ScriptedMessageBoxes boxes(messageBoxes());
    // Starts after the file is seeded and before the window is shown, so both the read at the
    // start and the later saves meet a file that does not answer.
    StuckCalls stuck("user.reg");

    TMainForm &f = showForm();
    waitForTheBox(f, boxes);
    EXPECT_EQ(boxes.texts(), QStringList({"The settings could not be read: " + registryFile() + " does not answer."}));
    // The stored width of 700 never arrived, so the window comes up with its default size and does
    // not wait longer for it.
    EXPECT_EQ(f.frameGeometry().size(), QSize(640, 450));

    EXPECT_FALSE(f.close());
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(boxes.texts().last(), "The settings could not be saved: " + registryFile() + " does not answer.");
    EXPECT_TRUE(f.close()) << "a second failed save lets the window close";
    // One box for the failed read and one for each of the two failed saves.
    EXPECT_EQ(boxes.texts().size(), 3);
    EXPECT_EQ(stored(), before);
}
