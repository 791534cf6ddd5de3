#include "addin/typelib_dispatch.h"

#include "module/module.h"

#include <vector>

namespace vx {
namespace {

ComPtr<ITypeLib> LoadFromModule() {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        DWORD length = GetModuleFileNameW(Module().Instance(), path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) throw ComError(HRESULT_FROM_WIN32(GetLastError()));
        if (length < path.size()) break;
        path.resize(path.size() * 2);
    }
    ComPtr<ITypeLib> library;
    ThrowIfFailed(LoadTypeLibEx(path.data(), REGKIND_NONE, library.Put()), IID_ITypeLib);
    return library;
}

}  // namespace

ComPtr<ITypeInfo> LoadInterfaceTypeInfo(const TypeLibSource& source, const IID& iid) {
    ComPtr<ITypeLib> library;
    HRESULT hr = LoadRegTypeLib(source.libid, source.major, source.minor, source.lcid, library.Put());
    if (FAILED(hr)) {
        if (!source.fallBackToModule) throw ComError(hr, IID_ITypeLib);
        library = LoadFromModule();
    }
    ComPtr<ITypeInfo> info;
    ThrowIfFailed(library->GetTypeInfoOfGuid(iid, info.Put()), IID_ITypeLib);
    return info;
}

}  // namespace vx
