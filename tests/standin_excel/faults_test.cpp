// Injected faults and call counts: what a test arms is what the add-in sees.
#include <gtest/gtest.h>

#include <stdexcept>

#include "standin_fixture.h"

namespace vx::test {
namespace {

// Excel raises through EXCEPINFO; a fault can also come back as Invoke's own
// result. The add-in's wrappers see the same code either way.
TEST_F(StandInTest, AFaultIsRaisedAsExcelRaisesOrReturnedPlainly) {
    workbook->Fail("FullName", E_FAIL);
    RawResult raised = InvokeRaw(workbook->Dispatch(), dispid::workbook::FullName, DISPATCH_PROPERTYGET);
    EXPECT_EQ(raised.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(raised.scode, E_FAIL);

    workbook->Fail(dispid::workbook::FullName, E_ACCESSDENIED, {.returned = true});
    EXPECT_EQ(InvokeRaw(workbook->Dispatch(), dispid::workbook::FullName, DISPATCH_PROPERTYGET).hr, E_ACCESSDENIED);
    EXPECT_EQ(RaisedBy([&] { Wrap<xl::Workbook>(workbook).FullName(); }), E_ACCESSDENIED);

    workbook->ClearFaults();
    EXPECT_EQ(Wrap<xl::Workbook>(workbook).FullName(), "C:\\blocks\\Calc.xlsx");
    EXPECT_EQ(workbook->Calls("fullname"), 4);
    EXPECT_EQ(workbook->Calls("Name"), 0);
}

TEST_F(StandInTest, AFaultCanWaitForItsCallAndStrikeOnce) {
    xl::Worksheet xlSheet = XlSheet();
    sheet->Fail("Index", E_FAIL, {.after = 1, .once = true});

    EXPECT_EQ(RaisedBy([&] { xlSheet.Index(); }), S_OK);
    EXPECT_EQ(RaisedBy([&] { xlSheet.Index(); }), E_FAIL);
    EXPECT_EQ(RaisedBy([&] { xlSheet.Index(); }), S_OK);
    EXPECT_EQ(sheet->Calls(dispid::worksheet::Index), 3);
}

TEST_F(StandInTest, AQueryCanBeRefused) {
    app->FailQuery(IID_IConnectionPointContainer);
    EXPECT_FALSE(QueryAs<IConnectionPointContainer>(app->Dispatch()));
    EXPECT_TRUE(QueryAs<IDispatch>(app->Dispatch(), IID_ExcelApplication));
}

TEST_F(StandInTest, ArmingAMemberTheObjectLacksIsATestError) {
    EXPECT_THROW(sheet->Fail("LineStyle", E_FAIL), std::invalid_argument);
    EXPECT_THROW(sheet->Calls("Comment"), std::invalid_argument);
}

TEST_F(StandInTest, TheLocaleOfEveryCallIsRecorded) {
    EXPECT_FALSE(workbook->LastLocale("FullName"));
    excel::CallRecorder recorder;
    for (LCID locale : {LCID{0x411}, LCID{0}}) {
        Variant result;
        DISPPARAMS none{};
        ASSERT_EQ(workbook->Dispatch()->Invoke(dispid::workbook::FullName, IID_NULL, locale, DISPATCH_PROPERTYGET,
                                               &none, result.Put(), nullptr, nullptr),
                  S_OK);
        EXPECT_EQ(workbook->LastLocale("FullName"), locale);
    }
    XlSheet().Index();
    {
        excel::CallRecorder inner;  // the innermost recorder takes the calls
        XlSheet().Name();
        ASSERT_EQ(inner.Calls().size(), 1u);
        EXPECT_EQ(inner.Calls()[0].member, "Name");
    }
    ASSERT_EQ(recorder.Calls().size(), 3u);
    EXPECT_EQ(recorder.Calls()[0].kind, "Workbook");
    EXPECT_EQ(recorder.Calls()[0].member, "FullName");
    EXPECT_EQ(recorder.Calls()[0].locale, 0x411u);
    EXPECT_EQ(recorder.Calls()[2].kind, "Worksheet");
    EXPECT_EQ(recorder.Calls()[2].member, "Index");
    EXPECT_EQ(sheet->LastLocale("Index"), kLocaleNeutral);
}

// A fault for every object of a kind reaches those already alive, and its
// counts run over all of them.
TEST_F(StandInTest, AFaultCanStrikeEveryObjectOfAKind) {
    ComPtr<excel::Worksheet> second = workbook->AddWorksheet("Sheet2");
    excel::FailEveryMember("Worksheet", "Index", E_ACCESSDENIED, {.after = 1, .once = true});
    xl::Worksheet first = XlSheet(), other = Wrap<xl::Worksheet>(second);
    EXPECT_EQ(RaisedBy([&] { first.Index(); }), S_OK);
    EXPECT_EQ(RaisedBy([&] { other.Index(); }), E_ACCESSDENIED);
    EXPECT_EQ(RaisedBy([&] { first.Index(); }), S_OK);
    {
        kit::FaultScope faults;
        excel::FailEveryMember("Workbook", "Names", E_FAIL);
        EXPECT_EQ(RaisedBy([&] { XlNames(); }), E_FAIL);
    }
    EXPECT_EQ(RaisedBy([&] { XlNames(); }), S_OK);
}

// A null result answers S_OK with the null of the member's type; a put has
// none and runs.
TEST_F(StandInTest, ANullResultIsTheNullOfItsType) {
    excel::FailEveryMember("Workbook", "Names", E_FAIL, {.nullOf = VT_DISPATCH});
    excel::FailEveryMember("Workbook", "FullName", E_FAIL, {.nullOf = VT_BSTR});
    excel::FailEveryMember("Worksheet", "Index", E_FAIL, {.nullOf = VT_I4});
    excel::FailEveryMember("Range", "Name", E_FAIL, {.nullOf = VT_DISPATCH});
    RawResult names = InvokeRaw(workbook->Dispatch(), dispid::workbook::Names, DISPATCH_PROPERTYGET);
    EXPECT_EQ(names.hr, S_OK);
    EXPECT_EQ(names.value.Type(), VT_DISPATCH);
    EXPECT_EQ(V_DISPATCH(&names.value.Raw()), nullptr);
    RawResult fullName = InvokeRaw(workbook->Dispatch(), dispid::workbook::FullName, DISPATCH_PROPERTYGET);
    EXPECT_EQ(fullName.value.Type(), VT_BSTR);
    EXPECT_EQ(V_BSTR(&fullName.value.Raw()), nullptr);
    EXPECT_EQ(InvokeRaw(sheet->Dispatch(), dispid::worksheet::Index, DISPATCH_PROPERTYGET).value.Type(), VT_EMPTY);
    XlRange("B2").PutName("FLOW1");
    EXPECT_EQ(workbook->NameList().size(), 1u);
    EXPECT_EQ(InvokeRaw(XlRange("B2").Get(), dispid::range::Name, DISPATCH_PROPERTYGET).value.Type(), VT_DISPATCH);

    auto control = excel::RibbonControl::Create("ButtonDefVarClick");
    control->Fail("Id", E_FAIL, {.nullOf = VT_BSTR});
    Bstr id(L"untouched");
    EXPECT_EQ(control->get_Id(id.Put()), S_OK);
    EXPECT_EQ(id.Get(), nullptr);
}

// The recorder takes the type of what each member answered, and on request
// the vtable calls with the type of their out-parameter.
TEST_F(StandInTest, TheRecorderKeepsResultTypesAndVtableCalls) {
    auto ribbon = excel::RibbonUI::Create();
    auto control = excel::RibbonControl::Create("ButtonDefVarClick");
    excel::CallRecorder recorder(true);
    Wrap<xl::Workbook>(workbook).FullName();
    XlSheet().Index();
    XlRange("B2").PutName("FLOW1");
    ribbon->Invalidate();
    Bstr id;
    control->get_Id(id.Put());
    struct {
        const char* member;
        bool vtable;
        VARTYPE result;
    } expected[] = {{"FullName", false, VT_BSTR}, {"Index", false, VT_I4},    {"Range", false, VT_DISPATCH},
                    {"Name", false, VT_EMPTY},    {"Invalidate", true, VT_EMPTY}, {"Id", true, VT_BSTR}};
    ASSERT_EQ(recorder.Calls().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(recorder.Calls()[i].member, expected[i].member) << i;
        EXPECT_EQ(recorder.Calls()[i].vtable, expected[i].vtable) << i;
        EXPECT_EQ(recorder.Calls()[i].result, expected[i].result) << i;
    }
    {
        excel::CallRecorder invokeOnly;
        ribbon->Invalidate();
        EXPECT_TRUE(invokeOnly.Calls().empty());
    }
}

TEST(RibbonStandIn, CountsInvalidationsAndCanFail) {
    auto ribbon = excel::RibbonUI::Create();
    EXPECT_EQ(ribbon->Invalidate(), S_OK);
    Bstr id(L"VarCombo");
    EXPECT_EQ(ribbon->InvalidateControl(id.Get()), S_OK);
    ribbon->Fail("Invalidate", E_FAIL);

    EXPECT_EQ(ribbon->Invalidate(), E_FAIL);
    EXPECT_EQ(ribbon->Calls("Invalidate"), 2);
    EXPECT_EQ(ribbon->InvalidatedControls(), std::vector<std::string>{"VarCombo"});
}

TEST(RibbonStandIn, AControlAnswersItsIdAndFailsWhenTold) {
    auto control = excel::RibbonControl::Create("ButtonDefVarClick");
    Bstr id;
    ASSERT_EQ(control->get_Id(id.Put()), S_OK);
    EXPECT_EQ(id.Ansi(), "ButtonDefVarClick");
    EXPECT_EQ(control->get_Id(nullptr), E_POINTER);

    control->Fail("Id", E_FAIL);
    EXPECT_EQ(control->get_Id(id.Put()), E_FAIL);
    EXPECT_EQ(id.Get(), nullptr);
}

}  // namespace
}  // namespace vx::test
