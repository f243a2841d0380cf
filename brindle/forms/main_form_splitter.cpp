// The splitter between the folder tree and the pages: its mouse events drive the split control.
#include "brindle/forms/main_form.h"

#include "brindle/widgets/split_control.h"
#include "platform/widgets/guard.h"

#include <QMouseEvent>

void TMainForm::connectSplitter()
{
    // The second press of a double click arrives as its own event type; it goes to the same
    // handler, which starts nothing from it.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonDblClick})
        platform::hookEvent<QMouseEvent>(Splitter, type, this,
                                         [this](QMouseEvent *e) { SplitterMouseDown(e); });
    platform::hookEvent<QMouseEvent>(Splitter, QEvent::MouseMove, this,
                                     [this](QMouseEvent *e) { SplitterMouseMove(e); });
    platform::hookEvent<QMouseEvent>(Splitter, QEvent::MouseButtonRelease, this,
                                     [this](QMouseEvent *e) { SplitterMouseUp(e); });
}

void TMainForm::SplitterMouseDown(QMouseEvent *event)
{
    const bool plainLeft = event->type() == QEvent::MouseButtonPress
                           && event->button() == Qt::LeftButton
                           && event->buttons() == Qt::LeftButton
                           && !(event->modifiers()
                                & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
    if (plainLeft && !SplitControl->Sizing()) {
        SplitControl->BeginSizing(Splitter, TreeViewPanel);
        event->accept();
    }
}

void TMainForm::SplitterMouseMove(QMouseEvent *event)
{
    if (SplitControl->Sizing()) {
        const QPoint p = event->position().toPoint();
        SplitControl->MoveLine(p.x(), p.y());
        event->accept();
    }
}

void TMainForm::SplitterMouseUp(QMouseEvent *event)
{
    if (SplitControl->Sizing()) {
        SplitControl->EndSizing();
        event->accept();
    }
}

int TMainForm::BoundTreeViewWidth(int Width) const
{
    return BoundPaneSize(Splitter, TreeViewPanel, Width);
}
