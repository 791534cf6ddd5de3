// What the stand-in wizard remembers for its tests: the calls it received,
// its connected sinks and its objects (they are also in the module's census,
// family "wizard"; the faults of its members are the module's, in
// inproc/inproc_server.h). One state for the module: tests look at the
// wizard as a whole, whichever of its objects the add-in holds.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "wizard/wizard_probe.h"

namespace vx::standin::wizard {

class VarDefWizard;

struct RecordedShow {
    VelWizardShowRecord record;
    std::string name;
};

struct WizardState {
    std::vector<RecordedShow> shows;
    int closeCalls = 0;
    int connectedSinks = 0;
    // Every wizard object alive, for events raised by a test.
    std::vector<VarDefWizard*> wizards;
};

WizardState& State();

}  // namespace vx::standin::wizard
