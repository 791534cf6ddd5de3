// Faults of a stand-in server DLL, armed by a test through the DLL's probe
// exports. The DLL keeps them in a kit::FaultTable of its own; what crosses
// the boundary is a plain C record, and the number of the test's innermost
// kit::FaultScope, so that the scope's end disarms them in the DLL too.
//
// The members of the servers have no null result and raise nothing through
// EXCEPINFO: of kit::FailOptions, after and once cross.
#pragma once

#include <windows.h>

#include <stdexcept>
#include <string>

#include "common/fault_table.h"

// One fault for a probe's Fail export.
struct VxProbeFault {
    HRESULT hr;        // S_OK disarms the member
    unsigned after;    // calls that still succeed before the fault strikes
    BOOL once;         // the fault strikes one call, then is gone
    unsigned scope;    // the test's FaultScope it is armed in (0: none)
};

using VxProbeArm = BOOL(__cdecl*)(const char* member, const VxProbeFault* fault);
using VxProbeDisarmFrom = void(__cdecl*)(unsigned scope);

namespace vx::standin::detail {

// The test's side: arms the member's fault in the DLL through its arm
// export; the scopes reach the DLL through its disarmFrom export. An unknown
// member raises std::invalid_argument, naming the server.
inline void ArmInServer(const char* server, VxProbeArm arm, VxProbeDisarmFrom disarmFrom, const char* member,
                        HRESULT hr, const kit::FailOptions& options) {
    if (options.nullOf || options.returned)
        throw std::invalid_argument(std::string(server) + "'s members have no null result and raise nothing");
    const VxProbeFault fault{hr, options.after, options.once ? TRUE : FALSE, kit::FaultScope::Current()};
    kit::FaultScope::Reach(disarmFrom);
    if (!arm(member, &fault)) throw std::invalid_argument(std::string(server) + " has no member " + member);
}

// The DLL's side: arms a fault that came through the arm export in table.
inline void ArmFromProbe(kit::FaultTable& table, std::string_view member, const VxProbeFault& fault) {
    kit::FailOptions options;
    options.after = fault.after;
    options.once = fault.once != FALSE;
    table.Arm(kit::FaultTable::Fault{std::string(member), fault.hr, options, fault.scope});
}

}  // namespace vx::standin::detail
