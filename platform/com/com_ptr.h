#pragma once

#include "platform/com/interfaces.h"

#include <utility>

namespace com {

// Holds one reference to an interface and releases it when destroyed.
template <typename Interface>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() { reset(); }
    ComPtr(ComPtr &&other) noexcept : m_ptr(std::exchange(other.m_ptr, nullptr)) {}
    ComPtr &operator=(ComPtr &&other) noexcept
    {
        std::swap(m_ptr, other.m_ptr);
        return *this;
    }

    Interface *get() const { return m_ptr; }
    Interface *operator->() const { return m_ptr; }
    explicit operator bool() const { return m_ptr != nullptr; }

    void reset()
    {
        if (m_ptr)
            std::exchange(m_ptr, nullptr)->Release();
    }

    // The slot for a function that hands out a new reference as void** (QueryInterface,
    // CoCreateInstance); releases what was held before.
    void **put()
    {
        reset();
        return reinterpret_cast<void **>(&m_ptr);
    }

private:
    Interface *m_ptr = nullptr;
};

} // namespace com
