// The ribbon callbacks at the COM boundary: objects that are no ribbon
// controls, null out pointers and null strings get S_OK or E_POINTER and
// never change anything.
#include <gtest/gtest.h>

#include "common/addin_fixture.h"
#include "common/capture.h"

namespace vx::test {
namespace {

class Boundary : public AddInSession {
protected:
    void SetUp() override {
        AddInSession::SetUp();
        Connect();
        ASSERT_EQ(HandOver(), S_OK);
        xl::Range::Wrap(ComPtr<IDispatch>(sheet->RangeObject("B2")->Dispatch())).PutName("FLOW1");
    }
};

TEST_F(Boundary, ObjectsThatAreNoRibbonControlsAnswerNothing) {
    ComPtr<excel::RibbonControl> refusing = excel::RibbonControl::Create("ButtonDeleteClick");
    refusing->FailQuery(__uuidof(IRibbonControl));
    ComPtr<excel::RibbonControl> unreadable = excel::RibbonControl::Create("ButtonCancelClick");
    unreadable->Fail("Id", E_FAIL);
    IDispatch* controls[] = {nullptr, app->Dispatch(), refusing->Dispatch(), unreadable->Dispatch()};
    BSTR sentinel = reinterpret_cast<BSTR>(0xdeadbeef);
    IPictureDisp* noPicture = reinterpret_cast<IPictureDisp*>(0xdeadbeef);
    for (IDispatch* control : controls) {
        BSTR label = sentinel, screenTip = sentinel, superTip = sentinel;
        IPictureDisp* picture = noPicture;
        EXPECT_EQ(addIn->GetButtonLabel(control, &label), S_OK);
        EXPECT_EQ(addIn->GetScreenTip(control, &screenTip), S_OK);
        EXPECT_EQ(addIn->GetSuperTip(control, &superTip), S_OK);
        EXPECT_EQ(addIn->GetImage(control, &picture), S_OK);
        EXPECT_EQ(label, sentinel);
        EXPECT_EQ(screenTip, sentinel);
        EXPECT_EQ(superTip, sentinel);
        EXPECT_EQ(picture, noPicture);
        // No command runs for it: the cell keeps its Name.
        EXPECT_EQ(addIn->ButtonClicked(control), S_OK);
        EXPECT_EQ(workbook->NameList().size(), 1u);
    }
}

TEST_F(Boundary, NullOutPointersAndNullStrings) {
    ComPtr<excel::RibbonControl> button = excel::RibbonControl::Create("ButtonDefVarClick");
    IDispatch* control = button->Dispatch();
    EXPECT_EQ(addIn->GetButtonLabel(control, nullptr), E_POINTER);
    EXPECT_EQ(addIn->GetScreenTip(control, nullptr), E_POINTER);
    EXPECT_EQ(addIn->GetSuperTip(control, nullptr), E_POINTER);
    EXPECT_EQ(addIn->GetItemLabel(control, 0, nullptr), E_POINTER);
    EXPECT_EQ(addIn->GetImage(control, nullptr), E_POINTER);
    EXPECT_EQ(QueryAs<IRibbonExtensibility>(addIn.Get())->GetCustomUI(nullptr, nullptr), E_POINTER);

    // A null text is an empty one: nothing is bound and nothing is asked.
    MessageBoxScript noBoxes;
    EXPECT_EQ(addIn->OnChange(control, nullptr), S_OK);
    EXPECT_EQ(Controller().GetText(), "");
    EXPECT_EQ(addIn->SetNewVarName(nullptr), E_INVALIDARG);
    // A null ribbon replaces the one loaded before: a refresh reaches none.
    ComPtr<excel::RibbonUI> ribbon = excel::RibbonUI::Create();
    EXPECT_EQ(addIn->OnLoad(ribbon->Dispatch()), S_OK);
    EXPECT_EQ(addIn->OnLoad(nullptr), S_OK);
    EXPECT_EQ(Controller().InvalidateRibbon(), S_OK);
    EXPECT_EQ(ribbon->Calls("Invalidate"), 0);
    EXPECT_EQ(workbook->NameList().size(), 1u);
}

TEST_F(Boundary, TheSimulatorsNewNameBindsTheActiveCellWhateverItGives) {
    Bstr refused = Bstr::FromAnsi("A1"), accepted = Bstr::FromAnsi("DUTY");
    EXPECT_EQ(addIn->SetNewVarName(refused.Get()), S_OK);
    EXPECT_EQ(addIn->SetNewVarName(accepted.Get()), S_OK);
    ASSERT_EQ(workbook->NameList().size(), 1u);
    EXPECT_EQ(workbook->NameList()[0].name, "DUTY");
}

}  // namespace
}  // namespace vx::test
