// The stand-in wizard DLL's entry points: the COM server exports that
// regsvr32 and COM call, and the probe exports of wizard_probe.h.
#include <windows.h>
#include <objbase.h>

#include <new>

#include "common/census.h"
#include "inproc/inproc_server.h"
#include "platform/identities.h"
#include "wizard/wizard_dialog.h"
#include "wizard/wizard_object.h"
#include "wizard/wizard_probe.h"
#include "wizard/wizard_state.h"

using namespace vx::standin;
using namespace vx::standin::wizard;

namespace {

const InprocClass kWizardClass{CLSID_VelWizard, vx::kWizardProgId, L"Velmora Variable Definition Wizard (stand-in)"};

ClassFactory g_factory(&VarDefWizard::Create);

template <class Result, class Body>
Result Safely(Result failed, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return failed;
    }
}

}  // namespace

extern "C" {

HRESULT __stdcall DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    return GetClassObject(g_factory, CLSID_VelWizard, clsid, iid, out);
}

HRESULT __stdcall DllCanUnloadNow() { return ModuleCanUnloadNow(); }

HRESULT __stdcall DllRegisterServer() { return RegisterInprocClass(kWizardClass); }

HRESULT __stdcall DllUnregisterServer() { return UnregisterInprocClass(kWizardClass); }

BOOL __cdecl VelWizardProbeRegister() { return SUCCEEDED(RegisterInprocClass(kWizardClass)); }

void __cdecl VelWizardProbeUnregister() { UnregisterInprocClass(kWizardClass); }

void __cdecl VelWizardProbeForgetCalls() {
    WizardState& state = State();
    state.shows.clear();
    state.closeCalls = 0;
}

int __cdecl VelWizardProbeLiveObjects() { return static_cast<int>(vx::kit::CensusOf("wizard").objects); }

int __cdecl VelWizardProbeLiveConnectionPoints() {
    return static_cast<int>(vx::kit::CensusOf("wizard", "WizardEventsPoint").objects);
}

int __cdecl VelWizardProbeConnectedSinks() { return State().connectedSinks; }

int __cdecl VelWizardProbeShowCallCount() { return static_cast<int>(State().shows.size()); }

BOOL __cdecl VelWizardProbeShowCall(int index, VelWizardShowRecord* record) {
    if (!record || index < 0 || static_cast<size_t>(index) >= State().shows.size()) return FALSE;
    *record = State().shows[static_cast<size_t>(index)].record;
    return TRUE;
}

int __cdecl VelWizardProbeShowCallName(int index, char* buffer, int size) {
    if (index < 0 || static_cast<size_t>(index) >= State().shows.size()) return -1;
    return CopyOut(State().shows[static_cast<size_t>(index)].name, buffer, size);
}

int __cdecl VelWizardProbeCloseCalls() { return State().closeCalls; }

HWND __cdecl VelWizardProbeDialog() { return OpenDialog(); }

int __cdecl VelWizardProbeDialogText(char* buffer, int size) {
    return Safely(-1, [&] { return OpenDialog() ? CopyOut(AnsiOf(CurrentDialogText()), buffer, size) : -1; });
}

BOOL __cdecl VelWizardProbePressOk(const char* text) {
    return Safely(FALSE, [&] {
        const std::wstring wide = WideOf(text ? text : "");
        return PressButton(IDOK, &wide) ? TRUE : FALSE;
    });
}

BOOL __cdecl VelWizardProbePressCancel() {
    return Safely(FALSE, [] { return PressButton(IDCANCEL, nullptr) ? TRUE : FALSE; });
}

HRESULT __cdecl VelWizardProbeRaiseEvent(DISPID id, const VARIANT* args, int count) {
    if (count < 0 || (count > 0 && !args)) return E_INVALIDARG;
    return Safely(E_OUTOFMEMORY, [&] {
        // Each wizard is held while its sinks run, as a sink may release it.
        std::vector<vx::ComPtr<VarDefWizard>> wizards;
        for (VarDefWizard* wizard : State().wizards) wizards.emplace_back(wizard);
        HRESULT answer = S_OK;
        for (const auto& wizard : wizards) {
            const HRESULT hr = wizard->Fire(id, args, static_cast<size_t>(count));
            if (FAILED(hr) && SUCCEEDED(answer)) answer = hr;
        }
        return answer;
    });
}

BOOL __cdecl VelWizardProbeFail(const char* member, const VxProbeFault* fault) {
    return member && fault && ArmFault(member, *fault) ? TRUE : FALSE;
}

void __cdecl VelWizardProbeDisarmFrom(unsigned scope) { State().faults.DisarmFrom(scope); }

IDispatch* __cdecl VelWizardProbeConnectedSink() {
    return Safely<IDispatch*>(nullptr, [] {
        for (VarDefWizard* wizard : State().wizards) {
            std::vector<vx::ComPtr<IDispatch>> sinks = wizard->ConnectedSinks();
            if (!sinks.empty()) return sinks.front().Detach();
        }
        return static_cast<IDispatch*>(nullptr);
    });
}

void __cdecl VelWizardProbeSetCallHook(VelWizardCallHook hook, void* context) {
    State().callHook = hook;
    State().callHookContext = hook ? context : nullptr;
}

}  // extern "C"
