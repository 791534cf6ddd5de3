// What the small COM add-ins that stand beside the real one share (the null
// add-in the host measures against, the benchmark's floor add-in): callback
// names resolved without a type library, and the class keys that make COM
// find an in-process class by its ProgID.
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <olectl.h>

#include <cwchar>
#include <string>
#include <vector>

#include "platform/registry_key.h"

namespace vx::kit {

// Every name is a callback: GetIDsOfNames hands out the next DISPID (from 1)
// for a name it has not seen, ignoring letter case, as Office's callback
// names are resolved.
class CallbackNames {
public:
    HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids) {
        if (!names || !ids) return E_POINTER;
        for (UINT i = 0; i < count; ++i) {
            if (!names[i]) return DISP_E_UNKNOWNNAME;
            ids[i] = IdOf(names[i]);
        }
        return S_OK;
    }
    // The name a DISPID was handed out for; null for any other DISPID.
    const std::wstring* NameOf(DISPID id) const {
        if (id < 1 || static_cast<size_t>(id) > m_names.size()) return nullptr;
        return &m_names[static_cast<size_t>(id) - 1];
    }

private:
    DISPID IdOf(const wchar_t* name) {
        for (size_t i = 0; i < m_names.size(); ++i)
            if (_wcsicmp(m_names[i].c_str(), name) == 0) return static_cast<DISPID>(i + 1);
        m_names.emplace_back(name);
        return static_cast<DISPID>(m_names.size());
    }

    std::vector<std::wstring> m_names;
};

// Removes <progId> and CLSID\<clsidText> with everything below them.
inline void UnregisterClassKeys(const wchar_t* clsidText, const wchar_t* progId) {
    RegDeleteTreeW(HKEY_CLASSES_ROOT, (std::wstring(L"CLSID\\") + clsidText).c_str());
    RegDeleteTreeW(HKEY_CLASSES_ROOT, progId);
}

// Writes <progId>\CLSID and CLSID\<clsidText> with its ProgID and
// InprocServer32 = modulePath (ThreadingModel "Apartment") under
// HKEY_CLASSES_ROOT; on a failed step removes both again and answers
// SELFREG_E_CLASS.
inline HRESULT RegisterClassKeys(const wchar_t* clsidText, const wchar_t* progId, const std::wstring& modulePath) {
    const auto setText = [](const std::wstring& key, const wchar_t* name, const std::wstring& text) {
        RegKey handle;
        const LSTATUS status = handle.Create(HKEY_CLASSES_ROOT, key.c_str(), KEY_WRITE);
        if (status != ERROR_SUCCESS) return status;
        return RegSetValueExW(handle.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                              static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    };
    const std::wstring clsidKey = std::wstring(L"CLSID\\") + clsidText;
    LSTATUS status = setText(std::wstring(progId) + L"\\CLSID", nullptr, clsidText);
    if (status == ERROR_SUCCESS) status = setText(clsidKey, nullptr, progId);
    if (status == ERROR_SUCCESS) status = setText(clsidKey + L"\\ProgID", nullptr, progId);
    if (status == ERROR_SUCCESS) status = setText(clsidKey + L"\\InprocServer32", nullptr, modulePath);
    if (status == ERROR_SUCCESS) status = setText(clsidKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment");
    if (status == ERROR_SUCCESS) return S_OK;
    UnregisterClassKeys(clsidText, progId);
    return SELFREG_E_CLASS;
}

}  // namespace vx::kit
