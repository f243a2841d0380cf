#pragma once

#include "platform/blocking_call.h"

#include <QByteArray>

#include <functional>
#include <memory>
#include <mutex>

// The executor the tests' windows, walks and calls run their blocking calls through: the worker
// pool's, with a look at each call's subject on its worker that a test may set (StuckCalls holds
// calls, a counter counts them). The look is set under a lock, so a worker never sees it half set.
class TestCalls final : public platform::CallExecutor {
public:
    using Look = std::function<void(const QByteArray &subject)>;

    // An empty function removes the look.
    void setLook(Look look)
    {
        std::lock_guard lock(m_mutex);
        m_look = look ? std::make_shared<const Look>(std::move(look)) : nullptr;
    }

    void entering(const QByteArray &subject) const override
    {
        std::shared_ptr<const Look> look;
        {
            std::lock_guard lock(m_mutex);
            look = m_look;
        }
        if (look)
            (*look)(subject);
    }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<const Look> m_look;
};

// The one executor every test hands in where production code takes the worker pool's.
inline const std::shared_ptr<TestCalls> &testCalls()
{
    static const auto *const calls = new std::shared_ptr<TestCalls>(std::make_shared<TestCalls>());
    return *calls;
}
