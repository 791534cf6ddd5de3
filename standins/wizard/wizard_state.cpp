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
    return state.faults[static_cast<size_t>(member)];
}

bool ArmFault(std::string_view member, HRESULT hr) noexcept {
    for (size_t i = 0; i < std::size(kMemberNames); ++i) {
        if (SameName(kMemberNames[i], member)) {
            State().faults[i] = hr;
            return true;
        }
    }
    return false;
}

}  // namespace vx::standin::wizard
