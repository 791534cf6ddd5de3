// What crosses the probe exports of a stand-in server DLL (velwizard.dll,
// htmlhelplauncher.dll) between a test and the DLL: plain C types only, so
// that no std type crosses the boundary, and the test's side of them.
//
// Faults: the DLL keeps its members' faults in a kit::FaultTable of its own
// (common/fault_table.h). A test arms one through the DLL's Fail export with
// a VxProbeFault, which carries the number of the test's innermost
// kit::FaultScope; every scope that ends tells the DLL through its
// DisarmFrom export, so that the scope disarms there what was armed in it.
// The servers' members have no null result and raise nothing through
// EXCEPINFO: of kit::FailOptions, after and once cross.
//
// Texts: an export that answers a text writes it into the caller's buffer
// and answers its full length, so that ReadText asks once without a buffer
// for the length, then with one.
#pragma once

#include <windows.h>

#include <stdexcept>
#include <string>

#include "common/fault_table.h"

// One fault for a probe's Fail export.
struct VxProbeFault {
    HRESULT hr;      // S_OK disarms the member
    unsigned after;  // calls that still succeed before the fault strikes
    BOOL once;       // the fault strikes one call, then is gone
    unsigned scope;  // the test's FaultScope it is armed in (0: none)
};

using VxProbeArm = BOOL(__cdecl*)(const char* member, const VxProbeFault* fault);
using VxProbeDisarmFrom = void(__cdecl*)(unsigned scope);

// Told of a member call as it starts, before its fault is answered: the
// member's name ("ShowWizard", ...) and the context given with the hook.
using VxProbeCallHook = void(__cdecl*)(const char* member, void* context);

namespace vx::standin::detail {

// Arms the member's fault in the DLL through its arm export, in the test's
// innermost FaultScope; the scopes reach the DLL through its disarmFrom
// export. An unknown member raises std::invalid_argument, naming the server.
inline void ArmInServer(const char* server, VxProbeArm arm, VxProbeDisarmFrom disarmFrom, const char* member,
                        HRESULT hr, const kit::FailOptions& options) {
    if (options.nullOf || options.returned)
        throw std::invalid_argument(std::string(server) + "'s members have no null result and raise nothing");
    const VxProbeFault fault{hr, options.after, options.once ? TRUE : FALSE, kit::FaultScope::Current()};
    kit::FaultScope::Reach(disarmFrom);
    if (!arm(member, &fault)) throw std::invalid_argument(std::string(server) + " has no member " + member);
}

template <class Read>
std::string ReadText(Read read) {
    const int length = read(nullptr, 0);
    if (length <= 0) return {};
    std::string text(static_cast<size_t>(length) + 1, '\0');
    read(text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<size_t>(length));
    return text;
}

}  // namespace vx::standin::detail
