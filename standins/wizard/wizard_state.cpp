#include "wizard/wizard_state.h"

#include "inproc/inproc_server.h"

#include <string>

namespace vx::standin::wizard {
namespace {

constexpr std::string_view kMemberNames[] = {
    "ShowWizard", "CloseWizard", "FindConnectionPoint", "Advise", "Unadvise", "CreateInstance",
};
static_assert(std::size(kMemberNames) == static_cast<size_t>(Member::Count));

}  // namespace

WizardState& State() {
    static WizardState state;
    return state;
}

HRESULT FaultOf(Member member) noexcept {
    WizardState& state = State();
    if (VelWizardCallHook hook = state.callHook) {
        // The hook may set another one, or none, while it runs.
        std::string name(kMemberNames[static_cast<size_t>(member)]);
        hook(name.c_str(), state.callHookContext);
    }
    const std::optional<kit::Strike> strike = state.faults.Enter(kMemberNames[static_cast<size_t>(member)]);
    return strike && !strike->NullResult() ? strike->hr : S_OK;
}

bool ArmFault(std::string_view member, const VxProbeFault& fault) noexcept {
    for (std::string_view known : kMemberNames) {
        if (!SameName(known, member)) continue;
        try {
            detail::ArmFromProbe(State().faults, known, fault);
            return true;
        } catch (...) {
            return false;
        }
    }
    return false;
}

}  // namespace vx::standin::wizard
