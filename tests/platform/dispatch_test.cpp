#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <vector>

#include "common/com_object.h"
#include "platform/dispatch.h"
#include "stack_dispatch.h"

namespace vx {
namespace {

// Records what Invoke receives and answers a programmed result.
class RecordingDispatch : public StackDispatch {
public:
    RecordingDispatch() : StackDispatch("RecordingDispatch") {}

    // Knows one member by name, "Known", as 7.
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override {
        ++lookups;
        lastLocale = locale;
        if (count != 1 || std::wstring_view(names[0]) != L"Known") return DISP_E_UNKNOWNNAME;
        ids[0] = 7;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID, LCID locale, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* info, UINT*) override {
        ++invokes;
        lastMember = member;
        lastLocale = locale;
        lastFlags = flags;
        args.clear();
        for (UINT i = 0; i < params->cArgs; ++i) args.push_back(Variant::CopyOf(params->rgvarg[i]));
        named = params->cNamedArgs == 1 ? params->rgdispidNamedArgs[0] : 0;
        if (answer == DISP_E_EXCEPTION) {
            info->scode = 0x800A03EC;
            info->bstrDescription = SysAllocString(L"refused");
        }
        if (result) {
            V_VT(result) = VT_I4;
            V_I4(result) = 42;
        }
        return answer;
    }

    int lookups = 0;
    int invokes = 0;
    LCID lastLocale = 0;
    DISPID lastMember = 0;
    WORD lastFlags = 0;
    DISPID named = 0;
    std::vector<Variant> args;
    HRESULT answer = S_OK;
};

TEST(InvokeMember, HandsArgumentsOverInReverseOrder) {
    RecordingDispatch object;
    Variant result = CallMethod(&object, 0xAA, IID_IDispatch, {Variant::I4(1), Variant::AnsiString("two")});
    ASSERT_EQ(object.args.size(), 2u);
    EXPECT_EQ(object.args[0].TextOrEmpty(), "two");
    EXPECT_EQ(V_I4(&object.args[1].Raw()), 1);
    EXPECT_EQ(object.lastFlags, DISPATCH_METHOD);
    EXPECT_EQ(LongResult(result, IID_IDispatch), 42);
}

TEST(InvokeMember, PropertyPutNamesItsValue) {
    RecordingDispatch object;
    PutProperty(&object, 0x63, Variant::UI4(0x008000), IID_IDispatch);
    EXPECT_EQ(object.lastFlags, DISPATCH_PROPERTYPUT);
    EXPECT_EQ(object.named, DISPID_PROPERTYPUT);
    ASSERT_EQ(object.args.size(), 1u);
    EXPECT_EQ(object.args[0].Type(), VT_UI4);
}

TEST(InvokeMember, FailureRaisesTheExceptionCodeWithTheInterface) {
    RecordingDispatch object;
    object.answer = DISP_E_EXCEPTION;
    try {
        GetProperty(&object, 0x6E, IID_IDispatch);
        FAIL() << "no error raised";
    } catch (const ComError& error) {
        EXPECT_EQ(error.Code(), static_cast<HRESULT>(0x800A03EC));
        EXPECT_EQ(error.Interface(), IID_IDispatch);
    }
    EXPECT_THROW(GetProperty(nullptr, 0x6E, IID_IDispatch), ComError);
    EXPECT_EQ(object.RefCount(), 1u);
}

// The call forms that answer what Invoke did instead of raising it.
TEST(TryInvoke, AnswersInvokesVerdictAndTheMembersOwnCode) {
    RecordingDispatch object;
    object.answer = DISP_E_EXCEPTION;
    Invoked call = TryInvoke(&object, 0x6E, DISPATCH_METHOD, {Variant::I4(1), Variant()});
    EXPECT_EQ(call.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(call.exception, static_cast<SCODE>(0x800A03EC));
    EXPECT_EQ(call.Code(), static_cast<HRESULT>(0x800A03EC));
    ASSERT_EQ(object.args.size(), 2u);
    EXPECT_EQ(object.args[0].Type(), VT_EMPTY);
    EXPECT_EQ(V_I4(&object.args[1].Raw()), 1);

    object.answer = DISP_E_MEMBERNOTFOUND;
    call = TryInvoke(&object, 0x6E, DISPATCH_PROPERTYGET, {});
    EXPECT_EQ(call.hr, DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(call.Code(), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(TryInvoke(nullptr, 0x6E, DISPATCH_METHOD, {}).hr, E_POINTER);

    object.answer = S_OK;
    call = TryInvoke(&object, 0x6E, DISPATCH_METHOD, {}, 0x409);
    EXPECT_EQ(call.hr, S_OK);
    EXPECT_EQ(LongResult(call.result, IID_IDispatch), 42);
    EXPECT_EQ(object.lastLocale, 0x409u);
    EXPECT_EQ(object.RefCount(), 1u);
}

TEST(TryInvoke, ByNameCallsOnlyAMemberTheObjectKnows) {
    RecordingDispatch object;
    const Variant texts[] = {Variant::AnsiString("one"), Variant::AnsiString("two")};
    EXPECT_EQ(TryInvokeByName(&object, "Unknown", DISPATCH_METHOD, texts, 0x407).hr, DISP_E_UNKNOWNNAME);
    EXPECT_EQ(object.lookups, 1);
    EXPECT_EQ(object.invokes, 0);

    EXPECT_EQ(TryInvokeByName(&object, "Known", DISPATCH_METHOD, texts, 0x407).hr, S_OK);
    EXPECT_EQ(object.invokes, 1);
    EXPECT_EQ(object.lastMember, 7);
    EXPECT_EQ(object.lastLocale, 0x407u);
    ASSERT_EQ(object.args.size(), 2u);
    EXPECT_EQ(object.args[0].TextOrEmpty(), "two");
    EXPECT_EQ(object.args[1].TextOrEmpty(), "one");
    EXPECT_EQ(MemberId(&object, "Known", 0), std::optional<DISPID>(7));
    EXPECT_EQ(MemberId(nullptr, "Known", 0), std::nullopt);
}

TEST(InvokeMember, ObjectResultsOfTheWrongKindAreRefused) {
    EXPECT_FALSE(ObjectResult(Variant(), IID_IDispatch));
    EXPECT_FALSE(ObjectResult(Variant::Dispatch(nullptr), IID_IDispatch));
    EXPECT_THROW(ObjectResult(Variant::I4(3), IID_IDispatch), ComError);
}

}  // namespace
}  // namespace vx
