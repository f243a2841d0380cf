// The main window's settings: what a start shows from the registry and what a close stores.
#include "brindle/main_form.h"
#include "form_fixture.h"
#include "platform/clock.h"
#include "platform/locale_dates.h"
#include "platform/widgets/message_box.h"
#include "support/file_size_limit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardItemModel>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

const QByteArray Header = "Windows Registry Editor Version 5.00\n\n";
const QByteArray SetupSection = "[HKEY_CURRENT_USER\\Software\\Corvale\\Brindle\\1.0\\Setup]\n";

platform::DateTime day(int y, int m, int d)
{
    return *platform::tryEncodeDate(y, m, d);
}

class SettingsFormTest : public FormFixture {
protected:
    SettingsFormTest() : m_savedLocale(platform::currentDateLocale())
    {
        platform::setClockForTesting([] { return QDateTime(QDate(2026, 5, 14), QTime(9, 0)); });
        platform::DateLocale locale = platform::DateLocale::fromQLocale(QLocale::c());
        locale.shortDateFormat = QStringLiteral("m/d/yy");
        locale.dateSeparator = u'/';
        platform::setCurrentDateLocale(locale);
    }
    ~SettingsFormTest() override
    {
        platform::setClockForTesting({});
        platform::setCurrentDateLocale(m_savedLocale);
    }

    void seed(const QByteArray &text)
    {
        QDir().mkpath(QFileInfo(registryFile()).path());
        QFile f(registryFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    void seedSetup(const QByteArray &values) { seed(Header + SetupSection + values); }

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
        if (!f.ListView1->model())
            f.ListView1->setModel(new QStandardItemModel(0, 4, &f));
        f.ReadIni();
        return f;
    }

    static QSize screen() { return QGuiApplication::primaryScreen()->geometry().size(); }

private:
    platform::DateLocale m_savedLocale;
};

} // namespace

TEST_F(SettingsFormTest, FirstRunOpensCentredWithEveryDefaultAndCloseStoresAllFourteen)
{
    platform::ScriptedMessageBoxes boxes;
    TMainForm &f = showWithColumns();
    EXPECT_EQ(f.frameGeometry().size(), QSize(640, 450));
    EXPECT_EQ(f.frameGeometry().topLeft(), QPoint((screen().width() - 640) / 2, (screen().height() - 450) / 2));
    EXPECT_EQ(f.ListView1->columnWidth(1), 85);
    EXPECT_EQ(f.ListView1->columnWidth(2), 85);
    EXPECT_EQ(f.ListView1->columnWidth(3), 85);
    EXPECT_GT(f.ListView1->width(), 300) << "the list is laid out at the window's size";
    EXPECT_EQ(f.ListView1->columnWidth(0), f.ListView1->width() - 261);
    const int listWidth = f.ListView1->width();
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

    const int nameWidth = f.ListView1->columnWidth(0);
    const QPoint at = f.frameGeometry().topLeft();
    EXPECT_TRUE(f.close());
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
    seedSetup("\"Width\"=\"0x320\"\n\"Height\"=\"$1F4\"\n\"Top\"=\"-40\"\n\"Left\"=\"5000\"\n"
              "\"CreationWidth\"=\"800px\"\n\"LastAccessWidth\"=\" 60\"\n\"LastWriteWidth\"=hex(1):37,00,30,00\n"
              "\"NameWidth\"=\"+300\"\n\"TreeViewWidth\"=\"200\"\n\"FilterType\"=\"9\"\n\"FilterColumn\"=\"2\"\n"
              "\"FilterDate\"=\"3/7/97\"\n\"IncludeSubs\"=\"2\"\n\"PagePause\"=\"yes\"\n");
    platform::ScriptedMessageBoxes boxes;
    TMainForm &f = showWithColumns();
    EXPECT_EQ(f.frameGeometry().size(), QSize(800, 500));
    EXPECT_EQ(f.frameGeometry().topLeft(), QPoint(5000, -40)) << "a position off the screen is applied unchanged";
    EXPECT_EQ(f.ListView1->columnWidth(1), 85);
    EXPECT_EQ(f.ListView1->columnWidth(2), 60);
    EXPECT_EQ(f.ListView1->columnWidth(3), 70);
    EXPECT_EQ(f.ListView1->columnWidth(0), 300);
    EXPECT_EQ(f.TreeViewPanel->width(), 200);
    EXPECT_EQ(f.FilterTypeComboBox->currentIndex(), -1);
    EXPECT_EQ(f.FilterColumnComboBox->currentText(), "Last Write");
    EXPECT_EQ(f.FilterDate, day(2097, 3, 7));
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
    f.ListView1->setColumnWidth(1, 33);
    f.TreeViewPanel->setFixedWidth(180);
    f.FilterTypeComboBox->setCurrentIndex(5);
    f.FilterDate = day(2025, 12, 24);
    f.PagePauseCheckBox->setChecked(true);

    EXPECT_TRUE(f.close());
    EXPECT_EQ(stored(), Header + SetupSection + geometry
                            + "\"TreeViewWidth\"=\"180\"\n\"FilterType\"=\"5\"\n\"FilterColumn\"=\"0\"\n"
                              "\"FilterDate\"=\"12/24/2025\"\n\"IncludeSubs\"=\"0\"\n\"PagePause\"=\"1\"\n");
}

TEST_F(SettingsFormTest, ReadingStopsAtAFailureAndTheWindowShowsDefaultsFromThere)
{
    struct Case { const char *name; QByteArray values; const char *box; } cases[] = {
        {"a day that is none", "\"Width\"=\"700\"\n\"FilterDate\"=\"13/45/97\"\n\"IncludeSubs\"=\"1\"\n",
         "'13/45/97' is not a valid date."},
        {"an empty day", "\"Width\"=\"700\"\n\"FilterDate\"=\"\"\n\"IncludeSubs\"=\"1\"\n", "'' is not a valid date."},
        {"a number value", "\"Width\"=\"700\"\n\"FilterType\"=dword:00000003\n\"IncludeSubs\"=\"1\"\n",
         "Invalid data type for 'FilterType'."},
    };
    for (const auto &c : cases) {
        seedSetup(c.values);
        platform::ScriptedMessageBoxes boxes;
        TMainForm f;
        f.show();
        ASSERT_EQ(boxes.asked().size(), 1) << c.name;
        EXPECT_EQ(boxes.asked().at(0).kind, platform::MessageKind::Error) << c.name;
        EXPECT_EQ(boxes.asked().at(0).text, c.box) << c.name;
        EXPECT_TRUE(f.isVisible()) << c.name;
        EXPECT_EQ(f.frameGeometry().width(), 700) << c.name << ": read before the failure";
        EXPECT_EQ(f.FilterDate, day(2026, 5, 14)) << c.name << ": today, not the zero day";
        EXPECT_EQ(f.FilterTypeComboBox->currentIndex(), 1) << c.name;
        EXPECT_FALSE(f.IncludeSubCheckBox->isChecked()) << c.name << ": not read after the failure";
        f.hide();
    }
}

TEST_F(SettingsFormTest, FailedSaveKeepsTheWindowOpenOnceAndALaterCloseSavesAgain)
{
    seedSetup("\"Width\"=\"700\"\n");
    const QByteArray before = stored();
    platform::ScriptedMessageBoxes boxes;
    TMainForm &f = showForm();
    {
        testsupport::FileSizeLimit full(64);
        EXPECT_FALSE(f.close());
    }
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(boxes.texts(), QStringList({"Failed to set data for 'Width'."}));
    EXPECT_EQ(stored(), before);

    EXPECT_TRUE(f.close());
    EXPECT_TRUE(stored().contains("\"PagePause\"=\"0\"\n"));
}

TEST_F(SettingsFormTest, SecondFailedSaveInARowLetsTheWindowClose)
{
    platform::ScriptedMessageBoxes boxes;
    TMainForm &f = showForm();
    QFile::remove(registryFile());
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
    platform::ScriptedMessageBoxes boxes;
    TMainForm &f = showForm();
    ASSERT_EQ(boxes.asked().size(), 1);
    EXPECT_TRUE(boxes.asked().at(0).text.contains(registryFile())) << boxes.asked().at(0).text.toStdString();
    EXPECT_TRUE(boxes.asked().at(0).text.contains("line 4")) << boxes.asked().at(0).text.toStdString();
    EXPECT_EQ(f.frameGeometry().size(), QSize(640, 450));

    EXPECT_FALSE(f.close());
    EXPECT_EQ(boxes.asked().size(), 2);
    EXPECT_TRUE(f.close());
    EXPECT_EQ(stored(), corrupt);
}
