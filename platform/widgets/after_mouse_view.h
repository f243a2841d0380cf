#pragma once

// An item view that runs handlers on the mouse presses and releases of its viewport once it has
// handled them itself, for handlers that read what the event left behind: the node a press
// selected, the selection a click made. Each handler runs inside the handler guard.
//
//     TreeView1 = new platform::AfterMouseView<QTreeWidget>(parent);
//     ...
//     platform::afterMouse(TreeView1).afterPress([this](QMouseEvent *e) { TreeView1MouseDown(e); });

#include "platform/widgets/guard.h"

#include <QMouseEvent>

#include <functional>
#include <vector>

namespace platform {

template <typename View>
class AfterMouseView : public View {
public:
    using View::View;

    void afterPress(std::function<void(QMouseEvent *)> handler) { m_afterPress.push_back(std::move(handler)); }
    void afterRelease(std::function<void(QMouseEvent *)> handler) { m_afterRelease.push_back(std::move(handler)); }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        View::mousePressEvent(event);
        run(m_afterPress, event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        View::mouseReleaseEvent(event);
        run(m_afterRelease, event);
    }

private:
    void run(const std::vector<std::function<void(QMouseEvent *)>> &handlers, QMouseEvent *event)
    {
        for (const auto &handler : handlers)
            runGuarded(this, [&] { handler(event); });
    }

    std::vector<std::function<void(QMouseEvent *)>> m_afterPress;
    std::vector<std::function<void(QMouseEvent *)>> m_afterRelease;
};

// The AfterMouseView that `view` was made as.
template <typename View>
AfterMouseView<View> &afterMouse(View *view)
{
    auto *made = dynamic_cast<AfterMouseView<View> *>(view);
    Q_ASSERT(made);
    return *made;
}

} // namespace platform
