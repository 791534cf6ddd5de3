// The stand-in help launcher object: an IDispatch reached only by name, with
// the three methods the add-in invokes. It shows no help; it records each
// call for the tests (help_probe.h).
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "common/com_object.h"
#include "common/fault_table.h"
#include "inproc/probe_faults.h"

namespace vx::standin::help {

struct RecordedCall {
    std::string method;
    std::vector<std::string> args;
    LCID lcid;
    VARTYPE firstArgType;
};

enum class Member { GetIDsOfNames, Invoke, CreateInstance, Count };

struct LauncherState {
    std::vector<RecordedCall> calls;
    // The members' faults, and the removed methods: a method is removed
    // while a fault is armed under its name.
    kit::FaultTable faults;
};

LauncherState& State();
bool ArmFault(std::string_view member, const VxProbeFault& fault) noexcept;
bool RemoveMethodByName(std::string_view name, unsigned scope) noexcept;

// In the module's census as family "help", kind "HtmlHelpLauncher".
class HtmlHelpLauncher final : public kit::ComObject<IDispatch> {
public:
    // The class object's create function.
    static HRESULT Create(REFIID iid, void** out) noexcept;

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid,
                                            DISPID* ids) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* info, UINT* argError) override;

private:
    HtmlHelpLauncher();
    ~HtmlHelpLauncher();
};

}  // namespace vx::standin::help
