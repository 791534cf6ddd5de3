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
    std::array<HRESULT, static_cast<size_t>(Member::Count)> faults{};
    std::array<bool, 3> removed{};  // by method, in the order of the method table
    int live = 0;
};

LauncherState& State();
bool ArmFault(std::string_view member, HRESULT hr) noexcept;
bool RemoveMethodByName(std::string_view name) noexcept;

class HtmlHelpLauncher final : public IDispatch {
public:
    // The class object's create function.
    static HRESULT Create(REFIID iid, void** out) noexcept;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid,
                                            DISPID* ids) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* info, UINT* argError) override;

private:
    HtmlHelpLauncher();
    ~HtmlHelpLauncher();

    ULONG m_refs = 1;
};

}  // namespace vx::standin::help
