// What ITypeInfo::Invoke does with an object argument of a call that it then
// refuses, shown on a tiny object of the fuzzer's own that is served from a
// type library of its own: none of the add-in's code takes part.
//
// Under Wine the dispatcher converts the arguments one by one into copies
// (an object passed as VT_UNKNOWN, by reference or inside a VARIANT by
// reference gets a new reference in its copy) and, when a later argument
// makes it refuse the call (one too few, one it cannot convert, one too many
// where the method has a [retval]), it does not free the copies: the object
// keeps one reference for ever. An object passed as plain VT_DISPATCH needs no
// copy and keeps nothing. This is Wine's oleaut32, not the add-in; the
// add-in's TypeLibDispatch refuses such calls itself before handing them on
// (tests/addin/dispatch_misfit_test.cpp). Where the dispatcher frees its
// copies (Windows, a fixed Wine), the probe expects nothing kept.
#include <gtest/gtest.h>

#include <windows.h>
#include <oleauto.h>

#include <string>
#include <vector>

#include "common/simnode_typelib.h"
#include "invoke_probe.h"
#include "platform/com_ptr.h"

namespace vx::fuzz {
namespace {

bool RunsOnWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// Counts its references and answers IDispatch (with nothing behind it).
class Counted final : public IDispatch {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        *object = nullptr;
        if (iid != IID_IUnknown && iid != IID_IDispatch) return E_NOINTERFACE;
        *object = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
    ULONG refs = 1;
};

// The probe: each method counts its calls; Invoke goes straight to
// ITypeInfo::Invoke, as any type-library-served dual interface does.
class Probe final : public IInvokeProbe {
public:
    explicit Probe(ITypeInfo* info) : m_info(info) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        *object = nullptr;
        if (iid != IID_IUnknown && iid != IID_IDispatch && iid != IID_IInvokeProbe) return E_NOINTERFACE;
        *object = this;
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        *count = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* exception, UINT* argError) override {
        return m_info->Invoke(static_cast<IInvokeProbe*>(this), member, flags, params, result, exception, argError);
    }
    HRESULT STDMETHODCALLTYPE TakeObject(IDispatch*) override { return ++calls, S_OK; }
    HRESULT STDMETHODCALLTYPE TakeObjectAndIndex(IDispatch*, LONG) override { return ++calls, S_OK; }
    HRESULT STDMETHODCALLTYPE TakeObjectGiveText(IDispatch*, BSTR* text) override {
        ++calls;
        *text = SysAllocString(L"text");
        return S_OK;
    }
    int calls = 0;

private:
    ITypeInfo* m_info;
};

enum class Form { Dispatch, Unknown, DispatchByRef, VariantByRef };

class InvokeProbe : public testing::Test {
protected:
    void SetUp() override {
        const std::wstring path = test::ExecutableFolder() + L"\\invoke_probe.tlb";
        ASSERT_EQ(LoadTypeLibEx(path.c_str(), REGKIND_NONE, m_library.Put()), S_OK);
        ASSERT_EQ(m_library->GetTypeInfoOfGuid(IID_IInvokeProbe, m_info.Put()), S_OK);
    }

    // Calls member with the object as first argument in the given form and
    // the rest as given (in declared order); answers the result and how many
    // references the call left on the object.
    std::pair<HRESULT, long> Call(DISPID member, Form form, std::vector<VARIANT> rest, bool withObject = true) {
        Probe probe(m_info.Get());
        Counted object;
        IDispatch* slot = &object;
        VARIANT inner;
        V_VT(&inner) = VT_DISPATCH;
        V_DISPATCH(&inner) = &object;
        std::vector<VARIANT> args(rest.rbegin(), rest.rend());  // the last declared first
        if (withObject) {
            VARIANT first;
            switch (form) {
            case Form::Dispatch: V_VT(&first) = VT_DISPATCH; V_DISPATCH(&first) = &object; break;
            case Form::Unknown: V_VT(&first) = VT_UNKNOWN; V_UNKNOWN(&first) = &object; break;
            case Form::DispatchByRef: V_VT(&first) = VT_DISPATCH | VT_BYREF; V_DISPATCHREF(&first) = &slot; break;
            case Form::VariantByRef: V_VT(&first) = VT_VARIANT | VT_BYREF; V_VARIANTREF(&first) = &inner; break;
            }
            args.push_back(first);
        }
        DISPPARAMS params{args.data(), nullptr, static_cast<UINT>(args.size()), 0};
        VARIANT result;
        VariantInit(&result);
        const HRESULT hr = probe.Invoke(member, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
        VariantClear(&result);
        return {hr, static_cast<long>(object.refs) - 1};
    }

    static VARIANT Int(LONG value) {
        VARIANT v;
        V_VT(&v) = VT_I4;
        V_I4(&v) = value;
        return v;
    }
    static VARIANT Text(BSTR text) {
        VARIANT v;
        V_VT(&v) = VT_BSTR;
        V_BSTR(&v) = text;
        return v;
    }

    ComPtr<ITypeLib> m_library;
    ComPtr<ITypeInfo> m_info;
};

TEST_F(InvokeProbe, ARefusedCallKeepsAReferenceOnAConvertedObject) {
    BSTR notANumber = SysAllocString(L"five");
    const struct {
        const char* what;
        DISPID member;
        std::vector<VARIANT> rest;
        HRESULT refusal;
    } refused[] = {
        {"the index missing", 2, {}, DISP_E_BADPARAMCOUNT},
        {"an index that is no number", 2, {Text(notANumber)}, DISP_E_TYPEMISMATCH},
        {"an argument in the place of the [retval]", 3, {Int(0)}, DISP_E_BADPARAMCOUNT},
    };
    const long kept = RunsOnWine() ? 1 : 0;
    for (const auto& call : refused) {
        for (Form form : {Form::Dispatch, Form::Unknown, Form::DispatchByRef, Form::VariantByRef}) {
            const auto [hr, left] = Call(call.member, form, call.rest);
            EXPECT_EQ(hr, call.refusal) << call.what;
            // Plain VT_DISPATCH needs no copy, so nothing is kept of it.
            EXPECT_EQ(left, form == Form::Dispatch ? 0 : kept) << call.what << ", form " << static_cast<int>(form);
        }
    }
    SysFreeString(notANumber);
}

TEST_F(InvokeProbe, CallsThatFitKeepNothingAndASurplusArgumentIsIgnored) {
    for (Form form : {Form::Dispatch, Form::Unknown, Form::DispatchByRef, Form::VariantByRef}) {
        EXPECT_EQ(Call(1, form, {}), std::make_pair(S_OK, 0L));
        EXPECT_EQ(Call(2, form, {Int(3)}), std::make_pair(S_OK, 0L));
        EXPECT_EQ(Call(3, form, {}), std::make_pair(S_OK, 0L));
        // Windows refuses a surplus argument (DISP_E_BADPARAMCOUNT); Wine
        // ignores it and makes the call.
        EXPECT_EQ(Call(1, form, {Int(3)}).first, RunsOnWine() ? S_OK : DISP_E_BADPARAMCOUNT);
    }
}

}  // namespace
}  // namespace vx::fuzz
