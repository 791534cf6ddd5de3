// The combo box's items (the attached block's variables), the current
// variable name, and the helpers over Excel's defined names.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "common/capture.h"
#include "controller_fixture.h"
#include "variables/excel_names.h"

namespace vx::test {
namespace {

// ---- the combo box's items ---------------------------------------------------------

struct ItemsCase {
    const char* what;
    const char* block;  // its text; null for the sample block's file
    std::vector<std::string> items;
};

class ComboItems : public ControllerTest, public testing::WithParamInterface<ItemsCase> {};

TEST_P(ComboItems, FollowTheBlocksVariablesEachVectorWithItsLength) {
    const ItemsCase& c = GetParam();
    simnode::Block listed = c.block ? simnode::Block::Parse(c.block) : SampleBlock();
    Attach(listed);
    DebugCapture debug;
    EXPECT_EQ(Controller().GetItemCount(), static_cast<long>(c.items.size())) << c.what;
    EXPECT_EQ(debug.Lines(), std::vector<std::string>{"GetItemCount " + std::to_string(c.items.size()) + " \n"})
        << c.what;
    EXPECT_EQ(Labels(c.items.size()), c.items) << c.what;
    Controller().ReleasePointers();
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, ComboItems,
    testing::Values(ItemsCase{"sample block", nullptr, {"FLOW1", "TEMPS", "LTEMPS", "DUTY", "K1"}},
                    ItemsCase{"one scalar", "var A BLOCK-VAR", {"A"}},
                    ItemsCase{"vector first", "var X STREAM-VEC\nvar Y BLOCK-VAR", {"X", "LX", "Y"}},
                    ItemsCase{"vector keyword in lower case", "var X block-vec", {"X", "LX"}},
                    ItemsCase{"QVEC is no vector keyword", "var Q QVEC", {"Q"}},
                    ItemsCase{"bound or not, every variable", "var A BLOCK-VAR\nvar B BLOCK-VAR", {"A", "B"}},
                    ItemsCase{"no variables", "", {}}));

// A name that the block holds more than once is a vector when the element
// that the simulator's own lookup by that name finds is one: the first of
// that name, in the simulator's comparison of letter case. The combo box then
// offers exactly the length names that classify as length names. The walk
// reads each element's name and keyword once; the simulator is asked by name
// only for a name that an earlier element has in other letter case.
TEST_F(ControllerTest, RepeatedNamesAreVectorsByTheElementTheSimulatorFinds) {
    const std::string text = "var VAR_0013 BLOCK-VAR\nvar VAR_0013 BLOCK-VEC\n"  // a scalar, then a vector
                             "var VEC_1 BLOCK-VEC\nvar VEC_1 BLOCK-VAR\n"        // a vector, then a scalar
                             "var \xC9tat BLOCK-VAR\nvar \xC9TAT BLOCK-VEC\nvar \xE9tat STREAM-VEC\n"
                             "absent null\n";
    struct Case {
        bool ignoreCase;
        std::vector<std::string> items;
        long lookupsByName, keywordReads;
    };
    const Case cases[] = {
        {false,
         {"VAR_0013", "VAR_0013", "VEC_1", "LVEC_1", "VEC_1", "LVEC_1", "\xC9tat", "\xC9TAT", "L\xC9TAT", "\xE9tat",
          "L\xE9tat"},
         2, 5},
        {true, {"VAR_0013", "VAR_0013", "VEC_1", "LVEC_1", "VEC_1", "LVEC_1", "\xC9tat", "\xC9TAT", "\xE9tat"}, 2, 3},
    };
    for (const Case& c : cases) {
        simnode::Block own = simnode::Block::Parse(text + (c.ignoreCase ? "lookups nocase\n" : ""));
        simnode::CSimNodeList& types = own.List(kSimInputVarType);
        Attach(own);
        types.ResetCalls();
        for (size_t i = 0; i < types.Size(); ++i) types.At(i)->ResetCalls();
        const long count = Controller().GetItemCount();
        std::vector<std::string> items;
        for (long i = 0; i < count; ++i) {
            std::string label;
            EXPECT_TRUE(Controller().GetItemLabel(i, label));
            items.push_back(label);
        }
        EXPECT_EQ(items, c.items) << c.ignoreCase;
        EXPECT_EQ(types.Calls("GetItem"), static_cast<long>(types.Size()) + c.lookupsByName) << c.ignoreCase;
        long keywordReads = 0;
        for (size_t i = 0; i < types.Size(); ++i) keywordReads += types.At(i)->Calls("GetValue");
        EXPECT_EQ(keywordReads, c.keywordReads) << c.ignoreCase;

        for (const char* length : {"LVAR_0013", "LVEC_1", "L\xC9TAT", "L\xE9tat", "l\xC9tat"}) {
            const bool offered = std::find(items.begin(), items.end(), length) != items.end();
            EXPECT_EQ(Controller().ClassifyVarName(length), offered ? VC_VECLENGTH : VC_UNDEFINED)
                << length << " " << c.ignoreCase;
        }
        Controller().ReleasePointers();
    }
}

TEST_F(ControllerTest, UnreadableVariablesAreLeftOutOfTheItems) {
    simnode::CSimNodeList& types = block.List("FVN_VARTYPE");
    types.FailItemAt(0, E_FAIL);                // FLOW1 cannot be had
    types.At(1)->Fail("GetName", E_FAIL);       // TEMPS cannot be named
    types.FailItemAt(3, S_OK);                  // K1 comes back as no node
    Attach();
    EXPECT_EQ(Controller().GetItemCount(), 1);
    EXPECT_EQ(Labels(1), std::vector<std::string>{"DUTY"});
}

TEST_F(ControllerTest, BeforeAnyBlockThereAreNoItems) {
    DebugCapture debug;
    EXPECT_EQ(Controller().GetItemCount(), 0);
    EXPECT_EQ(debug.Lines(), std::vector<std::string>{"GetItemCount 0 \n"});
}

TEST_F(ControllerTest, WithoutABlockTheItemsOfTheLastBlockStay) {
    Attach();
    ASSERT_EQ(Controller().GetItemCount(), 5);
    Controller().ReleasePointers();
    EXPECT_EQ(Controller().GetItemCount(), 5);
    std::string label;
    ASSERT_TRUE(Controller().GetItemLabel(2, label));
    EXPECT_EQ(label, "LTEMPS");
}

TEST_F(ControllerTest, ItemLabelsOutsideTheListOrEmptyAnswerNothing) {
    simnode::Block withEmpty;
    withEmpty.Var("A", "BLOCK-VAR").Var("", "BLOCK-VAR").Var("C", "BLOCK-VAR");
    Attach(withEmpty);
    ASSERT_EQ(Controller().GetItemCount(), 3);
    struct {
        long index;
        bool answered;
        const char* label;
    } cases[] = {
        {0, true, "A"}, {2, true, "C"}, {1, false, "untouched"}, {3, false, "untouched"},
        {-1, false, "untouched"}, {LONG_MIN, false, "untouched"}, {LONG_MAX, false, "untouched"},
    };
    for (const auto& c : cases) {
        std::string label = "untouched";
        DebugCapture debug;
        EXPECT_EQ(Controller().GetItemLabel(c.index, label), c.answered) << c.index;
        EXPECT_EQ(label, c.label) << c.index;
        EXPECT_EQ(debug.Lines(), std::vector<std::string>{"GetItemLabel " + std::to_string(c.index) + " \n"})
            << c.index;
    }
    Controller().ReleasePointers();
}

// ---- the current variable name ---------------------------------------------------------

TEST_F(ControllerTest, SelectingANameSetsTheCellsNameAndTheComboTextAndRefreshes) {
    Controller().SelectCurrentVar("FLOW1");
    EXPECT_EQ(Controller().CurrentCellVarName(), "FLOW1");
    EXPECT_EQ(Controller().GetText(), "FLOW1");
    EXPECT_EQ(Invalidations(), 1);

    // The combo text alone leaves the cell's name.
    Controller().SetComboText("DUTY");
    EXPECT_EQ(Controller().CurrentCellVarName(), "FLOW1");
    EXPECT_EQ(Controller().GetText(), "DUTY");
    EXPECT_EQ(Invalidations(), 2);

    Controller().SelectCurrentVar("");
    EXPECT_EQ(Controller().CurrentCellVarName(), "");
    EXPECT_EQ(Controller().GetText(), "");
    EXPECT_EQ(Invalidations(), 3);
}

// ---- Excel's names ------------------------------------------------------------------------

class ExcelNames : public ControllerTest {
protected:
    xl::Names Names() const { return WorkbookArg(workbook).GetNames(); }
    xl::Name NameObject(const std::string& text) const { return Names().Item(text); }
};

TEST_F(ExcelNames, NameTextFromVariantAnswersOnlyForANameObject) {
    workbook->AddName("FLOW1", "=Sheet1!$B$2");
    xl::Name flow = NameObject("FLOW1");
    ComPtr<excel::Range> range = sheet->RangeObject("B2");
    ComPtr<excel::RibbonControl> control = excel::RibbonControl::Create("FLOW1");
    Variant unknown;
    V_VT(unknown.Put()) = VT_UNKNOWN;
    V_UNKNOWN(&unknown.Raw()) = flow.Get();
    flow.Get()->AddRef();
    struct {
        const char* what;
        Variant value;
        const char* text;
    } cases[] = {
        {"Name object", Variant::Dispatch(flow.Get()), "FLOW1"},
        {"Name object as IUnknown", unknown, "FLOW1"},
        {"Range object", Variant::Dispatch(range->Dispatch()), ""},
        {"another object", Variant::Dispatch(control->Dispatch()), ""},
        {"Nothing", Variant::Dispatch(nullptr), ""},
        {"the name as text", Variant::String(L"FLOW1"), ""},
        {"a number", Variant::I4(1), ""},
        {"empty", Variant(), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(NameTextFromVariant(c.value), c.text) << c.what;
}

TEST_F(ExcelNames, CellVarNameIsTheNameOfTheCellOrEmpty) {
    NameCell(sheet, "B2", "FLOW1");
    ComPtr<excel::Worksheet> second = workbook->AddWorksheet("Sheet2");
    EXPECT_EQ(CellVarName(RangeArg(sheet, "B2")), "FLOW1");
    EXPECT_EQ(CellVarName(RangeArg(sheet, "C3")), "");
    // The same cell on another sheet carries no name.
    EXPECT_EQ(CellVarName(RangeArg(second, "B2")), "");

    // Any error that Excel raises while the name is read means no name.
    xl::Range closedCell = RangeArg(sheet, "B2");
    app->CloseWorkbook(workbook);
    EXPECT_EQ(CellVarName(closedCell), "");
}

// Which Names the add-in can have made, by their text: workbook-level ones
// that are none of Excel's own names, which the file formats also write
// "_xlnm." + name; letter case does not count.
TEST_F(ExcelNames, ExcelsOwnNamesAndNamesOfASheetAreNoVariables) {
    const struct {
        const char* text;
        bool builtIn;
        bool variable;
    } cases[] = {
        {"FLOW1", false, true},
        {"Print_Area", true, false},
        {"Sheet1!Print_Area", true, false},
        {"'My Sheet'!_FilterDatabase", true, false},
        {"print_titles", true, false},
        {"_xlnm.Criteria", true, false},
        {"_XLNM.Anything", true, false},
        {"Database", true, false},
        {"Auto_Open", true, false},
        {"Print_Area2", false, true},
        {"Extracted", false, true},
        {"Sheet1!Total", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsBuiltInName(c.text), c.builtIn) << c.text;
        EXPECT_EQ(IsVariableNameText(c.text), c.variable) << c.text;
    }
}

// A cell's variable Name is a visible workbook-level Name of that one cell,
// whichever of the cell's Names Excel answers first.
TEST_F(ExcelNames, ACellsVariableNameIsItsVisibleWorkbookLevelName) {
    NameCell(sheet, "B2", "TEMPS");
    workbook->AddName("Sheet1!solver_opt", "=Sheet1!$B$2", false);  // sorts first
    workbook->AddName("Sheet1!Local", "=Sheet1!$C$3");
    workbook->AddName("Hidden", "=Sheet1!$D$4", false);
    workbook->AddName("Block", "=Sheet1!$E$5:$F$6");
    EXPECT_EQ(CellVarName(RangeArg(sheet, "B2")), "TEMPS");
    EXPECT_EQ(CellVarName(RangeArg(sheet, "C3")), "");
    EXPECT_EQ(CellVarName(RangeArg(sheet, "D4")), "");
    EXPECT_EQ(CellVarName(RangeArg(sheet, "E5:F6")), "") << "a range of several cells is no variable's";
}

TEST_F(ExcelNames, FindNameByTextTakesTheFirstExactMatch) {
    for (const char* text : {"ALPHA", "FLOW1", "Flow10", "ZETA"}) workbook->AddName(text, "=Sheet1!$A$1");
    struct {
        const char* wanted;
        const char* found;  // null: none
        int itemReads;      // Names.Item calls until the match, or all of them
    } cases[] = {
        {"FLOW1", "FLOW1", 2},
        {"Flow10", "Flow10", 3},
        {"ALPHA", "ALPHA", 1},
        {"flow1", nullptr, 4},  // letter case counts
        {"FLOW", nullptr, 4},
        {"", nullptr, 0},  // no Name has an empty text: none is read
    };
    for (const auto& c : cases) {
        xl::Names names = Names();
        xl::Name found = FindNameByText(names, c.wanted);
        EXPECT_EQ(static_cast<bool>(found), c.found != nullptr) << c.wanted;
        if (found && c.found) {
            EXPECT_EQ(GetNameText(found), c.found) << c.wanted;
        }
        auto* standIn = dynamic_cast<excel::Names*>(names.Get());
        ASSERT_NE(standIn, nullptr);
        EXPECT_EQ(standIn->Calls("Item"), c.itemReads) << c.wanted;
    }
}

TEST_F(ExcelNames, CountAndDeleteWorkOnTheWorkbooksNames) {
    workbook->AddName("FLOW1", "=Sheet1!$B$2");
    workbook->AddName("DUTY", "=Sheet1!$B$3");
    EXPECT_EQ(CountNames(Names()), 2);
    DeleteName(NameObject("FLOW1"));
    EXPECT_EQ(CountNames(Names()), 1);
    EXPECT_EQ(workbook->NameList(), (std::vector<excel::Workbook::NameEntry>{{"DUTY", "=Sheet1!$B$3"}}));
    EXPECT_THROW(DeleteName(xl::Name()), ComError);
}

}  // namespace
}  // namespace vx::test
