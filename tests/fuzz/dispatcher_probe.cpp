#include "dispatcher_probe.h"

#include <oleauto.h>

#include <string>

#include "common/executable_folder.h"
#include "common/simnode_typelib.h"

namespace vx::fuzz {

HRESULT Counted::GetTypeInfoCount(UINT* count) {
    *count = 0;
    return S_OK;
}

HRESULT Probe::GetTypeInfoCount(UINT* count) {
    *count = 1;
    return S_OK;
}

HRESULT Probe::TakeObjectGiveText(IDispatch*, BSTR* text) {
    ++calls;
    *text = SysAllocString(L"text");
    return S_OK;
}

HRESULT LoadProbeTypeInfo(ITypeInfo** info) {
    const std::wstring path = kit::ExecutableFolder() + L"\\invoke_probe.tlb";
    ComPtr<ITypeLib> library;
    const HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, library.Put());
    if (FAILED(hr)) return hr;
    return library->GetTypeInfoOfGuid(IID_IInvokeProbe, info);
}

long ReferencesKeptByARefusedCall() {
    ComPtr<ITypeInfo> info;
    if (FAILED(LoadProbeTypeInfo(info.Put()))) return -1;
    Probe probe(info.Get());
    Counted object;
    VARIANT argument;
    V_VT(&argument) = VT_UNKNOWN;
    V_UNKNOWN(&argument) = &object;
    DISPPARAMS params{&argument, nullptr, 1, 0};
    // TakeObjectAndIndex without its index.
    const HRESULT hr = probe.Invoke(2, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
    if (SUCCEEDED(hr) || probe.calls != 0) return -1;
    return static_cast<long>(object.RefCount()) - 1;
}

}  // namespace vx::fuzz
