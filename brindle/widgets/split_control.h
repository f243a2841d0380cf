#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

class QWidget;

// Gives point, taken in source's client coordinates, in dest's client coordinates: source to
// screen, then screen to dest.
QPoint MapPoint(const QWidget *dest, const QWidget *source, QPoint point);

// The least size, in pixels, that a pane beside a splitter keeps on either side.
inline constexpr int kMinPaneSize = 24;

// Bounds size, the new size of target, the pane before splitter (left of it or above it), so
// that both sides stay visible: target keeps at least kMinPaneSize, and the room beyond the
// splitter, up to the far edge of target's parent, keeps kMinPaneSize and all that the parent's
// layout needs for its other controls, so the window never has to grow. When the room is too
// small for both, target keeps kMinPaneSize.
int BoundPaneSize(const QWidget *splitter, const QWidget *target, int size);

// Drags a splitter between two controls of a form, vertical or horizontal. While the drag runs,
// a line of the splitter's thickness follows the pointer above all of the form's children,
// inverting what lies under it; the target control is resized once, when the drag ends. Nothing
// is laid out again while the line moves: each move repaints only the strip the line leaves and
// the strip it enters.
class TSplitControl : public QObject {
public:
    // Create: the split control of form, owned by it (a Qt child of form).
    explicit TSplitControl(QWidget *form);
    ~TSplitControl() override;

    // True while a drag is under way.
    bool Sizing() const;

    // Starts a drag of splitter that will resize target (the control before it, to its left or
    // above it): captures the pointer to splitter and shows the line on the splitter itself.
    void BeginSizing(QWidget *splitter, QWidget *target);

    // Moves the line to the pointer at (x, y) in the splitter's client coordinates; only the
    // coordinate across the splitter counts.
    void MoveLine(int x, int y);

    // Ends the drag: removes the line, releases the pointer and gives the target the size that
    // reaches the line, held by BoundPaneSize.
    void EndSizing();

private:
    // Toggles the line at FPosition: draws it where none is shown, erases it where it is.
    void DrawLine();

    QWidget *FForm;
    QPointer<QWidget> FSplitter;
    QPointer<QWidget> FTarget;
    bool FHorizontal = false;
    QPoint FPosition;

    QPointer<QWidget> m_line; // the overlay strip; zero-sized while no line is shown
    bool m_lineShown = false;
};
