// What a test sees of the stand-in help launcher (htmlhelplauncher.dll,
// ProgID "HtmlHelpLauncher.5"): its registration, the methods invoked on it
// by name with their arguments, its live objects, and how to make it lack a
// method or fail (inproc/probe.h: a kit::FaultScope undoes both). The DLL exports plain C functions; the C++ wrappers below
// turn their results into std types on the test's side.
//
//   ASSERT_TRUE(help::Register());
//   ... the add-in creates the launcher and invokes "HtmlHelpInit" ...
//   auto calls = help::Calls();   // {"HtmlHelpInit", {"Velmora", ...}, 1024, VT_BSTR}
//   help::Unregister();           // the launcher is absent again
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "inproc/probe.h"

#ifdef VX_STANDIN_HELP_BUILD
#define VX_HELP_PROBE_API
#else
#define VX_HELP_PROBE_API __declspec(dllimport)
#endif

extern "C" {
VX_HELP_PROBE_API BOOL __cdecl HtmlHelpProbeRegister();
VX_HELP_PROBE_API void __cdecl HtmlHelpProbeUnregister();
VX_HELP_PROBE_API void __cdecl HtmlHelpProbeForgetCalls();
VX_HELP_PROBE_API int __cdecl HtmlHelpProbeLiveObjects();
VX_HELP_PROBE_API int __cdecl HtmlHelpProbeCallCount();
// FALSE for an index out of range.
VX_HELP_PROBE_API BOOL __cdecl HtmlHelpProbeCall(int index, LCID* lcid, VARTYPE* firstArgType, int* argCount);
// The method name of call index, and its argument arg (ANSI); each answers
// the text's full length, -1 for an index out of range.
VX_HELP_PROBE_API int __cdecl HtmlHelpProbeCallMethod(int index, char* buffer, int size);
VX_HELP_PROBE_API int __cdecl HtmlHelpProbeCallArg(int index, int arg, char* buffer, int size);
// FALSE for a name the launcher does not have. The method is removed in the
// test's FaultScope of that number (0: none).
VX_HELP_PROBE_API BOOL __cdecl HtmlHelpProbeRemoveMethod(const char* name, unsigned scope);
VX_HELP_PROBE_API BOOL __cdecl HtmlHelpProbeFail(const char* member, const VxProbeFault* fault);
// Disarms the faults (and puts back the methods) armed in that scope of the
// test's or a later one (0: all of them).
VX_HELP_PROBE_API void __cdecl HtmlHelpProbeDisarmFrom(unsigned scope);
}

namespace vx::standin::help {

inline constexpr wchar_t kProgId[] = L"HtmlHelpLauncher.5";
// The stand-in's class (the add-in finds it through the ProgID).
inline constexpr CLSID CLSID_HtmlHelpLauncher = {0xAAD71CB8, 0x3353, 0x4383, {0xBF, 0xA2, 0xB6, 0x6E, 0x6B, 0x16, 0x01, 0x64}};

struct Call {
    std::string method;
    std::vector<std::string> args;  // in parameter order, ANSI
    LCID lcid;                      // as Invoke received it
    VARTYPE firstArgType;           // VT_EMPTY for a call without arguments
};

// Writes the class keys for the DLL as loaded into this process; true on
// success.
inline bool Register() { return HtmlHelpProbeRegister() != FALSE; }
// Removes them: CLSIDFromProgID / CLSIDFromString then fail, as when no
// launcher is installed.
inline void Unregister() { HtmlHelpProbeUnregister(); }
// Forgets the recorded calls; faults and removed methods stay.
inline void ForgetCalls() { HtmlHelpProbeForgetCalls(); }
inline int LiveObjects() { return HtmlHelpProbeLiveObjects(); }

// Every successful Invoke, in order. The arguments are converted to text as
// the launcher reads them, whatever type they came in; firstArgType tells
// what the first one was.
inline std::vector<Call> Calls() {
    std::vector<Call> calls;
    const int count = HtmlHelpProbeCallCount();
    for (int i = 0; i < count; ++i) {
        Call call{{}, {}, 0, VT_EMPTY};
        int argCount = 0;
        if (!HtmlHelpProbeCall(i, &call.lcid, &call.firstArgType, &argCount)) break;
        call.method = detail::ReadText([i](char* b, int n) { return HtmlHelpProbeCallMethod(i, b, n); });
        for (int a = 0; a < argCount; ++a) {
            call.args.push_back(detail::ReadText([i, a](char* b, int n) { return HtmlHelpProbeCallArg(i, a, b, n); }));
        }
        calls.push_back(std::move(call));
    }
    return calls;
}

// GetIDsOfNames answers DISP_E_UNKNOWNNAME for the method (its name exact)
// until the test's FaultScope ends.
inline void RemoveMethod(const char* name) {
    kit::FaultScope::Reach(&HtmlHelpProbeDisarmFrom);
    if (!HtmlHelpProbeRemoveMethod(name, kit::FaultScope::Current()))
        throw std::invalid_argument(std::string("launcher has no method ") + name);
}
// Makes a member answer hr (S_OK disarms it) until the test's FaultScope
// ends: "GetIDsOfNames", "Invoke", "CreateInstance" (the class object's). A
// failed Invoke is not recorded.
inline void Fail(const char* member, HRESULT hr, const kit::FailOptions& options = {}) {
    detail::ArmInServer("launcher", &HtmlHelpProbeFail, &HtmlHelpProbeDisarmFrom, member, hr, options);
}
// Disarms every fault of the launcher and puts its methods back, whatever
// scope they were armed in.
inline void ClearFaults() { HtmlHelpProbeDisarmFrom(0); }

}  // namespace vx::standin::help
