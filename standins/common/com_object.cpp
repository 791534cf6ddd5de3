#include "common/com_object.h"

#include <map>

#include "common/census.h"
#include "common/live_list.h"

namespace vx::kit {

// The census: the live objects, and what it reads of them.
struct CensusAccess {
    static detail::LiveList<ComObjectRoot>& Live() noexcept {
        static detail::LiveList<ComObjectRoot> live;
        return live;
    }

    // Calls visit(family, kind, references) for every live object.
    template <class Visit>
    static void ForEach(Visit&& visit) {
        Live().ForEach([&](const ComObjectRoot& object) {
            visit(std::string_view(object.m_family), std::string_view(object.m_kind), object.RefCount());
        });
    }
};

ComObjectRoot::ComObjectRoot(const char* family, const char* kind, Lifetime lifetime) noexcept
    : m_family(family), m_kind(kind), m_lifetime(lifetime) {
    CensusAccess::Live().Enter(*this);
}

ComObjectRoot::~ComObjectRoot() { CensusAccess::Live().Leave(*this); }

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
