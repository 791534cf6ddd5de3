#include "common/fault_table.h"

#include <algorithm>

#include "common/live_list.h"

namespace vx::kit {
namespace {

unsigned CodeOf(char c) noexcept { return static_cast<unsigned char>(c); }
unsigned CodeOf(wchar_t c) noexcept { return static_cast<unsigned>(c); }

// ASCII letters in lower case; every other character as it is.
unsigned Folded(unsigned c) noexcept { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

template <class First, class Second>
bool SameFolded(First a, Second b) noexcept {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Folded(CodeOf(a[i])) != Folded(CodeOf(b[i]))) return false;
    }
    return true;
}

// The scopes alive, innermost first, and the number the next one takes.
FaultScope*& Innermost() noexcept {
    static FaultScope* innermost = nullptr;
    return innermost;
}

unsigned& LastNumber() noexcept {
    static unsigned last = 0;
    return last;
}

using DisarmFrom = void(__cdecl*)(unsigned scope);

// The other modules that the scopes reach.
struct Reached {
    DisarmFrom modules[8] = {};
};

Reached& OtherModules() noexcept {
    static Reached reached;
    return reached;
}

// Every live table, for the scopes.
detail::LiveList<FaultTable>& LiveTables() noexcept {
    static detail::LiveList<FaultTable> tables;
    return tables;
}

}  // namespace

bool SameMember(std::string_view a, std::string_view b) noexcept { return SameFolded(a, b); }

bool SameMember(std::string_view a, std::wstring_view b) noexcept { return SameFolded(a, b); }

bool SameMember(std::wstring_view a, std::wstring_view b) noexcept { return SameFolded(a, b); }

// ---- FaultTable ---------------------------------------------------------------

FaultTable::FaultTable() noexcept { LiveTables().Enter(*this); }

FaultTable::~FaultTable() { LiveTables().Leave(*this); }

void FaultTable::Arm(std::string_view member, HRESULT hr, FailOptions options) {
    Arm(Fault{std::string(member), hr, options, FaultScope::Current()});
}

void FaultTable::Arm(const Fault& fault) {
    Disarm(fault.member);
    if (fault.hr == S_OK && !fault.options.nullOf) return;
    m_faults.push_back(fault);
}

void FaultTable::Disarm(std::string_view member) noexcept {
    std::erase_if(m_faults, [member](const Fault& fault) { return SameMember(fault.member, member); });
}

void FaultTable::Clear() noexcept { m_faults.clear(); }

void FaultTable::DisarmFrom(unsigned scope) noexcept {
    std::erase_if(m_faults, [scope](const Fault& fault) { return fault.scope >= scope; });
}

bool FaultTable::Armed(std::string_view member) const noexcept {
    return std::any_of(m_faults.begin(), m_faults.end(),
                       [member](const Fault& fault) { return SameMember(fault.member, member); });
}

template <class Name>
std::optional<Strike> FaultTable::EnterNamed(Name member) noexcept {
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        if (!SameMember(it->member, member)) continue;
        if (it->options.after > 0) {
            --it->options.after;
            return std::nullopt;
        }
        const Strike strike{it->hr, it->options.returned, it->options.nullOf};
        if (it->options.once) m_faults.erase(it);
        return strike;
    }
    return std::nullopt;
}

std::optional<Strike> FaultTable::Enter(std::string_view member) noexcept { return EnterNamed(member); }

std::optional<Strike> FaultTable::Enter(std::wstring_view member) noexcept { return EnterNamed(member); }

// ---- FaultScope ---------------------------------------------------------------

FaultScope::FaultScope() noexcept : m_number(++LastNumber()), m_outer(Innermost()) { Innermost() = this; }

void FaultScope::End() noexcept {
    if (m_ended) return;
    m_ended = true;
    for (FaultScope** link = &Innermost(); *link; link = &(*link)->m_outer) {
        if (*link == this) {
            *link = m_outer;
            break;
        }
    }
    LiveTables().ForEach([this](FaultTable& table) { table.DisarmFrom(m_number); });
    for (DisarmFrom module : OtherModules().modules) {
        if (module) module(m_number);
    }
}

unsigned FaultScope::Current() noexcept { return Innermost() ? Innermost()->m_number : 0; }

void FaultScope::Reach(void(__cdecl* disarmFrom)(unsigned scope)) noexcept {
    for (DisarmFrom& module : OtherModules().modules) {
        if (module == disarmFrom) return;
        if (!module) {
            module = disarmFrom;
            return;
        }
    }
}

}  // namespace vx::kit
