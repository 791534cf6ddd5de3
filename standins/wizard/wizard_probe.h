// What a test sees of the stand-in Variable Definition Wizard (velwizard.dll,
// ProgID "Velmora.ExcelDefVarWrapper64.38.0"): its registration, the calls it
// received, its dialog, its connected event sinks, its live objects, and
// faults to arm (inproc/probe.h: a kit::FaultScope disarms them). The DLL exports plain C functions; the C++ wrappers below
// turn their results into std types on the test's side, so that no std type
// crosses the DLL boundary.
//
//   ASSERT_TRUE(wizard::Register());
//   ... the add-in creates the wizard by its ProgID and calls ShowWizard ...
//   ASSERT_EQ(wizard::ShowCalls().size(), 1u);
//   ASSERT_TRUE(wizard::PressOk("FLOW1"));   // raises event 4 ("FLOW1"), then 3
//   wizard::Unregister();
//
// Everything runs on the calling thread: the dialog is modeless and PressOk /
// PressCancel send the button's WM_COMMAND to it, which runs its procedure
// at once.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "inproc/probe.h"
#include "platform/com_ptr.h"

#ifdef VX_STANDIN_WIZARD_BUILD
#define VX_WIZARD_PROBE_API
#else
#define VX_WIZARD_PROBE_API __declspec(dllimport)
#endif

// One recorded ShowWizard call, the text argument apart.
struct VelWizardShowRecord {
    VARTYPE addInType;
    BOOL addInAnswersMMConnectExcel;
    void* addInIdentity;
    VARTYPE mainNodeType;
    BOOL mainNodeIsNull;
    void* mainNodeIdentity;
    LONG parentWindow;
};

// Told of a member call as it starts: the member's name ("ShowWizard", ...)
// and the context given with the hook.
using VelWizardCallHook = VxProbeCallHook;

extern "C" {
VX_WIZARD_PROBE_API BOOL __cdecl VelWizardProbeRegister();
VX_WIZARD_PROBE_API void __cdecl VelWizardProbeUnregister();
VX_WIZARD_PROBE_API void __cdecl VelWizardProbeForgetCalls();
VX_WIZARD_PROBE_API int __cdecl VelWizardProbeLiveObjects();
VX_WIZARD_PROBE_API int __cdecl VelWizardProbeLiveConnectionPoints();
VX_WIZARD_PROBE_API int __cdecl VelWizardProbeConnectedSinks();
VX_WIZARD_PROBE_API int __cdecl VelWizardProbeShowCallCount();
// FALSE for an index out of range.
VX_WIZARD_PROBE_API BOOL __cdecl VelWizardProbeShowCall(int index, VelWizardShowRecord* record);
// The suggested name of call index (ANSI); answers its full length, -1 for an
// index out of range.
VX_WIZARD_PROBE_API int __cdecl VelWizardProbeShowCallName(int index, char* buffer, int size);
VX_WIZARD_PROBE_API int __cdecl VelWizardProbeCloseCalls();
VX_WIZARD_PROBE_API HWND __cdecl VelWizardProbeDialog();
// The text of the dialog's edit control; answers its full length, -1 without
// a dialog.
VX_WIZARD_PROBE_API int __cdecl VelWizardProbeDialogText(char* buffer, int size);
VX_WIZARD_PROBE_API BOOL __cdecl VelWizardProbePressOk(const char* text);
VX_WIZARD_PROBE_API BOOL __cdecl VelWizardProbePressCancel();
VX_WIZARD_PROBE_API HRESULT __cdecl VelWizardProbeRaiseEvent(DISPID id, const VARIANT* args, int count);
// FALSE for a member the stand-in does not know.
VX_WIZARD_PROBE_API BOOL __cdecl VelWizardProbeFail(const char* member, const VxProbeFault* fault);
// Disarms the faults armed in that scope of the test's or a later one (0:
// every fault).
VX_WIZARD_PROBE_API void __cdecl VelWizardProbeDisarmFrom(unsigned scope);
// The first sink connected to any wizard object, with a reference for the
// caller; null when no sink is connected.
VX_WIZARD_PROBE_API IDispatch* __cdecl VelWizardProbeConnectedSink();
// Calls hook at the start of every member call (a null hook: none). The
// members of wizard::Fail are told, each before its fault is answered.
VX_WIZARD_PROBE_API void __cdecl VelWizardProbeSetCallHook(VelWizardCallHook hook, void* context);
}

namespace vx::standin::wizard {

// The stand-in's class (the real wizard's is its own; the add-in finds the
// class through the ProgID either way).
inline constexpr CLSID CLSID_VelWizard = {0xDE31B106, 0xE4AD, 0x4B77, {0x89, 0x99, 0x28, 0xD5, 0x5B, 0x3B, 0xB6, 0x7B}};
// The dialog's edit control.
inline constexpr int kNameEditId = 1001;
// The events the dialog raises: 4 with the new variable's name when OK is
// pressed, then 3 when the dialog is done (after OK and after Cancel).
inline constexpr DISPID kEventFinished = 3;
inline constexpr DISPID kEventVariableDefined = 4;

struct ShowCall {
    VARTYPE addInType;                // V_VT of the addIn argument
    bool addInAnswersMMConnectExcel;  // it answered QueryInterface for IMMConnectExcel
    void* addInIdentity;              // its IUnknown identity (not held), or null
    VARTYPE mainNodeType;
    bool mainNodeIsNull;              // VT_DISPATCH with a null pointer, or VT_EMPTY
    void* mainNodeIdentity;           // its IUnknown identity (not held), or null
    std::string name;                 // the suggested name (ANSI)
    long parentWindow;
};

// Writes the class keys for the DLL as loaded into this process; true on
// success.
inline bool Register() { return VelWizardProbeRegister() != FALSE; }
// Removes them: the ProgID is then unknown, as when the wizard is not installed.
inline void Unregister() { VelWizardProbeUnregister(); }
// Forgets the recorded calls; faults, live objects, connected sinks and an
// open dialog stay.
inline void ForgetCalls() { VelWizardProbeForgetCalls(); }
// Wizard objects alive plus connection point objects alive (a connection
// point lives as long as its wizard holds it or a caller still holds a
// reference from FindConnectionPoint).
inline int LiveObjects() { return VelWizardProbeLiveObjects(); }
// The connection point objects among them.
inline int LiveConnectionPoints() { return VelWizardProbeLiveConnectionPoints(); }
// Sinks advised and not yet unadvised, over all wizard objects.
inline int ConnectedSinks() { return VelWizardProbeConnectedSinks(); }
// The first sink connected to any wizard object; null when none is.
inline vx::ComPtr<IDispatch> ConnectedSink() { return vx::ComPtr<IDispatch>::Attach(VelWizardProbeConnectedSink()); }

inline std::vector<ShowCall> ShowCalls() {
    std::vector<ShowCall> calls;
    const int count = VelWizardProbeShowCallCount();
    for (int i = 0; i < count; ++i) {
        VelWizardShowRecord record{};
        if (!VelWizardProbeShowCall(i, &record)) break;
        calls.push_back({record.addInType, record.addInAnswersMMConnectExcel != FALSE, record.addInIdentity,
                         record.mainNodeType, record.mainNodeIsNull != FALSE, record.mainNodeIdentity,
                         detail::ReadText([i](char* b, int n) { return VelWizardProbeShowCallName(i, b, n); }),
                         record.parentWindow});
    }
    return calls;
}

inline int CloseCalls() { return VelWizardProbeCloseCalls(); }
// The open dialog, or null.
inline HWND Dialog() { return VelWizardProbeDialog(); }
inline std::string DialogText() { return detail::ReadText(VelWizardProbeDialogText); }
inline HWND DialogOwner() {
    HWND dialog = Dialog();
    return dialog ? GetWindow(dialog, GW_OWNER) : nullptr;
}
// Sets the edit text and presses OK: the dialog closes, then event 4 with
// the text and event 3 reach the sinks. False when no dialog is open.
inline bool PressOk(const std::string& text) { return VelWizardProbePressOk(text.c_str()) != FALSE; }
// Presses Cancel: the dialog closes, then event 3 reaches the sinks.
inline bool PressCancel() { return VelWizardProbePressCancel() != FALSE; }
// Invokes every connected sink of every wizard object with the arguments
// (in declared order; they arrive reversed in DISPPARAMS). Answers the first
// failure, or S_OK (also when no sink is connected).
inline HRESULT RaiseEvent(DISPID id, const std::vector<VARIANT>& args) {
    return VelWizardProbeRaiseEvent(id, args.empty() ? nullptr : args.data(), static_cast<int>(args.size()));
}
// Makes a member answer hr (S_OK disarms it) until the test's FaultScope
// ends: "ShowWizard", "CloseWizard", "FindConnectionPoint", "Advise",
// "Unadvise", "CreateInstance" (the class object's). A failing call is still
// recorded.
inline void Fail(const char* member, HRESULT hr, const kit::FailOptions& options = {}) {
    detail::ArmInServer("wizard", &VelWizardProbeFail, &VelWizardProbeDisarmFrom, member, hr, options);
}
// Disarms every fault armed in the wizard, whatever scope it was armed in.
inline void ClearFaults() { VelWizardProbeDisarmFrom(0); }

// Tells hook of every member call as it starts, the members that Fail
// knows, each before its fault is answered; an empty hook: none. The wizard
// runs in the caller's process and thread, so the hook runs inside the call.
inline void SetCallHook(std::function<void(const std::string& member)> hook) {
    static std::function<void(const std::string&)> current;
    current = std::move(hook);
    if (!current) {
        VelWizardProbeSetCallHook(nullptr, nullptr);
        return;
    }
    VelWizardProbeSetCallHook(
        [](const char* member, void* context) {
            // A copy: the hook may replace itself.
            std::function<void(const std::string&)> call = *static_cast<std::function<void(const std::string&)>*>(context);
            if (call) call(member);
        },
        &current);
}

}  // namespace vx::standin::wizard
