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

namespace vx::standin::help {

struct RecordedCall {
    std::string method;
    std::vector<std::string> args;
    LCID lcid;
    VARTYPE firstArgType;
};

// The calls the launcher received, for the probe. Its members' faults are
// the module's (inproc/inproc_server.h), and so are its removed methods: a
// method is removed while a fault is armed under its name.
struct LauncherState {
    std::vector<RecordedCall> calls;
};

LauncherState& State();
// Removes a method (by its exact name) in the test's scope of that number;
// false for a method the launcher does not have.
bool RemoveMethodByName(std::string_view name, unsigned scope) noexcept;

// In the module's census as family "help", kind "HtmlHelpLauncher".
class HtmlHelpLauncher final : public kit::ComObject<IDispatch> {
public:
    // The class object's create function.
    static HRESULT Create(REFIID iid, void** out) noexcept;

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override { return kit::NoTypeInfoCount(count); }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override { return kit::NoTypeInfo(info); }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid,
                                            DISPID* ids) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* info, UINT* argError) override;

private:
    HtmlHelpLauncher();
    ~HtmlHelpLauncher();
};

}  // namespace vx::standin::help
