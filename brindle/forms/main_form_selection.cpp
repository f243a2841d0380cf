// The selected result rows as the commands on found files read them: their indexes and paths,
// the rows a confirmed walk covers and where they are now, and the "Nothing selected" answer.
#include "brindle/forms/main_form.h"

#include "brindle/logic/result_model.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/report_view.h"

#include <QItemSelectionModel>

#include <algorithm>

using platform::MessageButton;
using platform::MessageKind;

// Returns the rows ascending and without duplicates, or an empty list when nothing is selected;
// selectedResultPaths and confirmedRows rely on that order.
QList<int> TMainForm::selectedResultRows() const
{
    QList<int> rows;
    for (const QItemSelectionRange &range : ListView1->selectionModel()->selection()) {
        // A row counts only through a range that covers column 0, the same cell
        // isResultRowSelected tests.
        if (range.left() > 0)
            continue;
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.append(row);
    }
    std::sort(rows.begin(), rows.end());
    // unique drops only adjacent repeats, so the sort must come first: 5, 2, 5 becomes 2, 5, 5 and
    // then 2, 5.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

bool TMainForm::isResultRowSelected(int row) const
{
    return ListView1->selectionModel()->isSelected(ListView1Items->index(row, 0));
}

QList<QByteArray> TMainForm::selectedResultPaths() const
{
    QList<QByteArray> paths;
    for (const int row : selectedResultRows())
        paths.append(ListView1Items->pathAt(row));
    return paths;
}

QList<TMainForm::ConfirmedRow> TMainForm::confirmedRows() const
{
    const QList<int> rows = selectedResultRows();
    QList<ConfirmedRow> confirmed;
    confirmed.reserve(rows.size());
    // Bottom row first: 2, 5, 7 are handed out as 7, 5, 2, so removing one leaves the indexes of
    // those still to come unchanged.
    for (auto row = rows.crbegin(); row != rows.crend(); ++row)
        confirmed.append({ListView1Items->idAt(*row), *row});
    return confirmed;
}

int TMainForm::confirmedRowNow(const ConfirmedRow &confirmed) const
{
    // Rows may have moved since confirmation, so the id decides and the old index is only a hint.
    // A row since deselected gives -1, like one no longer found.
    const int row = ListView1Items->rowOfId(confirmed.id, confirmed.hint);
    return row >= 0 && isResultRowSelected(row) ? row : -1;
}

std::optional<brindle::JobItem> TMainForm::confirmedItemNow(const ConfirmedRow &confirmed) const
{
    const int row = confirmedRowNow(confirmed);
    if (row < 0)
        return std::nullopt;
    // Carries the row as it is now, not the hint.
    return brindle::JobItem{ListView1Items->pathAt(row), ListView1Items->identityAt(row), confirmed.id, row};
}

bool TMainForm::NothingSelected()
{
    if (ListView1->selectionModel()->hasSelection())
        return false;
    boxes().messageBox(MessageKind::Information, QStringLiteral("Nothing selected"), MessageButton::Ok);
    return true;
}
