#pragma once

#include <QString>

namespace brindle {

// What the status bar's totals panel sums up: the rows shown (of all listed, while a filter
// narrows them) and the selected ones among them, with their sizes.
struct ResultTotals {
    int shown = 0;
    int listed = 0;
    bool filtered = false;
    quint64 shownSize = 0;
    int selected = 0;
    quint64 selectedSize = 0;
};

// The panel's text: " 8.4 GB in all", " 3 selected, 1.2 GB of 8.4 GB", led by "120 of 5000
// shown; " while a filter is on; empty for an empty list without a filter.
QString totalsText(const ResultTotals &totals);

} // namespace brindle
