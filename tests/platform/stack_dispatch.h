// A fake automation object of the platform tests. It lives on the test's
// stack: its references are counted (RefCount) but its owner ends it; it
// answers IUnknown and IDispatch and has no type information; a fake fills
// in the members it is about.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include "common/com_object.h"

namespace vx {

class StackDispatch : public kit::ComObject<IDispatch> {
public:
    explicit StackDispatch(const char* kind = "StackDispatch")
        : ComObject("test", kind, kit::Lifetime::Unowned) {}

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return DISP_E_MEMBERNOTFOUND;
    }
};

}  // namespace vx
