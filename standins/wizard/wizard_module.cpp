// The stand-in wizard DLL as a server of the inproc scaffolding
// (inproc/inproc_server.h), and the probe exports of wizard_probe.h that are
// the wizard's own; the shared ones velwizard.def exports under the wizard's
// names.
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

constexpr std::string_view kMembers[] = {
    "ShowWizard", "CloseWizard", "FindConnectionPoint", "Advise", "Unadvise", "CreateInstance",
};

void ForgetCalls() noexcept {
    WizardState& state = State();
    state.shows.clear();
    state.closeCalls = 0;
}

}  // namespace

const InprocServer& vx::standin::ThisServer() noexcept {
    static const InprocServer server{
        {CLSID_VelWizard, vx::kWizardProgId, L"Velmora Variable Definition Wizard (stand-in)"},
        "wizard",
        &VarDefWizard::Create,
        kMembers,
        &ForgetCalls,
    };
    return server;
}

extern "C" {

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

IDispatch* __cdecl VelWizardProbeConnectedSink() {
    return Safely<IDispatch*>(nullptr, [] {
        for (VarDefWizard* wizard : State().wizards) {
            std::vector<vx::ComPtr<IDispatch>> sinks = wizard->ConnectedSinks();
            if (!sinks.empty()) return sinks.front().Detach();
        }
        return static_cast<IDispatch*>(nullptr);
    });
}

}  // extern "C"
