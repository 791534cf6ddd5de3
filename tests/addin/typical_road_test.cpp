// The road of a workbook through a session: the simulator hands a block over,
// the ribbon group shows the active cell's variable, the combo box lists the
// block's variables, and closing the workbook lets the block go.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/addin_fixture.h"

namespace vx::test {
namespace {

class TypicalRoad : public AddInSession {};

TEST_F(TypicalRoad, FromHandOverToTheLastWorkbookClosing) {
    ComPtr<excel::RibbonControl> combo = excel::RibbonControl::Create("ComboDefVarClick");
    ComPtr<excel::RibbonUI> ribbon = excel::RibbonUI::Create();
    workbook->AddName("FLOW1", "=Sheet1!$B$2");
    ASSERT_EQ(AddIn().OnConnection(App(), ext_cm_Startup, nullptr, nullptr), S_OK);
    ASSERT_EQ(AddIn().OnStartupComplete(nullptr), S_OK);
    ASSERT_EQ(addIn->OnLoad(ribbon->Dispatch()), S_OK);
    VARIANT_BOOL shown = VARIANT_TRUE;
    ASSERT_EQ(addIn->GetEnabled(combo->Dispatch(), &shown), S_OK);
    EXPECT_EQ(shown, VARIANT_FALSE);

    // 1. The simulator hands the block over for the open workbook: its first
    // worksheet is active, so the group shows the active cell's variable.
    ASSERT_EQ(HandOver(), S_OK);
    ASSERT_EQ(addIn->GetEnabled(combo->Dispatch(), &shown), S_OK);
    EXPECT_EQ(shown, VARIANT_TRUE);
    Bstr text;
    ASSERT_EQ(addIn->GetText(combo->Dispatch(), text.Put()), S_OK);
    EXPECT_STREQ(text.Get(), L"FLOW1");
    EXPECT_GE(ribbon->Calls("Invalidate"), 1);

    // 2. Office lists the block's variables, a vector followed by its length.
    LONG count = 0;
    ASSERT_EQ(addIn->GetItemCount(combo->Dispatch(), &count), S_OK);
    const wchar_t* expected[] = {L"FLOW1", L"TEMPS", L"LTEMPS", L"DUTY", L"K1"};
    ASSERT_EQ(count, static_cast<LONG>(std::size(expected)));
    for (LONG i = 0; i < count; ++i) {
        Bstr label;
        ASSERT_EQ(addIn->GetItemLabel(combo->Dispatch(), i, label.Put()), S_OK);
        EXPECT_STREQ(label.Get(), expected[i]) << i;
    }

    // 4. Another workbook comes and goes; activating the block's workbook
    // attaches its block again.
    ComPtr<excel::Workbook> other = app->AddWorkbook("Other.xlsx", "C:\\data\\Other.xlsx");
    ComPtr<excel::Worksheet> otherSheet = other->AddWorksheet("Sheet1");
    ASSERT_EQ(app->FireWorkbookActivate(other), S_OK);
    ASSERT_EQ(app->FireWorkbookBeforeClose(other, nullptr), S_OK);
    Controller().ReleasePointers();
    ASSERT_FALSE(AttachedOf(Controller()).main);
    ASSERT_EQ(app->FireWorkbookActivate(workbook), S_OK);
    EXPECT_EQ(AttachedOf(Controller()).main, block.MainNode());
    EXPECT_EQ(AttachedOf(Controller()).top, block.TopNode());

    // Closing the last of the simulator's workbooks releases the block.
    bool cancel = false;
    ASSERT_EQ(app->FireWorkbookBeforeClose(workbook, &cancel), S_OK);
    EXPECT_FALSE(cancel);
    EXPECT_EQ(Listener().SavedWorkBks(), 0u);
    EXPECT_FALSE(AttachedOf(Controller()).main);
    EXPECT_FALSE(AttachedOf(Controller()).varTypes);
    // The group and the combo box stay as they were until the next activation.
    EXPECT_EQ(Enabled(Controller()), 1);
    EXPECT_EQ(Controller().GetText(), "FLOW1");
}

// The add-in calls every Excel member with locale 0: names, full names and
// indexes are read as Excel keeps them, whatever the user's language.
TEST_F(TypicalRoad, EveryExcelCallOfASessionPassesLocaleZero) {
    ComPtr<excel::RibbonControl> combo = excel::RibbonControl::Create("ComboDefVarClick");
    ComPtr<excel::RibbonUI> ribbon = excel::RibbonUI::Create();
    ComPtr<excel::Worksheet> second = workbook->AddWorksheet("Sheet2");
    workbook->AddName("FLOW1", "=Sheet1!$B$2");
    ComPtr<excel::Range> duty = sheet->RangeObject("B3");
    excel::CallRecorder recorder;

    ASSERT_EQ(AddIn().OnConnection(App(), ext_cm_Startup, nullptr, nullptr), S_OK);
    ASSERT_EQ(AddIn().OnStartupComplete(nullptr), S_OK);
    ASSERT_EQ(addIn->OnLoad(ribbon->Dispatch()), S_OK);
    ASSERT_EQ(HandOver(), S_OK);
    LONG count = 0;
    ASSERT_EQ(addIn->GetItemCount(combo->Dispatch(), &count), S_OK);
    Bstr text;
    ASSERT_EQ(addIn->GetText(combo->Dispatch(), text.Put()), S_OK);
    Controller().MarkCellForVar("DUTY", xl::Range::Query(duty->Dispatch()), VC_WRITE);
    ASSERT_EQ(app->FireSheetSelectionChange(sheet, duty), S_OK);
    // The commands: a name picked, Define (the wizard is not installed here,
    // the selection is still read), Refresh and Cancel.
    Bstr picked = Bstr::FromAnsi("DUTY");
    ASSERT_EQ(addIn->OnChange(combo->Dispatch(), picked.Get()), S_OK);
    app->SetSelection(duty->Dispatch());
    for (const char* button : {"ButtonDefVarClick", "ButtonRefreshClick", "ButtonCancelClick"}) {
        ComPtr<excel::RibbonControl> control = excel::RibbonControl::Create(button);
        ASSERT_EQ(addIn->ButtonClicked(control->Dispatch()), S_OK) << button;
    }
    app->SetSelection(nullptr);
    ASSERT_EQ(app->FireSheetActivate(second), S_OK);
    ASSERT_EQ(app->FireSheetActivate(sheet), S_OK);
    ASSERT_EQ(app->FireWindowActivate(workbook, excel::Window::Create()), S_OK);
    ASSERT_EQ(app->FireWorkbookActivate(workbook), S_OK);
    ASSERT_EQ(app->FireWorkbookBeforeClose(workbook, nullptr), S_OK);
    ASSERT_EQ(addIn->CEReleasePointers(), S_OK);

    std::set<std::string> members;
    for (const excel::RecordedCall& call : recorder.Calls()) {
        members.insert(call.kind + "." + call.member);
        EXPECT_EQ(call.locale, kLocaleNeutral) << call.kind << "." << call.member;
    }
    // The session reached the members whose locale the add-in's rules name.
    for (const char* member : {"Application.COMAddIns", "COMAddIn.ProgId", "COMAddIn.Object", "Application.ActiveCell",
                               "Workbook.FullName", "Workbook.Name", "Workbook.ActiveSheet", "Worksheet.Index",
                               "Worksheet.Parent", "Range.Name", "Borders.Color", "Font.Color", "Range.AddComment",
                               "Application.Selection", "Application.ActiveWorkbook", "Names.Count", "Names.Item",
                               "Name.Delete", "Worksheet.Range", "Range.Column", "Range.Row"}) {
        EXPECT_EQ(members.count(member), 1u) << member;
    }
}

}  // namespace
}  // namespace vx::test
