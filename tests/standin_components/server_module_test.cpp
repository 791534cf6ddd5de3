// Both stand-in components as COM server DLLs: their class objects, their
// unload answer, and registration through regsvr32 as the Excel host
// registers them.
#include <gtest/gtest.h>

#include <objbase.h>

#include <optional>
#include <string>

#include "common/regsvr32.h"
#include "helplauncher/help_probe.h"
#include "platform/com_ptr.h"
#include "platform/identities.h"
#include "wizard/wizard_probe.h"

namespace vx::test {
namespace {

struct Server {
    const char* what;
    const wchar_t* file;
    const wchar_t* progId;
    const CLSID& clsid;
    int (*live)();
};

const Server kServers[] = {
    {"wizard", L"velwizard.dll", kWizardProgId, standin::wizard::CLSID_VelWizard, &standin::wizard::LiveObjects},
    {"help launcher", L"htmlhelplauncher.dll", standin::help::kProgId, standin::help::CLSID_HtmlHelpLauncher,
     &standin::help::LiveObjects},
};

template <class Function>
Function Export(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

std::wstring PathOf(HMODULE module) {
    wchar_t path[MAX_PATH] = {};
    return std::wstring(path, GetModuleFileNameW(module, path, MAX_PATH));
}

std::wstring ClassValue(const std::wstring& key, const wchar_t* name) {
    wchar_t value[MAX_PATH] = {};
    DWORD size = sizeof(value);
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return L"(absent)";
    return value;
}

std::wstring ClassKey(const CLSID& clsid) {
    wchar_t text[40] = {};
    StringFromGUID2(clsid, text, 40);
    return std::wstring(L"CLSID\\") + text;
}

TEST(StandInServers, AnswerAsInProcessServers) {
    for (const Server& server : kServers) {
        SCOPED_TRACE(server.what);
        HMODULE module = GetModuleHandleW(server.file);
        ASSERT_TRUE(module);
        auto getClassObject = Export<HRESULT(__stdcall*)(REFCLSID, REFIID, void**)>(module, "DllGetClassObject");
        auto canUnloadNow = Export<HRESULT(__stdcall*)()>(module, "DllCanUnloadNow");
        ASSERT_TRUE(getClassObject && canUnloadNow);
        ASSERT_TRUE(Export<void*>(module, "DllRegisterServer") && Export<void*>(module, "DllUnregisterServer"));

        ComPtr<IClassFactory> factory;
        EXPECT_EQ(getClassObject(IID_IDispatch, IID_IClassFactory, factory.PutVoid()), CLASS_E_CLASSNOTAVAILABLE);
        ASSERT_EQ(getClassObject(server.clsid, IID_IClassFactory, factory.PutVoid()), S_OK);
        ComPtr<IUnknown> object;
        EXPECT_EQ(factory->CreateInstance(reinterpret_cast<IUnknown*>(factory.Get()), IID_IUnknown, object.PutVoid()),
                  CLASS_E_NOAGGREGATION);
        EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, object.PutVoid()), E_NOINTERFACE);
        EXPECT_EQ(server.live(), 0);
        EXPECT_EQ(canUnloadNow(), S_OK);

        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, object.PutVoid()), S_OK);
        EXPECT_EQ(canUnloadNow(), S_FALSE);
        object = nullptr;
        EXPECT_EQ(factory->LockServer(TRUE), S_OK);
        EXPECT_EQ(canUnloadNow(), S_FALSE);
        EXPECT_EQ(factory->LockServer(FALSE), S_OK);
        EXPECT_EQ(canUnloadNow(), S_OK);
    }
}

TEST(StandInServers, Regsvr32RegistersAndRemovesThem) {
    for (const Server& server : kServers) {
        SCOPED_TRACE(server.what);
        const std::wstring path = PathOf(GetModuleHandleW(server.file));
        ASSERT_EQ(RunRegsvr32(L"/s \"" + path + L"\""), std::optional<DWORD>(0));
        CLSID clsid{};
        ASSERT_EQ(CLSIDFromProgID(server.progId, &clsid), S_OK);
        EXPECT_TRUE(IsEqualCLSID(clsid, server.clsid));
        const std::wstring inproc = ClassKey(server.clsid) + L"\\InprocServer32";
        EXPECT_EQ(ClassValue(inproc, nullptr), path);
        EXPECT_EQ(ClassValue(inproc, L"ThreadingModel"), L"Apartment");
        EXPECT_EQ(ClassValue(ClassKey(server.clsid) + L"\\ProgID", nullptr), server.progId);

        ASSERT_EQ(RunRegsvr32(L"/s /u \"" + path + L"\""), std::optional<DWORD>(0));
        EXPECT_EQ(CLSIDFromProgID(server.progId, &clsid), CO_E_CLASSSTRING);
        EXPECT_EQ(ClassValue(inproc, nullptr), L"(absent)");
    }
}

}  // namespace
}  // namespace vx::test
