/*
 * Composes the one-line totals text from counts and sizes that the caller has already summed.
 */
#include "brindle/logic/result_totals.h"

#include "brindle/logic/size_text.h"

namespace brindle {

QString totalsText(const ResultTotals &totals)
{
    // A filter that hides every row still gets its text, such as 0 of 5000 shown, so an empty
    // panel means an empty list.
    if (!totals.filtered && totals.listed == 0)
        return {};
    QString text(u' ');
    if (totals.filtered)
        text += QString::number(totals.shown) + QStringLiteral(" of ") + QString::number(totals.listed)
                + QStringLiteral(" shown; ");
    if (totals.selected > 0)
        return text + QString::number(totals.selected) + QStringLiteral(" selected, ") + sizeText(totals.selectedSize)
               + QStringLiteral(" of ") + sizeText(totals.shownSize);
    return text + sizeText(totals.shownSize) + QStringLiteral(" in all");
}

} // namespace brindle
