// The result list: its model and view, and its header, a click on which sorts every row by the
// column clicked.
#include "brindle/forms/main_form.h"

#include "brindle/logic/result_model.h"
#include "brindle/logic/result_sort.h"
#include "platform/widgets/guard.h"

#include <QHeaderView>
#include <QTreeView>

void TMainForm::setupResultList()
{
    ListView1Items = new brindle::ResultModel(this);
    ListView1->setModel(ListView1Items);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setAllColumnsShowFocus(true);
    ListView1->setItemsExpandable(false);
    // The caption is edited in place with F2; a slow second click opens the editor too, but only
    // while one row is selected (connectDeleteRename arms it at each press), since in a multiple
    // selection a click must narrow the selection to its row.
    ListView1->setEditTriggers(QAbstractItemView::EditKeyPressed);
}

void TMainForm::connectResults()
{
    m_nameCollator = brindle::makeNameCollator();
    // The list sorts only when asked: the header reports clicks but the view never sorts itself.
    ListView1->header()->setSectionsClickable(true);
    platform::connectGuarded(ListView1->header(), &QHeaderView::sectionClicked, this,
                             &TMainForm::ListView1ColumnClick);
}

void TMainForm::ListView1ColumnClick(int Column)
{
    const brindle::SortOrder last{brindle::ResultColumn(SortColumn), SortDescending};
    const brindle::SortOrder order = brindle::sortAfterHeaderClick(last, brindle::ResultColumn(Column));
    SortColumn = int(order.column);
    SortDescending = order.descending;
    // Rows a running search found but not yet showed are sorted with the others.
    ListView1Items->flush();
    // Paths are unique but where a folder was searched twice, so rows that still stand as the
    // last sort by name left them need only turning over for the other direction.
    const bool turnOver = order.column == brindle::ResultColumn::Name && last.column == order.column
                          && m_nameSortedAt == ListView1Items->orderVersion();
    brindle::applyOrder(*ListView1Items, *ListView1->selectionModel(),
                        turnOver ? brindle::reversedOrder(*ListView1Items)
                                 : brindle::sortedOrder(*ListView1Items, order, m_nameCollator));
    if (order.column == brindle::ResultColumn::Name)
        m_nameSortedAt = ListView1Items->orderVersion();
    // From the first click on, the header's arrow shows the column and the way the rows go.
    ListView1->header()->setSortIndicatorShown(true);
    ListView1->header()->setSortIndicator(SortColumn, SortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
}
