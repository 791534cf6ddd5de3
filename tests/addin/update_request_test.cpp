// The simulator's update requests: a range re-marked against the lists of
// the block registered under a workbook key, or only the ribbon refreshed.
#include <gtest/gtest.h>

#include "common/addin_fixture.h"
#include "platform/identities.h"

namespace vx::test {
namespace {

constexpr std::uint32_t kGreen = 0x008000, kBlue = 0xFF0000;

class UpdateRequest : public AddInSession {
protected:
    ComPtr<excel::RibbonUI> ribbon = excel::RibbonUI::Create();
    Bstr key = Bstr::FromAnsi(kWorkbookPath);

    void SetUp() override {
        AddInSession::SetUp();
        Connect();
        ASSERT_EQ(addIn->OnLoad(ribbon->Dispatch()), S_OK);
        ASSERT_EQ(HandOver(), S_OK);
    }
    void TearDown() override {
        ribbon = nullptr;
        AddInSession::TearDown();
    }

    HRESULT Update(const char* name, const char* cell, VARIANT_BOOL mode = VARIANT_FALSE) {
        Bstr var = Bstr::FromAnsi(name);
        ComPtr<excel::Range> range = cell ? sheet->RangeObject(cell) : nullptr;
        return addIn->UpdateExcel(key.Get(), var.Get(), range ? range->Dispatch() : nullptr, mode);
    }
    excel::CellState Cell(const char* cell) const { return sheet->Cell(cell); }
};

TEST_F(UpdateRequest, MarksTheCellByTheRegisteredBlockNotTheAttachedOne) {
    // Another block is attached now; the request reads the key's own block.
    simnode::Block other = simnode::Block::Parse("var OTHER MOLE-FLOW\nread OTHER\n");
    Controller().AttachBlock(other.TopNode(), other.MainNode(), "C:\\other.xlsx");
    ISimNodeList* attachedTypes = AttachedOf(Controller()).varTypes;
    EXPECT_EQ(Update("FLOW1", "B2"), S_OK);
    EXPECT_EQ(Cell("B2").borderColor, kGreen);
    EXPECT_EQ(Cell("B2").borderLineStyle, xlDouble);
    ASSERT_TRUE(Cell("B2").comment);
    EXPECT_NE(Cell("B2").comment->text.find("S1"), std::string::npos);
    EXPECT_EQ(AttachedOf(Controller()).varTypes, attachedTypes);
    Controller().ReleasePointers();
}

TEST_F(UpdateRequest, FollowsTheSimulatorsChangesOfTheLists) {
    // A simulator that answers an absent variable with no node.
    block.AbsentItems(simnode::AbsentItem::NullNode);
    xl::Range::Wrap(ComPtr<IDispatch>(sheet->RangeObject("B2")->Dispatch())).PutName("FLOW1");
    ASSERT_EQ(Update("FLOW1", "B2"), S_OK);
    ASSERT_EQ(Cell("B2").borderColor, kGreen);

    // FLOW1 moves from READ_VAR to WRITE_VAR: green turns blue.
    block.List(kSimInputReadVar).Remove("1");
    block.Write("FLOW1");
    ASSERT_EQ(Update("FLOW1", "B2"), S_OK);
    EXPECT_EQ(Cell("B2").borderColor, kBlue);
    EXPECT_EQ(Cell("B2").fontColor, kBlue);

    // Taken out of the block: the cell is unmarked, its Name stays.
    block.List(kSimInputVarType).Remove("FLOW1");
    ASSERT_EQ(Update("FLOW1", "B2"), S_OK);
    EXPECT_EQ(Cell("B2").borderLineStyle, xlLineStyleNone);
    EXPECT_FALSE(Cell("B2").comment);
    EXPECT_EQ(workbook->NameList().size(), 1u);
}

TEST_F(UpdateRequest, TheRibbonModeAndAMissingRangeTouchNoCell) {
    const int before = ribbon->Calls("Invalidate");
    EXPECT_EQ(Update("FLOW1", "B2", 1), S_OK);
    EXPECT_EQ(Cell("B2").borderColorWrites, 0);
    EXPECT_EQ(ribbon->Calls("Invalidate"), before + 1);

    EXPECT_EQ(Update("FLOW1", nullptr), S_OK);
    EXPECT_EQ(ribbon->Calls("Invalidate"), before + 2);

    // Not a range: the update runs without one and the answer says so.
    Bstr var = Bstr::FromAnsi("FLOW1");
    EXPECT_EQ(addIn->UpdateExcel(key.Get(), var.Get(), sheet->Dispatch(), VARIANT_FALSE), E_NOINTERFACE);
    EXPECT_EQ(ribbon->Calls("Invalidate"), before + 3);
}

TEST_F(UpdateRequest, AnUnknownKeyMarksNothingAndRefreshesNothing) {
    const int before = ribbon->Calls("Invalidate");
    key = Bstr::FromAnsi("C:\\blocks\\CALC.XLSX");  // keys match exactly
    EXPECT_EQ(Update("FLOW1", "B2"), S_OK);
    EXPECT_EQ(Cell("B2").borderColorWrites, 0);
    EXPECT_EQ(ribbon->Calls("Invalidate"), before);
}

TEST_F(UpdateRequest, TheToolbarCheckFailsAndRemembersTheWorkbook) {
    const int before = ribbon->Calls("Invalidate");
    EXPECT_EQ(Update("FLOW1", "B2", VARIANT_TRUE), E_FAIL);
    EXPECT_EQ(Controller().ToolBarWorkbooks(), std::vector<std::string>{"Calc.xlsx"});
    EXPECT_EQ(Controller().FindWorkbookToolBar(), nullptr);
    EXPECT_EQ(ribbon->Calls("Invalidate"), before);
    EXPECT_EQ(Cell("B2").borderColorWrites, 0);
}

TEST_F(UpdateRequest, AnExcelErrorWhileMarkingOrAFailedRefreshIsTheAnswer) {
    excel::FailKindMember("Borders", "Color", kExcelObjectError);
    EXPECT_EQ(Update("FLOW1", "B2"), kExcelObjectError);
    excel::ClearKindFaults();

    ribbon->FailMember("Invalidate", E_UNEXPECTED);
    EXPECT_EQ(Update("FLOW1", "B2"), E_UNEXPECTED);
    EXPECT_EQ(Update("FLOW1", "B2", 1), E_UNEXPECTED);
    ribbon->FailMember("Invalidate", S_OK);
}

}  // namespace
}  // namespace vx::test
