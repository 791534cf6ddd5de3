// The built add-in DLL, loaded into the test process or handed to regsvr32.
#pragma once

#include <windows.h>

#include <string>

namespace vx::test {

// The add-in DLL beside the test executable.
std::wstring ServerDllPath();

// One LoadLibrary of a copy of the add-in DLL and its exports.
class ServerDll {
public:
    explicit ServerDll(const std::wstring& path);
    ~ServerDll();
    ServerDll(const ServerDll&) = delete;
    ServerDll& operator=(const ServerDll&) = delete;

    bool Loaded() const { return m_hModule != nullptr; }
    HMODULE Handle() const { return m_hModule; }

    HRESULT(__stdcall* DllCanUnloadNow)() = nullptr;
    HRESULT(__stdcall* DllGetClassObject)(REFCLSID, REFIID, void**) = nullptr;
    HRESULT(__stdcall* DllRegisterServer)() = nullptr;
    HRESULT(__stdcall* DllUnregisterServer)() = nullptr;
    HRESULT(__stdcall* DllInstall)(BOOL, LPCWSTR) = nullptr;

private:
    HMODULE m_hModule = nullptr;
};

}  // namespace vx::test
