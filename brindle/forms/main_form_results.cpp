// The result list: its model and view, and its header, a click on which sorts every row by the
// column clicked.
#include "brindle/forms/main_form.h"

#include "brindle/logic/result_model.h"
#include "brindle/logic/result_sort.h"
#include "platform/widgets/guard.h"
#include "platform/widgets/report_view.h"

#include <QHeaderView>
#include <QPromise>
#include <QThreadPool>

#include <memory>
#include <utility>

void TMainForm::setupResultList()
{
    ListView1Items = new brindle::ResultModel(this, brindle::ResultModel::shortDates(m_services.dateLocale));
    ListView1->setModel(ListView1Items);
    // The caption is edited in place with F2; a slow second click opens the editor too, but only
    // while one row is selected (connectDeleteRename arms it at each press), since in a multiple
    // selection a click must narrow the selection to its row.
    ListView1->setEditTriggers(QAbstractItemView::EditKeyPressed);
    // The Match column shows only after a search for text.
    ListView1->setColumnWidth(int(brindle::ResultColumn::Match), 240);
    ListView1->setColumnHidden(int(brindle::ResultColumn::Match), true);
}

void TMainForm::connectResults()
{
    m_nameCollator = brindle::makeNameCollator();
    m_sortReorder = new brindle::ListReorder(*ListView1Items, *ListView1->selectionModel(), this);
    platform::connectGuarded(m_sortReorder, &brindle::ListReorder::done, this, &TMainForm::sortApplied);
    // The list sorts only when asked: the header reports clicks but the view never sorts itself.
    ListView1->header()->setSectionsClickable(true);
    platform::connectGuarded(ListView1->header(), &QHeaderView::sectionClicked, this,
                             &TMainForm::ListView1ColumnClick);
}

void TMainForm::ListView1ColumnClick(int Column)
{
    if (brindle::ResultColumn(Column) == brindle::ResultColumn::Match)
        return; // lines of text have no order worth sorting by
    const brindle::SortOrder last{brindle::ResultColumn(SortColumn), SortDescending};
    const brindle::SortOrder order = brindle::sortAfterHeaderClick(last, brindle::ResultColumn(Column));
    SortColumn = int(order.column);
    SortDescending = order.descending;
    // Rows a running search found but not yet showed are sorted with the others.
    ListView1Items->flush();
    startSort(order);
}

void TMainForm::startSort(brindle::SortOrder order)
{
    // Paths are unique but where a folder was searched twice, so rows that still stand as the
    // last sort by name left them need only turning over for the other direction: one pass.
    const bool turnOver = order.column == brindle::ResultColumn::Name && !m_sortWatcher
                          && m_nameSortedAt == ListView1Items->orderVersion();
    delete m_sortWatcher; // a sort still under way is dropped, its result unused
    m_sortWatcher = new QFutureWatcher<brindle::PreparedSort>(this);
    const quint64 layoutVersion = ListView1Items->layoutVersion(), clearCount = ListView1Items->clearCount();
    platform::connectGuarded(m_sortWatcher, &QFutureWatcherBase::finished, this,
                             [this, order, layoutVersion, clearCount] {
                                 applySort(order, layoutVersion, clearCount);
                             });
    // The worker holds the promise and copies of all it reads; nothing of the window.
    auto promise = std::make_shared<QPromise<brindle::PreparedSort>>();
    m_sortWatcher->setFuture(promise->future());
    promise->start();
    QThreadPool::globalInstance()->start(
        [promise, input = brindle::sortInput(*ListView1Items, order, turnOver), rows = ListView1Items->copyRows(),
         collator = m_nameCollator]() mutable {
            try {
                promise->addResult(brindle::prepareSort(input, std::move(rows), collator));
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
}

void TMainForm::applySort(brindle::SortOrder order, quint64 layoutVersion, quint64 clearCount)
{
    QFutureWatcher<brindle::PreparedSort> *watcher = std::exchange(m_sortWatcher, nullptr);
    watcher->deleteLater();
    if (ListView1Items->clearCount() != clearCount)
        return; // a new list: the order was for rows that are gone
    if (ListView1Items->layoutVersion() != layoutVersion) {
        startSort(order); // rows moved, went or were renamed meanwhile: sort them as they are now
        return;
    }
    // Rows shown since the sort began follow the sorted ones, in their found order. An error of
    // the sort is raised here.
    m_appliedSort = order;
    m_appliedClearCount = clearCount;
    m_sortReorder->apply(watcher->future().takeResult());
    if (m_sortReorder->pending())
        ListView1->setUpdatesEnabled(false); // the list shows the rows as they were until it is done
    else
        sortApplied();
}

void TMainForm::sortApplied(bool applied)
{
    ListView1->setUpdatesEnabled(true);
    if (!applied) {
        // Rows went or were replaced before they took the order: sort them as they are now,
        // unless they are a new list.
        if (ListView1Items->clearCount() == m_appliedClearCount)
            startSort(m_appliedSort);
        return;
    }
    if (m_appliedSort.column == brindle::ResultColumn::Name)
        m_nameSortedAt = ListView1Items->orderVersion();
    showSortIndicator();
}

void TMainForm::showSortIndicator()
{
    // From the first sort on, the header's arrow shows the column and the way the rows go.
    ListView1->header()->setSortIndicatorShown(true);
    ListView1->header()->setSortIndicator(SortColumn, SortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
}
