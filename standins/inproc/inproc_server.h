// The scaffolding that every stand-in COM server DLL (the wizard's
// velwizard.dll, the help launcher's htmlhelplauncher.dll) shares: the
// module (its object count and locks behind DllCanUnloadNow), the class
// object of its one class, registration by the ProgID, the COM exports, the
// probe exports that every server has, the fault table of its members with
// the call hook, and a VARIANT owner, text conversions and copies for the
// servers and their probe exports.
//
// A server tells the scaffolding what it is by defining ThisServer(); its
// own objects are kit::ComObjects of the census family it names, and each of
// its members asks ServerFault as it starts. Its .def file exports the
// shared probe exports below under the server's own names
// (VelWizardProbeRegister=InprocProbeRegister, ...), which its probe header
// declares for the tests.
//
// The stand-ins share the add-in's declarations and its owning pointer but
// none of its text or VARIANT helpers, so that a fault in those helpers cannot
// hide behind the same fault in the stand-ins.
#pragma once

#include <windows.h>
#include <oleauto.h>
#include <unknwn.h>

#include <span>
#include <string>
#include <string_view>

#include "common/fault_table.h"
#include "inproc/probe.h"

namespace vx::standin {

struct InprocClass {
    const CLSID& clsid;
    const wchar_t* progId;
    const wchar_t* description;
};

using CreateFunction = HRESULT (*)(REFIID iid, void** out);

struct InprocServer {
    InprocClass cls;
    // The census family of the server's objects: the module can unload when
    // none is alive and no lock is held; the probe's LiveObjects counts them.
    const char* family;
    // Makes one object for the class object's CreateInstance (after its
    // "CreateInstance" fault).
    CreateFunction create;
    // The members a test can arm faults on ("CreateInstance" among them), as
    // the server's ServerFault calls name them.
    std::span<const std::string_view> members;
    // What the probe's ForgetCalls forgets: the calls the server recorded.
    void (*forgetCalls)() noexcept;
};

// Defined by each server DLL.
const InprocServer& ThisServer() noexcept;

// The module this code was linked into (each server DLL has its own copy).
HMODULE ThisModule() noexcept;

// Writes the class keys: <ProgID>\CLSID, and CLSID\{...} with ProgID and
// InprocServer32 = this module's path (ThreadingModel "Apartment"). They are
// written under HKEY_CLASSES_ROOT, which is where Wine's COM looks them up
// (Wine reads no per-user classes). A failed step undoes the earlier ones.
HRESULT RegisterInprocClass(const InprocClass& cls) noexcept;
// Removes both keys with everything below them; keys already gone are fine.
HRESULT UnregisterInprocClass(const InprocClass& cls) noexcept;

// The failure of the fault that strikes this call of a member, S_OK when
// none does. Every member of the server asks as it starts, so the probe's
// call hook hears of the call here, before its fault is answered.
HRESULT ServerFault(const char* member) noexcept;
// The server's fault table, for faults of its own kind (the launcher's
// removed methods).
kit::FaultTable& ServerFaults() noexcept;
// Arms a fault in the table as the probe's Fail export received it.
void ArmFromProbe(kit::FaultTable& table, std::string_view member, const VxProbeFault& fault);

// Runs the body of a probe export: no exception leaves the DLL, any one
// answers failed.
template <class Result, class Body>
Result Safely(Result failed, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return failed;
    }
}

// A VARIANT owned by the code that made it.
struct OwnedVariant {
    VARIANT value;
    OwnedVariant() noexcept { VariantInit(&value); }
    ~OwnedVariant() { VariantClear(&value); }
    OwnedVariant(const OwnedVariant&) = delete;
    OwnedVariant& operator=(const OwnedVariant&) = delete;
};

// Text in the process's ANSI code page; a null BSTR is empty text.
std::string AnsiOf(std::wstring_view text);
std::string AnsiOf(BSTR text);
std::wstring WideOf(std::string_view text);

// Copies text into a caller's buffer of size bytes, cut short and always
// terminated; answers the text's full length, so that a caller can ask with
// no buffer first.
int CopyOut(std::string_view text, char* buffer, int size) noexcept;

}  // namespace vx::standin

// The probe exports every server has, under these names here; a server's
// .def file exports them under its own.
extern "C" {
// Writes the class keys for the DLL as loaded into this process; TRUE on
// success. Unregister removes them.
BOOL __cdecl InprocProbeRegister();
void __cdecl InprocProbeUnregister();
void __cdecl InprocProbeForgetCalls();
// The server's objects alive (its census family).
int __cdecl InprocProbeLiveObjects();
// FALSE for a member the server does not know.
BOOL __cdecl InprocProbeFail(const char* member, const VxProbeFault* fault);
// Disarms the faults armed in that scope of the test's or a later one (0:
// every fault).
void __cdecl InprocProbeDisarmFrom(unsigned scope);
// Calls hook at the start of every member call (a null hook: none).
void __cdecl InprocProbeSetCallHook(VxProbeCallHook hook, void* context);
}
