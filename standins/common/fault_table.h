// The faults armed on the stand-ins' members, and the scope that disarms
// them.
//
// Arming. A test arms a fault by the member's name through the stand-in
// that has the member; the stand-in checks the name (an unknown one is a
// test error: std::invalid_argument) and keeps the fault in its FaultTable:
//
//   workbook->Fail("FullName", E_FAIL);                        // every call from now on
//   sheet->Fail("Index", E_FAIL, {.after = 1, .once = true});  // the second call only
//   excel::FailEveryMember("Workbook", "Names", E_FAIL, {.nullOf = VT_DISPATCH});  // Nothing, S_OK
//   node.Fail("GetItem", RPC_E_DISCONNECTED);                  // a node operation
//   standin::wizard::Fail("ShowWizard", E_ACCESSDENIED);        // a member of a server DLL
//
// Arming a member again replaces its fault; S_OK without a null result
// disarms it. The names are compared ignoring ASCII letter case, as
// automation compares them.
//
// Disarming. A fault lasts until the FaultScope it was armed in ends, or its
// object goes, or its table is cleared. A scope that ends disarms what was
// armed while it lived, in every stand-in (a server DLL's too: its probe
// reaches it), and nothing armed before it began; scopes nest.
//
//   {
//       kit::FaultScope faults;
//       node.Fail("GetValue", E_FAIL);
//       ... the step runs against the fault ...
//   }   // disarmed again
//
// A fixture that holds a FaultScope as a member disarms whatever its tests
// arm when it goes; one whose TearDown must itself run without them calls
// End() first. A fault armed outside every scope stays until it is disarmed
// by name or its table is cleared.
//
// Striking. At every call of a member the stand-in asks its table (Enter):
// the call is counted against the armed fault, and the Strike says what the
// call answers when the fault strikes it.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/live_list.h"

namespace vx::kit {

struct FailOptions {
    unsigned after = 0;     // calls that still succeed before the fault strikes
    bool once = false;      // the fault strikes one call, then is gone
    // For a member that Excel's stand-in serves through IDispatch::Invoke:
    // Invoke returns the code itself instead of raising it through
    // EXCEPINFO as Excel does.
    bool returned = false;
    // Instead of failing, the member answers S_OK with a null result and does
    // nothing; the code is not used. An Excel member answers the null of this
    // type: Nothing (a null pointer) for VT_DISPATCH and VT_UNKNOWN, a null
    // BSTR for VT_BSTR, Empty for any other; a vtable method or a node
    // operation leaves its out-parameter null, empty or zero, whatever the
    // type. A member without a result (a property put, a write) runs as
    // usual.
    std::optional<VARTYPE> nullOf;
};

// What an armed fault does to the call it strikes.
struct Strike {
    HRESULT hr;
    bool returned;
    std::optional<VARTYPE> nullOf;

    bool NullResult() const noexcept { return nullOf.has_value(); }
    // What a method that returns its failure answers: S_OK for a null
    // result, the code otherwise.
    HRESULT Answer() const noexcept { return nullOf ? S_OK : hr; }
};

class FaultTable {
public:
    struct Fault {
        std::string member;
        HRESULT hr;
        FailOptions options;
        unsigned scope;  // the FaultScope it was armed in (0: none)
    };

    FaultTable() noexcept;
    ~FaultTable();
    FaultTable(const FaultTable&) = delete;
    FaultTable& operator=(const FaultTable&) = delete;

    // Arms a fault for the member in the innermost live FaultScope. The
    // stand-in has checked the name.
    void Arm(std::string_view member, HRESULT hr, FailOptions options = {});
    // Arms a fault in the scope it names (another table's fault, or one armed
    // through a probe export on behalf of a test's scope).
    void Arm(const Fault& fault);
    void Disarm(std::string_view member) noexcept;
    void Clear() noexcept;
    // Disarms what was armed in that scope or in one begun after it.
    void DisarmFrom(unsigned scope) noexcept;

    bool Empty() const noexcept { return m_faults.empty(); }
    bool Armed(std::string_view member) const noexcept;
    const std::vector<Fault>& Faults() const noexcept { return m_faults; }

    // A call of the member: counts it against the member's fault, and
    // answers the strike when the fault strikes this call (a fault armed
    // once is gone with it).
    std::optional<Strike> Enter(std::string_view member) noexcept;
    std::optional<Strike> Enter(std::wstring_view member) noexcept;

private:
    friend class detail::LiveList<FaultTable>;
    template <class Name>
    std::optional<Strike> EnterNamed(Name member) noexcept;

    std::vector<Fault> m_faults;
    // Every live table, for the scopes.
    FaultTable* m_previous = nullptr;
    FaultTable* m_next = nullptr;
};

class FaultScope {
public:
    FaultScope() noexcept;
    ~FaultScope() { End(); }
    FaultScope(const FaultScope&) = delete;
    FaultScope& operator=(const FaultScope&) = delete;

    // Disarms now what was armed while the scope lived; later faults are
    // armed in the scope around it. Once is enough: the destructor does
    // nothing more.
    void End() noexcept;

    // The scope a fault armed now belongs to: the innermost live one's
    // number, 0 outside every scope.
    static unsigned Current() noexcept;
    // A module with tables of its own (a server DLL, reached through its
    // probe exports): every scope that ends calls disarmFrom with its number.
    static void Reach(void(__cdecl* disarmFrom)(unsigned scope)) noexcept;

private:
    unsigned m_number;
    FaultScope* m_outer;
    bool m_ended = false;
};

// Whether two member names are the same, ignoring ASCII letter case, as
// automation compares names.
bool SameMember(std::string_view a, std::string_view b) noexcept;
bool SameMember(std::string_view a, std::wstring_view b) noexcept;
bool SameMember(std::wstring_view a, std::wstring_view b) noexcept;

}  // namespace vx::kit
