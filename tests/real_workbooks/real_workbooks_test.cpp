// The add-in in workbooks as its users keep them: their own named ranges and
// constants, sheet-level and hidden Names, Excel's built-in Names, Names on
// other sheets, neighbouring bound cells. Everything goes through the
// interfaces Office and the simulator use (ButtonClicked, OnChange,
// SetNewVarName), and what the add-in did is read from the workbook.
//
// The DISABLED_ cases pin down what the add-in must do and does not do yet;
// each names the fault it shows. Run them with
// --gtest_also_run_disabled_tests.
#include <gtest/gtest.h>

#include "common/addin_fixture.h"
#include "common/capture.h"

namespace vx::test {
namespace {

constexpr std::uint32_t kGreen = 0x008000;
constexpr std::uint32_t kBlue = 0xFF0000;
constexpr std::uint32_t kUserBlue = 0xC07000;  // the user's own colour

class RealWorkbook : public AddInSession {
protected:
    void SetUp() override {
        AddInSession::SetUp();
        // As the simulator answers them: a name that is no variable has no
        // element (not a failure), so it classifies as undefined.
        block.AbsentItems(simnode::AbsentItem::NullNode);
        // A second variable whose name differs from DUTY in letter case only.
        block.Var("Duty", "PARAMETER").Write("Duty");
        data = workbook->AddWorksheet("Data");
        Connect();
        ASSERT_EQ(HandOver(), S_OK);
    }
    void TearDown() override {
        data = nullptr;
        AddInSession::TearDown();
    }

    void Press(const char* id) {
        ComPtr<excel::RibbonControl> control = excel::RibbonControl::Create(id);
        EXPECT_EQ(addIn->ButtonClicked(control->Dispatch()), S_OK) << id;
    }
    // The user selects the cell and picks a name from the combo box.
    void Pick(const char* cell, const char* name) {
        app->SetActiveCell(sheet, cell);
        ComPtr<excel::RibbonControl> combo = excel::RibbonControl::Create("ComboDefVarClick");
        Bstr text = Bstr::FromAnsi(name);
        EXPECT_EQ(addIn->OnChange(combo->Dispatch(), text.Get()), S_OK) << name;
    }
    std::string NameOf(const char* cell) const {
        auto record = workbook->NameOfCell(L"Sheet1", excel::CellOf(cell));
        return record ? ToAnsi(record->FullText()) : std::string();
    }
    // The user's own formatting of a range: a thin black line round every
    // cell and a blue font.
    void UserFormat(const char* range) {
        sheet->FormatBorders(range, xlContinuous, 0x000000);
        sheet->FormatFont(range, kUserBlue);
    }
    bool UserFormatted(const char* cell) const {
        const excel::CellState state = sheet->Cell(cell);
        return state.borderLineStyle == xlContinuous && state.borderColor == 0 && state.fontColor == kUserBlue;
    }
    bool MarkedAs(const char* cell, std::uint32_t colour) const {
        const excel::CellState state = sheet->Cell(cell);
        return state.borderLineStyle == xlDouble && state.borderColor == colour && state.fontColor == colour &&
               state.comment.has_value();
    }

    ComPtr<excel::Worksheet> data;
};

// ---- what the add-in does today ------------------------------------------------

// Excel keeps one Name for names that differ only in letter case. Binding
// the second of two such variables takes the first one's Name: the first
// cell loses its marks and its binding, and only the second stays bound.
TEST_F(RealWorkbook, TwoVariablesWhoseNamesDifferOnlyInCaseCannotBothBeBound) {
    Pick("B2", "DUTY");
    ASSERT_TRUE(MarkedAs("B2", kBlue));  // DUTY is written

    Pick("B6", "Duty");

    EXPECT_EQ(workbook->NameList(), (std::vector<excel::Workbook::NameEntry>{{"Duty", "=Sheet1!$B$6"}}));
    EXPECT_EQ(NameOf("B2"), "");
    EXPECT_EQ(sheet->Cell("B2").borderLineStyle, xlLineStyleNone);
    EXPECT_FALSE(sheet->Cell("B2").comment);
    EXPECT_EQ(NameOf("B6"), "Duty");
    EXPECT_TRUE(MarkedAs("B6", kBlue));  // Duty is written too

    // Picking DUTY again moves the Name back and leaves B6 unmarked.
    Pick("B2", "DUTY");
    EXPECT_EQ(workbook->NameList(), (std::vector<excel::Workbook::NameEntry>{{"DUTY", "=Sheet1!$B$2"}}));
    EXPECT_TRUE(MarkedAs("B2", kBlue));
    EXPECT_EQ(sheet->Cell("B6").borderLineStyle, xlLineStyleNone);
}

// Neighbouring bound cells share an edge, as in Excel: a Cancel next to a
// bound cell takes that cell's shared edge, and Refresh draws it again. (The
// workbook holds no Name that the add-in cannot handle yet; the DISABLED_
// cases below put them in.)
TEST_F(RealWorkbook, RefreshReMarksBoundCellsAndCancelClearsTheEdgeANeighbourShares) {
    Pick("B2", "FLOW1");
    Pick("B3", "DUTY");
    // B2's bottom edge is B3's top edge: DUTY's blue.
    EXPECT_EQ(sheet->Cell("B2").bottom, (excel::EdgeState{xlDouble, kBlue}));

    app->SetActiveCell(sheet, "B3");
    Press("ButtonCancelClick");
    EXPECT_EQ(NameOf("B3"), "");
    // The Cancel next to FLOW1 took FLOW1's bottom edge with DUTY's marks.
    EXPECT_EQ(sheet->Cell("B2").bottom, (excel::EdgeState{xlLineStyleNone, 0x000000}));

    Press("ButtonRefreshClick");
    EXPECT_TRUE(MarkedAs("B2", kGreen)) << "Refresh draws FLOW1's edges again";
}

// ---- faults that the next mends remove (see each case) ---------------------------

// Marks touch one cell only: Refresh must never reformat the range of a Name
// the add-in did not make. Today Refresh unmarks every cell of a user's
// multi-cell Name (VC_UNDEFINED: borders none, font black), and the whole
// print area, bound cells inside it included.
TEST_F(RealWorkbook, DISABLED_RefreshLeavesTheUsersMultiCellNamesAlone) {
    UserFormat("D2:E4");
    workbook->AddName("Prices", "=Sheet1!$D$2:$E$4");
    Press("ButtonRefreshClick");
    for (const char* cell : {"D2", "D3", "D4", "E2", "E3", "E4"}) EXPECT_TRUE(UserFormatted(cell)) << cell;
}

// Marks touch one cell only, on every road that unmarks a Name's range:
// binding a variable first unmarks the cell its Name had. Today, when the
// user's own Name of that text covers several cells, every one of them loses
// its formatting.
TEST_F(RealWorkbook, DISABLED_BindingLeavesTheOldRangeOfAMultiCellNameAlone) {
    UserFormat("D2:D4");
    workbook->AddName("TEMPS", "=Sheet1!$D$2:$D$4");
    Pick("B2", "TEMPS");
    EXPECT_EQ(NameOf("B2"), "TEMPS");  // Excel moves the Name, as always
    for (const char* cell : {"D2", "D3", "D4"}) EXPECT_TRUE(UserFormatted(cell)) << cell;
}

// Refresh skips hidden Names and Excel's built-in Names. Today the print
// area's Name (Sheet1!Print_Area, a sheet-level Name of the first sheet)
// unmarks every cell of the print area, FLOW1's bound cell included, and a
// solver's hidden Name on a bound cell unmarks it.
TEST_F(RealWorkbook, DISABLED_RefreshSkipsHiddenAndBuiltInNames) {
    UserFormat("D2:D3");
    Pick("B2", "FLOW1");
    Pick("B6", "DUTY");
    workbook->SetPrintArea(*sheet.Get(), "A1:E4");
    workbook->SetAutoFilter(*sheet.Get(), "D1:D3");
    workbook->AddName("Sheet1!solver_opt", "=Sheet1!$B$6", false);
    Press("ButtonRefreshClick");
    EXPECT_TRUE(MarkedAs("B2", kGreen));
    EXPECT_TRUE(MarkedAs("B6", kBlue));
    EXPECT_TRUE(UserFormatted("D2"));
    EXPECT_TRUE(UserFormatted("D3"));
}

// Refresh goes on past a Name that has no range on the first worksheet.
// Today Excel's error for such a Name (on another sheet, a constant, a
// formula) ends Refresh: every bound cell whose Name sorts after it stays
// unmarked.
TEST_F(RealWorkbook, DISABLED_RefreshGoesOnPastNamesThatAreNotOnTheFirstWorksheet) {
    const struct {
        const char* what;
        const char* name;
        const char* refersTo;
    } cases[] = {
        {"a Name on another sheet", "Assumptions", "=Data!$B$2"},
        {"a sheet-level Name of another sheet", "Data!Ambient", "=Data!$B$3"},
        {"a constant", "Alpha", "=0.5"},
        {"a formula", "Area", "=Sheet1!$D$2*2"},
    };
    for (const auto& c : cases) {
        workbook->AddName("FLOW1", "=Sheet1!$B$2");  // bound, but its marks are gone
        workbook->AddName(c.name, c.refersTo);
        Press("ButtonRefreshClick");
        EXPECT_TRUE(MarkedAs("B2", kGreen)) << c.what;
        while (workbook->NameCount() > 0) workbook->DeleteName(*workbook->NameAt(0));
        sheet->SetCell("B2", excel::CellState{});
    }
}

// A refused name never costs the cell its binding: Excel refuses K1 (a cell
// reference) as a name. Today the cell's Name is deleted before the new one
// is tried, so FLOW1's cell keeps its marks but loses its Name. The answers
// stay: the combo box warns, SetNewVarName answers S_OK.
TEST_F(RealWorkbook, DISABLED_ARefusedNameLeavesTheCellBound) {
    MessageBoxScript boxes({IDOK});
    Pick("B2", "FLOW1");
    Pick("B2", "K1");
    EXPECT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(NameOf("B2"), "FLOW1");
    EXPECT_TRUE(MarkedAs("B2", kGreen));

    Bstr refused = Bstr::FromAnsi("R7C");
    EXPECT_EQ(addIn->SetNewVarName(refused.Get()), S_OK);
    EXPECT_EQ(NameOf("B2"), "FLOW1");
    EXPECT_TRUE(MarkedAs("B2", kGreen));
}

// Range.Name answers the first Name of a cell in Excel's order, hidden ones
// too: a solver's Name "Sheet1!solver_opt" on TEMPS's cell comes before
// TEMPS. Cancel (and Delete, and a binding over the cell) then acts on the
// solver's Name: today Cancel deletes the solver's objective and leaves
// TEMPS's Name on the unmarked cell. The variable's own Name is the one to go.
TEST_F(RealWorkbook, DISABLED_CancelRemovesTheVariablesNameNotAHiddenNameOnTheSameCell) {
    Pick("B6", "TEMPS");
    workbook->AddName("Sheet1!solver_opt", "=Sheet1!$B$6", false);
    ASSERT_EQ(NameOf("B6"), "Sheet1!solver_opt");
    Press("ButtonCancelClick");
    EXPECT_TRUE(workbook->FindName(L"Sheet1!solver_opt")) << "the solver's objective is gone";
    EXPECT_FALSE(workbook->FindName(L"TEMPS")) << "the variable's Name stayed";
}

}  // namespace
}  // namespace vx::test
