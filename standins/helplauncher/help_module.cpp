// The stand-in help launcher DLL as a server of the inproc scaffolding
// (inproc/inproc_server.h), and the probe exports of help_probe.h that are
// the launcher's own; the shared ones htmlhelplauncher.def exports under the
// launcher's names.
#include <windows.h>
#include <objbase.h>

#include "helplauncher/help_launcher.h"
#include "helplauncher/help_probe.h"
#include "inproc/inproc_server.h"

using namespace vx::standin;
using namespace vx::standin::help;

namespace {

constexpr std::string_view kMembers[] = {"GetIDsOfNames", "Invoke", "CreateInstance"};

void ForgetCalls() noexcept { State().calls.clear(); }

const RecordedCall* CallAt(int index) noexcept {
    if (index < 0 || static_cast<size_t>(index) >= State().calls.size()) return nullptr;
    return &State().calls[static_cast<size_t>(index)];
}

}  // namespace

const InprocServer& vx::standin::ThisServer() noexcept {
    static const InprocServer server{
        {CLSID_HtmlHelpLauncher, kProgId, L"THtmlHelpLauncher (stand-in)"},
        "help",
        &HtmlHelpLauncher::Create,
        kMembers,
        &ForgetCalls,
    };
    return server;
}

extern "C" {

int __cdecl HtmlHelpProbeCallCount() { return static_cast<int>(State().calls.size()); }

BOOL __cdecl HtmlHelpProbeCall(int index, LCID* lcid, VARTYPE* firstArgType, int* argCount) {
    const RecordedCall* call = CallAt(index);
    if (!call) return FALSE;
    if (lcid) *lcid = call->lcid;
    if (firstArgType) *firstArgType = call->firstArgType;
    if (argCount) *argCount = static_cast<int>(call->args.size());
    return TRUE;
}

int __cdecl HtmlHelpProbeCallMethod(int index, char* buffer, int size) {
    const RecordedCall* call = CallAt(index);
    return call ? CopyOut(call->method, buffer, size) : -1;
}

int __cdecl HtmlHelpProbeCallArg(int index, int arg, char* buffer, int size) {
    const RecordedCall* call = CallAt(index);
    if (!call || arg < 0 || static_cast<size_t>(arg) >= call->args.size()) return -1;
    return CopyOut(call->args[static_cast<size_t>(arg)], buffer, size);
}

BOOL __cdecl HtmlHelpProbeRemoveMethod(const char* name, unsigned scope) {
    return name && RemoveMethodByName(name, scope) ? TRUE : FALSE;
}

}  // extern "C"
