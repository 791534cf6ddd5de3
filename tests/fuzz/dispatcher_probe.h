// The probe of ITypeInfo::Invoke: a tiny object of the fuzzer's own, served
// from a type library of its own (invoke_probe.idl), so that none of the
// add-in's code takes part. invoke_probe_test.cpp shows with it what the
// dispatcher does with the arguments of a call that it refuses; the campaign
// measures with it what such a call keeps, which its census then allows for.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include "common/com_object.h"
#include "invoke_probe.h"
#include "platform/com_ptr.h"

namespace vx::fuzz {

// Counts its references and answers IDispatch (with nothing behind it). It
// lives on the stack.
class Counted final : public kit::ComObject<IDispatch> {
public:
    Counted() : ComObject("fuzz", "Counted", kit::Lifetime::Unowned) {}
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
};

// The probe: each method counts its calls; Invoke goes straight to
// ITypeInfo::Invoke, as any type-library-served dual interface does.
class Probe final : public kit::ComObject<IInvokeProbe> {
public:
    explicit Probe(ITypeInfo* info) noexcept : ComObject("fuzz", "Probe", kit::Lifetime::Unowned), m_info(info) {}
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* exception, UINT* argError) override {
        return m_info->Invoke(static_cast<IInvokeProbe*>(this), member, flags, params, result, exception, argError);
    }
    HRESULT STDMETHODCALLTYPE TakeObject(IDispatch*) override { return ++calls, S_OK; }
    HRESULT STDMETHODCALLTYPE TakeObjectAndIndex(IDispatch*, LONG) override { return ++calls, S_OK; }
    HRESULT STDMETHODCALLTYPE TakeObjectGiveText(IDispatch*, BSTR* text) override;
    HRESULT STDMETHODCALLTYPE TakeUnknownAndIndex(IUnknown*, LONG) override { return ++calls, S_OK; }
    int calls = 0;

private:
    ITypeInfo* m_info;
};

// The probe's type information, from invoke_probe.tlb beside the test
// executable; the failure when it cannot be loaded.
HRESULT LoadProbeTypeInfo(ITypeInfo** info);

// The references that ITypeInfo::Invoke keeps of an object argument that it
// converted (one passed as VT_UNKNOWN) when it then refuses the call (its
// second argument missing): 1 under Wine, whose dispatcher does not free
// its copies, 0 where the dispatcher frees them; -1 when the probe cannot be
// made.
long ReferencesKeptByARefusedCall();

}  // namespace vx::fuzz
