#include "common/com_object.h"

#include <map>

#include "common/census.h"

namespace vx::kit {

// The census: a list threaded through the live objects themselves, so that
// entering it allocates nothing and cannot fail. Objects may be made and
// released on any thread; the lock keeps the list whole.
struct CensusAccess {
    static SRWLOCK& Lock() noexcept {
        static SRWLOCK lock = SRWLOCK_INIT;
        return lock;
    }
    static ComObjectRoot*& Head() noexcept {
        static ComObjectRoot* head = nullptr;
        return head;
    }

    static void Enter(ComObjectRoot& object) noexcept {
        AcquireSRWLockExclusive(&Lock());
        object.m_next = Head();
        if (Head()) Head()->m_previous = &object;
        Head() = &object;
        ReleaseSRWLockExclusive(&Lock());
    }

    static void Leave(ComObjectRoot& object) noexcept {
        AcquireSRWLockExclusive(&Lock());
        if (object.m_previous) {
            object.m_previous->m_next = object.m_next;
        } else {
            Head() = object.m_next;
        }
        if (object.m_next) object.m_next->m_previous = object.m_previous;
        ReleaseSRWLockExclusive(&Lock());
    }

    // Calls visit(family, kind, references) for every live object, under
    // the lock.
    template <class Visit>
    static void ForEach(Visit&& visit) {
        AcquireSRWLockShared(&Lock());
        try {
            for (const ComObjectRoot* object = Head(); object; object = object->m_next)
                visit(std::string_view(object->m_family), std::string_view(object->m_kind), object->RefCount());
        } catch (...) {
            ReleaseSRWLockShared(&Lock());
            throw;
        }
        ReleaseSRWLockShared(&Lock());
    }
};

ComObjectRoot::ComObjectRoot(const char* family, const char* kind, Lifetime lifetime) noexcept
    : m_family(family), m_kind(kind), m_lifetime(lifetime) {
    CensusAccess::Enter(*this);
}

ComObjectRoot::~ComObjectRoot() { CensusAccess::Leave(*this); }

ULONG ComObjectRoot::ReleaseReference() noexcept {
    const ULONG remaining = --m_refs;
    OnReleased(remaining);
    if (remaining == 0 && m_lifetime == Lifetime::Heap) delete this;
    return remaining;
}

Count CensusOf(std::string_view family, std::string_view kind) noexcept {
    Count count;
    CensusAccess::ForEach([&](std::string_view objectFamily, std::string_view objectKind, ULONG references) noexcept {
        if (objectFamily != family || (!kind.empty() && objectKind != kind)) return;
        ++count.objects;
        count.references += static_cast<long>(references);
    });
    return count;
}

std::string CensusSummary(std::string_view family) {
    std::map<std::string_view, long> byKind;
    CensusAccess::ForEach([&](std::string_view objectFamily, std::string_view objectKind, ULONG) {
        if (objectFamily == family) ++byKind[objectKind];
    });
    std::string summary;
    for (const auto& [kind, count] : byKind) {
        if (!summary.empty()) summary += ", ";
        summary += std::string(kind) + " " + std::to_string(count);
    }
    return summary.empty() ? "none" : summary;
}

}  // namespace vx::kit
