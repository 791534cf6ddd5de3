#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "platform/com_error.h"
#include "platform/com_types.h"

namespace vx {
namespace {

TEST(TextConversion, NullAndEmptyBstrAreEmptyText) {
    EXPECT_EQ(ToAnsi(static_cast<BSTR>(nullptr)), "");
    Bstr empty(L"");
    EXPECT_EQ(empty.Ansi(), "");
}

TEST(TextConversion, RoundTripsThroughTheAnsiCodePage) {
    Bstr text = Bstr::FromAnsi("C:\\blocks\\Calc 1.xlsx");
    EXPECT_STREQ(text.Get(), L"C:\\blocks\\Calc 1.xlsx");
    EXPECT_EQ(text.Ansi(), "C:\\blocks\\Calc 1.xlsx");
    // Embedded zeros are part of a BSTR's text and survive the conversion.
    Bstr withZero(std::wstring_view(L"a\0b", 3));
    EXPECT_EQ(withZero.Ansi(), std::string("a\0b", 3));
}

TEST(VariantOwner, CopyOfReadsThroughAReference) {
    Variant inner = Variant::String(L"FLOW1");
    VARIANT byRef;
    VariantInit(&byRef);
    V_VT(&byRef) = VT_VARIANT | VT_BYREF;
    V_VARIANTREF(&byRef) = &inner.Raw();
    Variant copy = Variant::CopyOf(byRef);
    EXPECT_EQ(copy.Type(), VT_BSTR);
    EXPECT_EQ(copy.TextOrEmpty(), "FLOW1");
    EXPECT_EQ(Variant::I4(7).TextOrEmpty(), "");
}

TEST(ComBoundary, TurnsEveryExceptionIntoAnHresult) {
    EXPECT_EQ(ComBoundary([] { return S_FALSE; }), S_FALSE);
    EXPECT_EQ(ComBoundary([]() -> HRESULT { throw ComError(DISP_E_EXCEPTION, IID_IDispatch); }), DISP_E_EXCEPTION);
    EXPECT_EQ(ComBoundary([]() -> HRESULT { throw std::bad_alloc(); }), E_OUTOFMEMORY);
    EXPECT_EQ(ComBoundary([]() -> HRESULT { throw std::runtime_error("x"); }), E_FAIL);
    // A ComError that carries a success code still reports a failure.
    EXPECT_EQ(ComBoundary([]() -> HRESULT { throw ComError(S_OK); }), E_FAIL);
}

}  // namespace
}  // namespace vx
