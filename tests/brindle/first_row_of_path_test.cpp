/*
 * Checks a lookup from path to topmost row, built over a ResultModel for a fixed list of paths.
 * Each test fills a model through Rows, constructs a FirstRowOfPath on it and, in two of the
 * three, changes the model afterwards, so the answers have to follow changes made during the
 * lookup's life.
 */
#include "brindle/logic/first_row_of_path.h"

#include "brindle/logic/result_model.h"

#include <gtest/gtest.h>

#include <vector>

using brindle::FirstRowOfPath;
using brindle::ResultModel;

namespace {

// A model whose rows have the paths `paths`, in order.
struct Rows {
    explicit Rows(const QList<QByteArray> &paths)
    {
        for (const QByteArray &path : paths)
            model.append(path, {1.0, 2.0, 3.0});
        model.flush();
    }
    ResultModel model{nullptr, [](platform::DateTime) { return QString(); }};
};

} // namespace

TEST(FirstRowOfPath, FindsTheTopmostRowOfEachNotedPath)
{
    Rows rows({"/a", "/b", "/a", "/c"});
    FirstRowOfPath first(rows.model, {"/a", "/c", "/missing"});
    EXPECT_EQ(first.find("/a"), 0);
    EXPECT_EQ(first.find("/c"), 3);
    EXPECT_EQ(first.find("/missing"), -1);
    EXPECT_EQ(first.find("/b"), -1) << "a path that was not noted has no row for the walk";
}

TEST(FirstRowOfPath, FollowsItsRowsAsRowsGoAway)
{
    // The rows run /x, /a, /b, /a. The three removals leave /a, /b, /a, then /b, /a, and at last
    // /b alone, which gives the row numbers expected below.
    Rows rows({"/x", "/a", "/b", "/a"});
    FirstRowOfPath first(rows.model, {"/a", "/b"});
    rows.model.removeRows(0, 1); // a row above: the noted rows move up
    EXPECT_EQ(first.find("/a"), 0);
    EXPECT_EQ(first.find("/b"), 1);
    rows.model.removeRows(0, 1); // the noted row of /a goes: the next one of its path stands in
    EXPECT_EQ(first.find("/a"), 1);
    rows.model.removeRows(1, 1);
    EXPECT_EQ(first.find("/a"), -1);
    EXPECT_EQ(first.find("/b"), 0);
}

TEST(FirstRowOfPath, AnyOtherChangeOfTheRowsSendsEveryQuestionToASearch)
{
    struct Case {
        const char *name;
        void (*change)(ResultModel &);
        int rowOfA; // where the first /a stands after the change
    } cases[] = {
        {"a rename", [](ResultModel &m) { m.setPath(0, "/b", {}); }, 1},
        {"a sort", [](ResultModel &m) { m.reorder(std::vector<int>{2, 1, 0}); }, 1},
        {"a new search",
         [](ResultModel &m) {
             m.clear();
             m.append("/b", {1.0, 2.0, 3.0});
             m.append("/a", {1.0, 2.0, 3.0});
             m.flush();
         },
         1},
    };
    for (const Case &c : cases) {
        // The first /a starts at row 0 and /b at row 2. The rename gives /b, /a, /b, the sort /b,
        // /a, /a and the refill /b, /a, so /a is at 1 and /b at 0 each time: an answer kept from
        // before the change would fail.
        Rows rows({"/a", "/a", "/b"});
        FirstRowOfPath first(rows.model, {"/a", "/b"});
        c.change(rows.model);
        EXPECT_EQ(first.find("/a"), c.rowOfA) << c.name;
        EXPECT_EQ(first.find("/b"), rows.model.rowOfPath("/b")) << c.name;
    }
}
