// The result list saved as CSV: the exact bytes for hostile names, and the save through the
// window, which never leaves a partial file under the chosen name.
#include "brindle/logic/result_model.h"
#include "brindle/logic/results_export.h"
#include "brindle/forms/main_form.h"
#include "form_fixture.h"
#include "platform/widgets/message_box.h"
#include "support/file_size_limit.h"
#include "support/stuck_calls.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// 5 March 2024, 14:07:09, as a date-time value.
constexpr platform::DateTime march5 = 45356.0 + (14 * 3600 + 7 * 60 + 9) / 86400.0;

// A file that can't be opened gives "<missing>", which keeps it apart from an empty file in a
// failed comparison.
QByteArray readAll(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

TEST(ResultsExport, DatesAreLocalIsoDateAndTime)
{
    // Day 2 is 1 January 1900, so whole days count from 30 December 1899, and the fraction is the
    // time of day: 50829 / 86400 is 14:07:09. NaN and days past the last four-digit year give an
    // empty text instead of a wrong date.
    EXPECT_EQ(brindle::isoDateTime(march5), "2024-03-05T14:07:09");
    EXPECT_EQ(brindle::isoDateTime(2.0), "1900-01-01T00:00:00");
    EXPECT_EQ(brindle::isoDateTime(std::numeric_limits<double>::quiet_NaN()), "");
    EXPECT_EQ(brindle::isoDateTime(1e9), "") << "past year 9999";
}

TEST(ResultsExport, HostileNamesGiveValidQuotedUtf8)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // One row for each quoting rule: a comma, a quote, a line feed or a carriage return puts the
    // path in quotes, with inner quotes doubled. The lone byte E9 is not valid UTF-8 and is
    // spelled out as \xE9, while the valid é stays as it is. A space alone needs no quotes. The
    // NaN date becomes an empty field, seen as ",,".
    const std::vector<brindle::ResultRow> rows = {
        {1, "/d/plain.txt", {march5, march5, march5}},
        {2, "/d/a,b.txt", {2.0, nan, march5}},
        {3, "/d/say \"hi\".txt", {2.0, 2.0, 2.0}},
        {4, "/d/two\nlines", {2.0, 2.0, 2.0}},
        {5, "/d/cr\rname", {2.0, 2.0, 2.0}},
        {6, "/d/caf\xe9.txt", {2.0, 2.0, 2.0}},
        {7, "/d/\xc3\xa9t\xc3\xa9 ok", {2.0, 2.0, 2.0}},
    };
    const QByteArray day = "1900-01-01T00:00:00";
    const QByteArray expected = "Path,Creation,Last Access,Last Write\r\n"
                                "/d/plain.txt,2024-03-05T14:07:09,2024-03-05T14:07:09,2024-03-05T14:07:09\r\n"
                                "\"/d/a,b.txt\"," + day + ",,2024-03-05T14:07:09\r\n"
                                "\"/d/say \"\"hi\"\".txt\"," + day + ',' + day + ',' + day + "\r\n"
                                "\"/d/two\nlines\"," + day + ',' + day + ',' + day + "\r\n"
                                "\"/d/cr\rname\"," + day + ',' + day + ',' + day + "\r\n"
                                "/d/caf\\xE9.txt," + day + ',' + day + ',' + day + "\r\n"
                                "/d/\xc3\xa9t\xc3\xa9 ok," + day + ',' + day + ',' + day + "\r\n";
    const QByteArray csv = brindle::resultsCsv(rows);
    EXPECT_EQ(csv, expected);
    // Decoding would turn an invalid byte into a replacement character, so only valid UTF-8 comes
    // back equal.
    EXPECT_TRUE(QString::fromUtf8(csv).toUtf8() == csv) << "valid UTF-8 throughout";
}

class ExportTest : public FormFixture {
protected:
    // Stands in for the save dialog, which would otherwise wait for a user. The lambda reads
    // m_answer when it is called, so a test may set the path after the form is up.
    ExportTest()
    {
        services().chooseSaveFile = [this](QWidget *, const QString &caption, const QString &, const QString &) {
            m_captions << caption;
            return m_answer;
        };
    }

    // The rows go in unsorted, "b,1" before "a", so that an export in path order would be noticed.
    // They are only appended here; a test that needs them flushed does so itself.
    TMainForm &formWithRows()
    {
        TMainForm &f = showFilesFound();
        f.ListView1Items->append("/d/b,1", {march5, march5, march5});
        f.ListView1Items->append("/d/a", {2.0, 2.0, 2.0});
        return f;
    }

    QString m_answer;
    QStringList m_captions;
};

TEST_F(ExportTest, ExportWritesTheRowsInTheirOrderToTheChosenFile)
{
    TMainForm &f = formWithRows();
    m_answer = QString::fromUtf8(root()) + "/results.csv";
    platform::ScriptedMessageBoxes boxes(messageBoxes());
    f.ExportResults1->trigger();
    EXPECT_EQ(m_captions, QStringList({"Export Results"}));
    EXPECT_TRUE(boxes.asked().isEmpty());
    f.ListView1Items->flush();
    EXPECT_EQ(readAll(m_answer), brindle::resultsCsv(f.ListView1Items->rows()));
    // Comparing with resultsCsv() alone would also pass if both sides held no rows; this shows
    // that the first row is there, first and quoted.
    EXPECT_TRUE(readAll(m_answer).startsWith("Path,Creation,Last Access,Last Write\r\n\"/d/b,1\","));

    // Cancelling the dialog writes nothing.
    QFile::remove(m_answer);
    // The old file was removed first, so any file found afterwards must come from the cancelled
    // export. The path is spelled out below because m_answer is now empty.
    m_answer.clear();
    f.ExportResults1Click();
    EXPECT_FALSE(QFile::exists(QString::fromUtf8(root()) + "/results.csv"));
}

TEST_F(ExportTest, TheWindowAnswersWhileTheChosenFileSystemDoesNot)
{
    TMainForm &f = formWithRows();
    mkdir("stuck");
    m_answer = QString::fromUtf8(root()) + "/stuck/results.csv";
    // Holds calls on paths with "/stuck/" in them, like a file system that has stopped answering.
    // It is set up after the folder is made, so the save is what gets held.
    StuckCalls stuck("/stuck/");
    bool ranMeanwhile = false;
    // Runs while the save is held and then lets it go. If the window blocked without handling
    // events, this would not get its turn and the flag would stay false.
    const auto answer = stuck.whenHeld([&] {
        ranMeanwhile = true;
        stuck.release();
    });
    platform::ScriptedMessageBoxes boxes(messageBoxes());
    f.ExportResults1Click();
    EXPECT_TRUE(ranMeanwhile) << "events ran while the file was saved";
    EXPECT_TRUE(boxes.asked().isEmpty());
    // The full content shows that the export returns only after the delayed save has finished.
    EXPECT_EQ(readAll(m_answer), brindle::resultsCsv(f.ListView1Items->rows()));
}

TEST_F(ExportTest, AFailedWriteIsReportedAndLeavesNoPartialFile)
{
    TMainForm &f = formWithRows();
    const QString dir = QString::fromUtf8(root());
    m_answer = dir + "/results.csv";
    {
        // The inner scope closes the file, and so flushes "old" to disk, before the size limit
        // starts.
        QFile old(m_answer);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    {
        // The disk fills after a few bytes.
        const testsupport::FileSizeLimit limit(16);
        platform::ScriptedMessageBoxes boxes(messageBoxes());
        f.ExportResults1Click();
        // An ASSERT, because the next lines index the first box.
        ASSERT_EQ(boxes.asked().size(), 1) << readAll(m_answer).toStdString();
        EXPECT_EQ(boxes.asked()[0].kind, platform::MessageKind::Information);
        // Only the text up to the colon is fixed; the reason after it comes from the system.
        EXPECT_TRUE(boxes.asked()[0].text.startsWith("Couldn't export the results to " + m_answer + ": "))
            << boxes.asked()[0].text.toStdString();
    }
    EXPECT_EQ(readAll(m_answer), "old") << "the file there before is as it was";
    // QDir::Hidden is needed to catch a temporary whose name starts with a dot.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList({"results.csv"})) << "no temporary left";

    // A second way to fail: the folder doesn't exist, so the file can't even be created. The size
    // limit is no longer in force here.
    m_answer = dir + "/missing/results.csv";
    platform::ScriptedMessageBoxes boxes(messageBoxes());
    f.ExportResults1Click();
    EXPECT_EQ(boxes.asked().size(), 1);
    EXPECT_FALSE(QFile::exists(m_answer));
}
