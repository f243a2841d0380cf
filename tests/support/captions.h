#pragma once

// Whether a window shows each caption whole: every label, push button and check box with a text
// that is shown now (on the current page of a tab control) lies inside its parent, covers none
// of the controls beside it, and is wide enough (and tall enough) for its text in its font.

#include <QList>

#include <string>

class QWidget;

namespace tests {

// A line for each caption that is cut off or covered, naming it; empty when none is. The
// controls in `showingData` show a value (a path, say) that may run past their parent; they are
// passed over.
std::string captionsCutOff(const QWidget &window, const QList<const QWidget *> &showingData = {});

} // namespace tests
