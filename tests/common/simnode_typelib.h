// The simulator's node type library "simnode.tlb", which the build puts beside
// the binaries, registered for the scope of a test as the simulator's
// installer would register it. Tests that use it run under RESOURCE_LOCK
// registry.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <string>

#include "common/executable_folder.h"
#include "platform/com_ptr.h"

namespace vx::test {

class SimNodeTypeLib {
public:
    SimNodeTypeLib() {
        std::wstring path = kit::ExecutableFolder() + L"\\simnode.tlb";
        m_hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, m_library.Put());
        if (SUCCEEDED(m_hr)) m_hr = RegisterTypeLib(m_library.Get(), path.data(), nullptr);
    }
    ~SimNodeTypeLib() {
        if (FAILED(m_hr)) return;
        TLIBATTR* attributes = nullptr;
        if (FAILED(m_library->GetLibAttr(&attributes))) return;
        UnRegisterTypeLib(attributes->guid, attributes->wMajorVerNum, attributes->wMinorVerNum, attributes->lcid,
                          attributes->syskind);
        m_library->ReleaseTLibAttr(attributes);
    }
    HRESULT Status() const { return m_hr; }

private:
    ComPtr<ITypeLib> m_library;
    HRESULT m_hr;
};

}  // namespace vx::test
