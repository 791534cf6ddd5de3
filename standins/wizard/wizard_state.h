// What the stand-in wizard remembers for its tests: the calls it received,
// the faults armed on its members and its connected sinks (its objects are
// in the module's census, family "wizard"). One state
// for the module: tests look at the wizard as a whole, whichever of its
// objects the add-in holds.
#pragma once

#include <windows.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "common/fault_table.h"
#include "wizard/wizard_probe.h"

namespace vx::standin::wizard {

class VarDefWizard;

enum class Member { ShowWizard, CloseWizard, FindConnectionPoint, Advise, Unadvise, CreateInstance, Count };

struct RecordedShow {
    VelWizardShowRecord record;
    std::string name;
};

struct WizardState {
    std::vector<RecordedShow> shows;
    int closeCalls = 0;
    kit::FaultTable faults;
    int connectedSinks = 0;
    // Every wizard object alive, for events raised by a test.
    std::vector<VarDefWizard*> wizards;
    // Told of every member call as it starts (VelWizardProbeSetCallHook).
    VelWizardCallHook callHook = nullptr;
    void* callHookContext = nullptr;
};

WizardState& State();

// The failure of the fault that strikes this call of a member, S_OK when
// none does. Every member asks for it as it starts, so this is also where
// the call hook hears of the call.
HRESULT FaultOf(Member member) noexcept;
// Arms a fault by the member's name; false for an unknown name.
bool ArmFault(std::string_view member, const VxProbeFault& fault) noexcept;

}  // namespace vx::standin::wizard
