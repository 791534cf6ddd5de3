// The module of a stand-in server DLL: its class object, the COM exports
// that regsvr32 and COM call, the probe exports that every server has, and
// the fault table of the server's members with the probe's call hook.
#include <windows.h>
#include <objbase.h>

#include <atomic>

#include "common/census.h"
#include "common/com_object.h"
#include "inproc/inproc_server.h"

namespace vx::standin {
namespace {

std::atomic<long> g_locks{0};

struct CallHook {
    VxProbeCallHook hook = nullptr;
    void* context = nullptr;
};

CallHook& TheCallHook() noexcept {
    static CallHook hook;
    return hook;
}

// The class object of the server's class: a static object, alive as long
// as the module (family "inproc" in its census).
class ClassFactory final : public kit::ComObject<IClassFactory> {
public:
    ClassFactory() noexcept : ComObject("inproc", "ClassFactory", kit::Lifetime::Unowned) {}

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        if (const HRESULT fault = ServerFault("CreateInstance"); FAILED(fault)) return fault;
        return ThisServer().create(iid, out);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        if (lock) {
            ++g_locks;
        } else {
            --g_locks;
        }
        return S_OK;
    }
};

ClassFactory g_factory;

}  // namespace

kit::FaultTable& ServerFaults() noexcept {
    static kit::FaultTable faults;
    return faults;
}

HRESULT ServerFault(const char* member) noexcept {
    // The hook may set another one, or none, while it runs.
    const CallHook told = TheCallHook();
    if (told.hook) told.hook(member, told.context);
    const std::optional<kit::Strike> strike = ServerFaults().Enter(std::string_view(member));
    return strike && !strike->NullResult() ? strike->hr : S_OK;
}

void ArmFromProbe(kit::FaultTable& table, std::string_view member, const VxProbeFault& fault) {
    kit::FailOptions options;
    options.after = fault.after;
    options.once = fault.once != FALSE;
    table.Arm(kit::FaultTable::Fault{std::string(member), fault.hr, options, fault.scope});
}

}  // namespace vx::standin

using namespace vx::standin;

extern "C" {

HRESULT __stdcall DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!IsEqualCLSID(clsid, ThisServer().cls.clsid)) return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(iid, out);
}

HRESULT __stdcall DllCanUnloadNow() {
    return vx::kit::CensusOf(ThisServer().family).objects == 0 && g_locks == 0 ? S_OK : S_FALSE;
}

HRESULT __stdcall DllRegisterServer() { return RegisterInprocClass(ThisServer().cls); }

HRESULT __stdcall DllUnregisterServer() { return UnregisterInprocClass(ThisServer().cls); }

BOOL __cdecl InprocProbeRegister() { return SUCCEEDED(RegisterInprocClass(ThisServer().cls)); }

void __cdecl InprocProbeUnregister() { UnregisterInprocClass(ThisServer().cls); }

void __cdecl InprocProbeForgetCalls() { ThisServer().forgetCalls(); }

int __cdecl InprocProbeLiveObjects() { return static_cast<int>(vx::kit::CensusOf(ThisServer().family).objects); }

BOOL __cdecl InprocProbeFail(const char* member, const VxProbeFault* fault) {
    if (!member || !fault) return FALSE;
    for (std::string_view known : ThisServer().members) {
        if (vx::kit::SameMember(known, member)) {
            return Safely(FALSE, [&] {
                ArmFromProbe(ServerFaults(), known, *fault);
                return TRUE;
            });
        }
    }
    return FALSE;
}

void __cdecl InprocProbeDisarmFrom(unsigned scope) { ServerFaults().DisarmFrom(scope); }

void __cdecl InprocProbeSetCallHook(VxProbeCallHook hook, void* context) {
    TheCallHook() = CallHook{hook, hook ? context : nullptr};
}

}  // extern "C"
