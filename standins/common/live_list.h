// The kit's lists of live things (the census's objects, the fault tables
// that the scopes reach): threaded through the things themselves, so that
// entering a list allocates nothing and cannot fail, and locked, as objects
// may be made and released on any thread. T has two members, m_previous and
// m_next, that only the list touches.
#pragma once

#include <windows.h>

namespace vx::kit::detail {

template <class T>
class LiveList {
public:
    void Enter(T& item) noexcept {
        AcquireSRWLockExclusive(&m_lock);
        item.m_next = m_head;
        if (m_head) m_head->m_previous = &item;
        m_head = &item;
        ReleaseSRWLockExclusive(&m_lock);
    }

    void Leave(T& item) noexcept {
        AcquireSRWLockExclusive(&m_lock);
        if (item.m_previous) {
            item.m_previous->m_next = item.m_next;
        } else {
            m_head = item.m_next;
        }
        if (item.m_next) item.m_next->m_previous = item.m_previous;
        ReleaseSRWLockExclusive(&m_lock);
    }

    // Calls visit(item) for every item, under the lock; visit may change the
    // items but not enter or leave the list.
    template <class Visit>
    void ForEach(Visit&& visit) {
        AcquireSRWLockExclusive(&m_lock);
        try {
            for (T* item = m_head; item; item = item->m_next) visit(*item);
        } catch (...) {
            ReleaseSRWLockExclusive(&m_lock);
            throw;
        }
        ReleaseSRWLockExclusive(&m_lock);
    }

private:
    SRWLOCK m_lock = SRWLOCK_INIT;
    T* m_head = nullptr;
};

}  // namespace vx::kit::detail
