// The records of `Brindle --list`: the date text its writer makes without formatting calls.
#include "brindle/logic/list_output.h"
#include "brindle/logic/results_export.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

QByteArray isoText(brindle::IsoDateText &text, platform::DateTime value)
{
    QByteArray out;
    text.append(out, value);
    return out;
}

} // namespace

TEST(IsoDateText, GivesTheExportsTextForEveryValue)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Edges of the calendar and of the day, days before 1899-12-30 (their fraction counted
    // away from zero), days that share a remembered place (16 apart), values that name no date.
    const double edges[] = {0, 2.0, 0.5, -0.25, -1.75, -1, 45000.999999, 45000.99999999, 45000.5,
                            45016.5, 45000.25, 45032.75, -693593, -693593.5, -693594, 2958465.99999,
                            2958466, 1e7, 1e9, -1e300, nan, inf, -inf};
    brindle::IsoDateText text;
    for (const double value : edges)
        EXPECT_EQ(isoText(text, value), brindle::isoDateTime(value).toLatin1()) << "value " << value;

    // Many values in a row, as a walk meets them: some days again and again, some once.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> anyDay(-700000, 3000000), nearDays(44990, 45010);
    for (int i = 0; i < 200000; ++i) {
        const double value = i % 4 ? nearDays(random) : anyDay(random);
        ASSERT_EQ(isoText(text, value), brindle::isoDateTime(value).toLatin1()) << "value " << value;
    }
}

TEST(ListWriter, HandsOverLargePiecesThatJoinToTheRecords)
{
    QList<QByteArray> pieces;
    brindle::ListWriter writer(brindle::ListFormat::Tsv, false, [&](const QByteArray &piece) { pieces.append(piece); });
    QByteArray expected;
    const brindle::FileDates dates{45000.5, 45001.25, std::numeric_limits<double>::quiet_NaN()};
    for (int i = 0; i < 20000; ++i) {
        const QByteArray name = "file" + QByteArray::number(i) + (i % 7 ? ".txt" : "\ttab");
        writer.add("/some/folder/", name, i, dates);
        expected += "/some/folder/" + QByteArray(name).replace("\t", "\\t") + '\t' + QByteArray::number(i)
                    + "\t2023-03-15T12:00:00\t2023-03-16T06:00:00\t\n";
    }
    writer.flush();
    EXPECT_LT(pieces.size(), 10);
    EXPECT_EQ(pieces.join(), expected);
}
