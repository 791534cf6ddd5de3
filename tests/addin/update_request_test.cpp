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
    UpdateRequest() : AddInSession({.ribbon = true}) {}

    Bstr key = Bstr::FromAnsi(kWorkbookPath);

    void SetUp() override {
        Connect();
        LoadRibbon();
        ASSERT_EQ(HandOver(), S_OK);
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
    {
        kit::FaultScope faults;
        excel::FailKindMember("Borders", "Color", kExcelObjectError);
        EXPECT_EQ(Update("FLOW1", "B2"), kExcelObjectError);
    }

    ribbon->Fail("Invalidate", E_UNEXPECTED);
    EXPECT_EQ(Update("FLOW1", "B2"), E_UNEXPECTED);
    EXPECT_EQ(Update("FLOW1", "B2", 1), E_UNEXPECTED);
}

// A request fetches each list, the field inputs and the offered types when
// it first needs them: a name that is no longer defined needs only its
// lookup in "FVN_VARTYPE"; a read variable is found before "WRITE_VAR"; a
// name without a range is classified but described from nothing.
TEST_F(UpdateRequest, FetchesWhatTheRequestNeedsWhenItFirstNeedsIt) {
    struct Case {
        const char* what;
        const char* name;
        const char* cell;
        bool scale, read, write, inputs, offered;
    };
    const Case cases[] = {
        {"a name no longer defined", "GONE", "B2", false, false, false, false, false},
        {"a scaled variable", "K1", "B2", true, false, false, true, true},
        {"a read variable", "FLOW1", "B2", true, true, false, true, true},
        {"a write variable", "DUTY", "B2", true, true, true, true, true},
        {"a read variable without a range", "FLOW1", nullptr, true, true, false, false, false},
    };
    block.AbsentItems(simnode::AbsentItem::NullNode);
    simnode::CSimNode& input = block.Input();
    simnode::CSimNode& offered = *block.Offered();
    for (const Case& c : cases) {
        input.ResetCalls();
        input.Children().ResetCalls();
        offered.ResetCalls();
        block.List(kSimInputVarType).ResetCalls();
        for (const char* list : {kSimInputScale, kSimInputReadVar, kSimInputWriteVar}) block.InputNode(list).ResetCalls();
        ASSERT_EQ(Update(c.name, c.cell), S_OK) << c.what;
        long lists = 0;
        for (const char* list : {kSimInputScale, kSimInputReadVar, kSimInputWriteVar}) {
            const bool wanted = std::string(list) == kSimInputScale ? c.scale
                                : std::string(list) == kSimInputReadVar ? c.read
                                                                        : c.write;
            EXPECT_EQ(block.InputNode(list).Calls("GetChildren"), wanted ? 1 : 0) << c.what << ": " << list;
            lists += wanted;
        }
        EXPECT_EQ(input.Calls("FindChild"), 1 + lists) << c.what << ": FVN_VARTYPE and the lists reached";
        EXPECT_EQ(input.Calls("GetChildren"), c.inputs ? 1 : 0) << c.what << ": the field inputs";
        EXPECT_EQ(input.Children().Calls("GetItem") > 0, c.inputs) << c.what;
        EXPECT_EQ(offered.Calls("GetChildren") + offered.Calls("GetValue"), c.offered ? 2 : 0)
            << c.what << ": the offered types";
        EXPECT_EQ(block.List(kSimInputVarType).Calls("GetItem"), 1) << c.what << ": the name's one lookup";
    }
}

}  // namespace
}  // namespace vx::test
