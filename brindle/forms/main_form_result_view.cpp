// What the result list shows of its rows: the filter field that narrows them without searching
// again, and the status bar's totals of their sizes, kept as running sums so that a selection
// change costs the rows it changes, not the list's length.
#include "brindle/forms/main_form.h"

#include "brindle/logic/path_filter.h"
#include "brindle/logic/result_model.h"
#include "brindle/logic/result_totals.h"
#include "platform/widgets/guard.h"
#include "platform/widgets/report_view.h"

#include <QAction>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

void TMainForm::createFilterPanel()
{
    FilterPanel = new QWidget(FilesFoundTabSheet);
    auto *row = new QHBoxLayout(FilterPanel);
    row->setContentsMargins(4, 3, 4, 3);
    auto *label = new QLabel(QStringLiteral("Show only:"), FilterPanel);
    FilterEdit = new QLineEdit(FilterPanel);
    FilterEdit->setObjectName(QStringLiteral("FilterEdit"));
    FilterEdit->setPlaceholderText(QStringLiteral("text in the path, or a wildcard such as *.txt"));
    FilterEdit->setClearButtonEnabled(true);
    FilterEdit->setAccessibleName(QStringLiteral("Show only"));
    label->setBuddy(FilterEdit);
    row->addWidget(label);
    row->addWidget(FilterEdit, 1);
    FilterPanel->hide();
}

void TMainForm::connectResultView()
{
    using platform::connectGuarded;
    connectGuarded(FilterRows1, &QAction::triggered, this, &TMainForm::FilterRows1Click);
    bindShortcut(FilterRows1, &TMainForm::Edit1Click);
    connectGuarded(FilterEdit, &QLineEdit::textChanged, this, &TMainForm::FilterEditChange);
    platform::hookEvent<QKeyEvent>(FilterEdit, QEvent::KeyPress, this, [this](QKeyEvent *e) {
        if (e->key() != Qt::Key_Escape)
            return;
        e->accept();
        clearResultFilter();
        ListView1->setFocus();
    });

    // The selection's sums follow its changes: each names exactly the rows it selected and
    // deselected, also for rows that leave the list. A reset of the list (a new search, a change
    // of the filter) drops the selection without telling.
    connectGuarded(ListView1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                   [this](const QItemSelection &selected, const QItemSelection &deselected) {
                       const auto add = [this](const QItemSelection &ranges, int sign) {
                           for (const QItemSelectionRange &range : ranges) {
                               if (range.left() != 0)
                                   continue;
                               m_selectedRows += sign * range.height();
                               quint64 size = 0;
                               for (int row = range.top(); row <= range.bottom(); ++row)
                                   size += ListView1Items->sizeAt(row);
                               if (sign > 0)
                                   m_selectedSize += size;
                               else
                                   m_selectedSize -= size;
                           }
                       };
                       add(deselected, -1);
                       add(selected, 1);
                       showTotals();
                   });
    connectGuarded(ListView1Items, &QAbstractItemModel::modelReset, this, [this] {
        m_selectedRows = 0;
        m_selectedSize = 0;
        showTotals();
    });
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connectGuarded(ListView1Items, signal, this, [this] { showTotals(); });
}

void TMainForm::showTotals()
{
    setStatusText(brindle::StatusPanel::Totals,
                  brindle::totalsText({ListView1Items->rowCount(), ListView1Items->totalCount(),
                                       ListView1Items->isFiltered(), ListView1Items->shownSize(), m_selectedRows,
                                       m_selectedSize}));
}

void TMainForm::FilterRows1Click()
{
    FilterPanel->show();
    FilterEdit->setFocus();
    FilterEdit->selectAll();
}

void TMainForm::FilterEditChange()
{
    const QString text = FilterEdit->text();
    // Rows a running search found but did not show yet are filtered with the others.
    ListView1Items->flush();
    ListView1Items->setFilter(text.isEmpty() ? std::nullopt : std::optional(brindle::PathFilter(text)));
}

void TMainForm::clearResultFilter()
{
    FilterEdit->clear(); // its change shows every row again
    FilterPanel->hide();
}
