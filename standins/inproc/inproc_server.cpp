#include "inproc/inproc_server.h"

#include <oleauto.h>

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <new>

#include "platform/registry_key.h"

namespace vx::standin {
namespace {

std::wstring GuidText(const GUID& guid) {
    wchar_t text[40] = {};
    if (StringFromGUID2(guid, text, static_cast<int>(std::size(text))) == 0) throw std::bad_alloc();
    return text;
}

std::wstring ModulePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(ThisModule(), path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

LSTATUS SetText(const std::wstring& keyPath, const wchar_t* name, const std::wstring& value) {
    RegKey key;
    const LSTATUS status = key.Create(HKEY_CLASSES_ROOT, keyPath.c_str(), KEY_WRITE);
    if (status != ERROR_SUCCESS) return status;
    return RegSetValueExW(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

LSTATUS DeleteTree(const std::wstring& keyPath) {
    const LSTATUS status = RegDeleteTreeW(HKEY_CLASSES_ROOT, keyPath.c_str());
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return status;
    const LSTATUS removed = RegDeleteKeyW(HKEY_CLASSES_ROOT, keyPath.c_str());
    return removed == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : removed;
}

}  // namespace

HMODULE ThisModule() noexcept {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ThisModule), &module);
    return module;
}

HRESULT RegisterInprocClass(const InprocClass& cls) noexcept {
    try {
        const std::wstring path = ModulePath();
        if (path.empty()) return HRESULT_FROM_WIN32(GetLastError());
        const std::wstring progIdKey = cls.progId;
        const std::wstring classKey = L"CLSID\\" + GuidText(cls.clsid);
        const LSTATUS steps[] = {
            SetText(progIdKey, nullptr, cls.description),
            SetText(progIdKey + L"\\CLSID", nullptr, GuidText(cls.clsid)),
            SetText(classKey, nullptr, cls.description),
            SetText(classKey + L"\\ProgID", nullptr, cls.progId),
            SetText(classKey + L"\\InprocServer32", nullptr, path),
            SetText(classKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment"),
        };
        for (LSTATUS status : steps) {
            if (status != ERROR_SUCCESS) {
                UnregisterInprocClass(cls);
                return HRESULT_FROM_WIN32(status);
            }
        }
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT UnregisterInprocClass(const InprocClass& cls) noexcept {
    try {
        const LSTATUS progId = DeleteTree(cls.progId);
        const LSTATUS classKey = DeleteTree(L"CLSID\\" + GuidText(cls.clsid));
        if (progId != ERROR_SUCCESS) return HRESULT_FROM_WIN32(progId);
        if (classKey != ERROR_SUCCESS) return HRESULT_FROM_WIN32(classKey);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

std::string AnsiOf(std::wstring_view text) {
    if (text.empty()) return {};
    const int wideLength = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(CP_ACP, 0, text.data(), wideLength, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<size_t>(std::max(length, 0)), '\0');
    if (length > 0) WideCharToMultiByte(CP_ACP, 0, text.data(), wideLength, result.data(), length, nullptr, nullptr);
    return result;
}

std::string AnsiOf(BSTR text) { return text ? AnsiOf(std::wstring_view(text, SysStringLen(text))) : std::string(); }

std::wstring WideOf(std::string_view text) {
    if (text.empty()) return {};
    const int narrowLength = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), narrowLength, nullptr, 0);
    std::wstring result(static_cast<size_t>(std::max(length, 0)), L'\0');
    if (length > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), narrowLength, result.data(), length);
    return result;
}

int CopyOut(std::string_view text, char* buffer, int size) noexcept {
    if (buffer && size > 0) {
        const size_t copied = std::min(text.size(), static_cast<size_t>(size - 1));
        std::memcpy(buffer, text.data(), copied);
        buffer[copied] = '\0';
    }
    return static_cast<int>(text.size());
}

}  // namespace vx::standin
