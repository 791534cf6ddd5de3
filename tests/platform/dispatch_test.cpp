#include <gtest/gtest.h>

#include <vector>

#include "common/com_object.h"
#include "platform/dispatch.h"

namespace vx {
namespace {

// Records what Invoke receives and answers a programmed result.
// It lives on the stack; its count shows who holds it.
class RecordingDispatch : public kit::ComObject<IDispatch> {
public:
    RecordingDispatch() : ComObject("test", "RecordingDispatch", kit::Lifetime::Unowned) {}

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* info, UINT*) override {
        lastMember = member;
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

TEST(InvokeMember, ObjectResultsOfTheWrongKindAreRefused) {
    EXPECT_FALSE(ObjectResult(Variant(), IID_IDispatch));
    EXPECT_FALSE(ObjectResult(Variant::Dispatch(nullptr), IID_IDispatch));
    EXPECT_THROW(ObjectResult(Variant::I4(3), IID_IDispatch), ComError);
}

}  // namespace
}  // namespace vx
