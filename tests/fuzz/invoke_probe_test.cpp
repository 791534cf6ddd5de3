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
// copy and keeps nothing. This is Wine's oleaut32, not the add-in: the
// add-in's IDispatch leaves such calls to the dispatcher, as every
// type-library-served object does (tests/addin/dispatch_misfit_test.cpp),
// and the campaign's census allows for what the dispatcher keeps, in the
// measure this probe gives (ReferencesKeptByARefusedCall). Where the
// dispatcher frees its copies (Windows), the probe expects nothing kept.
#include <gtest/gtest.h>

#include <windows.h>
#include <oleauto.h>

#include <string>
#include <vector>

#include "common/wine.h"
#include "dispatcher_probe.h"
#include "platform/com_ptr.h"

namespace vx::fuzz {
namespace {

using test::RunsOnWine;

enum class Form { Dispatch, Unknown, DispatchByRef, VariantByRef };

class InvokeProbe : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(LoadProbeTypeInfo(m_info.Put()), S_OK); }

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
        return {hr, static_cast<long>(object.RefCount()) - 1};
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

    ComPtr<ITypeInfo> m_info;
};

TEST_F(InvokeProbe, ARefusedCallKeepsAReferenceOnAConvertedObject) {
    BSTR notANumber = SysAllocString(L"five");
    const struct {
        const char* what;
        DISPID member;
        std::vector<VARIANT> rest;
        HRESULT refusal;
        Form exact;  // the form that needs no copy
    } refused[] = {
        {"the index missing", 2, {}, DISP_E_BADPARAMCOUNT, Form::Dispatch},
        {"an index that is no number", 2, {Text(notANumber)}, DISP_E_TYPEMISMATCH, Form::Dispatch},
        {"an argument in the place of the [retval]", 3, {Int(0)}, DISP_E_BADPARAMCOUNT, Form::Dispatch},
        {"an IUnknown* with the index missing", 4, {}, DISP_E_BADPARAMCOUNT, Form::Unknown},
        {"an IUnknown* with an index that is no number", 4, {Text(notANumber)}, DISP_E_TYPEMISMATCH, Form::Unknown},
    };
    const long kept = RunsOnWine() ? 1 : 0;
    for (const auto& call : refused) {
        for (Form form : {Form::Dispatch, Form::Unknown, Form::DispatchByRef, Form::VariantByRef}) {
            const auto [hr, left] = Call(call.member, form, call.rest);
            EXPECT_EQ(hr, call.refusal) << call.what;
            // The object in the parameter's own type needs no copy, so
            // nothing is kept of it: plain VT_DISPATCH for an IDispatch*,
            // plain VT_UNKNOWN for an IUnknown*.
            EXPECT_EQ(left, form == call.exact ? 0 : kept) << call.what << ", form " << static_cast<int>(form);
        }
    }
    SysFreeString(notANumber);
    // The measure the campaign's census allows for.
    EXPECT_EQ(ReferencesKeptByARefusedCall(), kept);
}

TEST_F(InvokeProbe, CallsThatFitKeepNothingAndASurplusArgumentIsIgnored) {
    for (Form form : {Form::Dispatch, Form::Unknown, Form::DispatchByRef, Form::VariantByRef}) {
        EXPECT_EQ(Call(1, form, {}), std::make_pair(S_OK, 0L));
        EXPECT_EQ(Call(2, form, {Int(3)}), std::make_pair(S_OK, 0L));
        EXPECT_EQ(Call(3, form, {}), std::make_pair(S_OK, 0L));
        EXPECT_EQ(Call(4, form, {Int(3)}), std::make_pair(S_OK, 0L));
        // Windows refuses a surplus argument (DISP_E_BADPARAMCOUNT); Wine
        // ignores it and makes the call.
        EXPECT_EQ(Call(1, form, {Int(3)}).first, RunsOnWine() ? S_OK : DISP_E_BADPARAMCOUNT);
    }
}

}  // namespace
}  // namespace vx::fuzz
