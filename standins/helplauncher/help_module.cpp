// The stand-in help launcher DLL's entry points: the COM server exports that
// regsvr32 and COM call, and the probe exports of help_probe.h.
#include <windows.h>
#include <objbase.h>

#include "common/census.h"
#include "helplauncher/help_launcher.h"
#include "helplauncher/help_probe.h"
#include "inproc/inproc_server.h"

using namespace vx::standin;
using namespace vx::standin::help;

namespace {

const InprocClass kLauncherClass{CLSID_HtmlHelpLauncher, kProgId, L"THtmlHelpLauncher (stand-in)"};

ClassFactory g_factory(&HtmlHelpLauncher::Create);

const RecordedCall* CallAt(int index) noexcept {
    if (index < 0 || static_cast<size_t>(index) >= State().calls.size()) return nullptr;
    return &State().calls[static_cast<size_t>(index)];
}

}  // namespace

extern "C" {

HRESULT __stdcall DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    return GetClassObject(g_factory, CLSID_HtmlHelpLauncher, clsid, iid, out);
}

HRESULT __stdcall DllCanUnloadNow() { return ModuleCanUnloadNow(); }

HRESULT __stdcall DllRegisterServer() { return RegisterInprocClass(kLauncherClass); }

HRESULT __stdcall DllUnregisterServer() { return UnregisterInprocClass(kLauncherClass); }

BOOL __cdecl HtmlHelpProbeRegister() { return SUCCEEDED(RegisterInprocClass(kLauncherClass)); }

void __cdecl HtmlHelpProbeUnregister() { UnregisterInprocClass(kLauncherClass); }

void __cdecl HtmlHelpProbeForgetCalls() { State().calls.clear(); }

int __cdecl HtmlHelpProbeLiveObjects() { return static_cast<int>(vx::kit::CensusOf("help").objects); }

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

BOOL __cdecl HtmlHelpProbeFail(const char* member, const VxProbeFault* fault) {
    return member && fault && ArmFault(member, *fault) ? TRUE : FALSE;
}

void __cdecl HtmlHelpProbeDisarmFrom(unsigned scope) { State().faults.DisarmFrom(scope); }

}  // extern "C"
