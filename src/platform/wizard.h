// The simulator's Variable Definition Wizard, an outside component created by
// its ProgID and driven through IVarDefWizard; it reports back through its
// event interface IExcelAddinEvents.
#pragma once

#include <windows.h>
#include <oaidl.h>

struct IVarDefWizard : public IDispatch {
    // addIn and mainNode are VT_DISPATCH VARIANTs; parentWindow is Excel's
    // main window handle as a 32-bit value.
    virtual HRESULT STDMETHODCALLTYPE ShowWizard(VARIANT addIn, VARIANT mainNode, BSTR name, LONG parentWindow) = 0;
    virtual HRESULT STDMETHODCALLTYPE CloseWizard() = 0;
};

#if defined(__MINGW32__)
__CRT_UUID_DECL(IVarDefWizard, 0x11C8C5B3, 0x1272, 0x4FBE, 0x8D, 0x36, 0x93, 0xF3, 0x97, 0x8A, 0xBF, 0x9B)
#else
struct __declspec(uuid("11C8C5B3-1272-4FBE-8D36-93F3978ABF9B")) IVarDefWizard;
#endif
