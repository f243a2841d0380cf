#include "brindle/widgets/split_control.h"

#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace {

// The line itself: a strip-sized child of the form, stacked above every other child, that
// inverts the form's image under it. It paints the difference with white, 255 less each colour
// channel of what the controls beneath just painted in the same pass; nothing of the line is
// kept anywhere, so where the strip has left, the controls' own repaint is all that shows.
class SplitLine : public QWidget {
public:
    explicit SplitLine(QWidget *form) : QWidget(form)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(QRect());
        // Shown once, now, and from then on only moved and resized: showing or hiding a child
        // would make the form's layout recompute itself.
        show();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setCompositionMode(QPainter::CompositionMode_Difference);
        painter.fillRect(rect(), Qt::white);
    }
};

} // namespace

QPoint MapPoint(const QWidget *dest, const QWidget *source, QPoint point)
{
    return dest->mapFromGlobal(source->mapToGlobal(point));
}

int BoundPaneSize(const QWidget *splitter, const QWidget *target, int size)
{
    const bool heights = splitter->width() > splitter->height();
    const auto along = [heights](QSize s) { return heights ? s.height() : s.width(); };
    const QWidget *room = target->parentWidget();
    const int roomSize = along(room->size());
    int most = roomSize - (heights ? target->y() : target->x()) - along(splitter->size())
               - kMinPaneSize;
    // The layout's minimum counts target at its own minimum; all the rest must still fit.
    if (const QSize needed = room->minimumSizeHint(); needed.isValid())
        most = std::min(most, roomSize - along(needed) + along(target->minimumSize()));
    return std::max(kMinPaneSize, std::min(size, most));
}

TSplitControl::TSplitControl(QWidget *form)
    : QObject(form), FForm(form), m_line(new SplitLine(form))
{
}

TSplitControl::~TSplitControl()
{
    delete m_line;
}

bool TSplitControl::Sizing() const
{
    return FSplitter != nullptr;
}

void TSplitControl::BeginSizing(QWidget *splitter, QWidget *target)
{
    FSplitter = splitter;
    FTarget = target;
    splitter->grabMouse();
    FHorizontal = splitter->width() > splitter->height();
    FPosition = QPoint(0, 0);
    // Children created after the split control would otherwise stack above the line.
    m_line->raise();
    DrawLine();
}

void TSplitControl::MoveLine(int x, int y)
{
    DrawLine();
    if (FHorizontal)
        FPosition.setY(y);
    else
        FPosition.setX(x);
    DrawLine();
}

void TSplitControl::EndSizing()
{
    DrawLine();
    const QPoint r = MapPoint(FTarget, FSplitter, FPosition);
    FSplitter->releaseMouse();
    const int size = BoundPaneSize(FSplitter, FTarget, FHorizontal ? r.y() : r.x());
    QWidget *target = FTarget;
    FSplitter = nullptr;
    FTarget = nullptr;
    if (FHorizontal)
        target->setFixedHeight(size);
    else
        target->setFixedWidth(size);
}

void TSplitControl::DrawLine()
{
    if (m_lineShown) {
        m_line->setGeometry(QRect());
        m_lineShown = false;
        return;
    }
    const QPoint p = MapPoint(FForm, FSplitter, FPosition);
    QRect strip;
    if (FHorizontal) {
        const QPoint q = MapPoint(FForm, FSplitter, QPoint(FSplitter->width(), 0));
        strip = QRect(p.x(), p.y(), q.x() - p.x(), FSplitter->height());
    } else {
        const QPoint q = MapPoint(FForm, FSplitter, QPoint(0, FSplitter->height()));
        strip = QRect(p.x(), p.y(), FSplitter->width(), q.y() - p.y());
    }
    m_line->setGeometry(strip);
    m_lineShown = true;
}
