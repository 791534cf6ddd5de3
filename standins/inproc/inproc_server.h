// The pieces that every stand-in COM server DLL shares: registration of one
// in-process class by its ProgID, a class object that makes it, the module's
// object and lock counts behind DllCanUnloadNow, and text conversions and
// copies for the C exports through which tests probe the server.
//
// The stand-ins share the add-in's declarations and its owning pointer but
// none of its text or VARIANT helpers, so that a fault in those helpers cannot
// hide behind the same fault in the stand-ins.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <string>
#include <string_view>

#include "common/com_object.h"

namespace vx::standin {

// The module this code was linked into (each server DLL has its own copy).
HMODULE ThisModule() noexcept;

struct InprocClass {
    const CLSID& clsid;
    const wchar_t* progId;
    const wchar_t* description;
};

// Writes the class keys: <ProgID>\CLSID, and CLSID\{...} with ProgID and
// InprocServer32 = this module's path (ThreadingModel "Apartment"). They are
// written under HKEY_CLASSES_ROOT, which is where Wine's COM looks them up
// (Wine reads no per-user classes). A failed step undoes the earlier ones.
HRESULT RegisterInprocClass(const InprocClass& cls) noexcept;
// Removes both keys with everything below them; keys already gone are fine.
HRESULT UnregisterInprocClass(const InprocClass& cls) noexcept;

// Objects alive and class-object locks of the module, for DllCanUnloadNow.
void ModuleObjectCreated() noexcept;
void ModuleObjectDestroyed() noexcept;
HRESULT ModuleCanUnloadNow() noexcept;

using CreateFunction = HRESULT (*)(REFIID iid, void** out);

// The class object of one class: a static object, alive as long as the
// module (family "inproc" in its census). The create function answers an
// armed CreateInstance fault itself.
class ClassFactory final : public kit::ComObject<IClassFactory> {
public:
    explicit ClassFactory(CreateFunction create) noexcept
        : ComObject("inproc", "ClassFactory", kit::Lifetime::Unowned), m_create(create) {}

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

private:
    CreateFunction m_create;
};

// DllGetClassObject for a module with the one class clsid.
HRESULT GetClassObject(ClassFactory& factory, const CLSID& clsid, REFCLSID wanted, REFIID iid, void** out) noexcept;

// Text in the process's ANSI code page; a null BSTR is empty text.
std::string AnsiOf(std::wstring_view text);
std::string AnsiOf(BSTR text);
std::wstring WideOf(std::string_view text);

// Copies text into a caller's buffer of size bytes, cut short and always
// terminated; answers the text's full length, so that a caller can ask with
// no buffer first.
int CopyOut(std::string_view text, char* buffer, int size) noexcept;

// Whether two member names are equal ignoring ASCII case, as automation
// compares names.
bool SameName(std::wstring_view a, std::wstring_view b) noexcept;
bool SameName(std::string_view a, std::string_view b) noexcept;

}  // namespace vx::standin
