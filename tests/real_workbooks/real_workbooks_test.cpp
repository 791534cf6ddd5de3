// The add-in in workbooks as its users keep them: their own named ranges and
// constants, sheet-level and hidden Names, Excel's built-in Names, Names on
// other sheets, neighbouring bound cells. Everything goes through the
// interfaces Office and the simulator use (ButtonClicked, OnChange,
// SetNewVarName), and what the add-in did is read from the workbook.
//
// Each case of a mended fault says what the add-in did before.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/addin_fixture.h"
#include "common/capture.h"
#include "variables/var_def_wizard.h"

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
// bound cell takes that cell's shared edge, and Refresh draws it again.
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

// ---- the user's and Excel's own Names keep their cells ---------------------------

// Marks touch one cell only: Refresh never reformats the range of a Name the
// add-in cannot have made. Before, Refresh unmarked every cell of a user's
// multi-cell Name (borders none, font black), and the whole print area,
// bound cells inside it included; a solver's hidden Name on a bound cell
// unmarked it, and a Name of the sheet on one cell lost its formatting.
TEST_F(RealWorkbook, RefreshLeavesTheUsersMultiCellNamesAlone) {
    UserFormat("D2:E4");
    workbook->AddName("Prices", "=Sheet1!$D$2:$E$4");
    Press("ButtonRefreshClick");
    for (const char* cell : {"D2", "D3", "D4", "E2", "E3", "E4"}) EXPECT_TRUE(UserFormatted(cell)) << cell;
}

TEST_F(RealWorkbook, RefreshSkipsHiddenAndBuiltInNames) {
    UserFormat("D2:D3");
    UserFormat("F2:F5");
    Pick("B2", "FLOW1");
    Pick("B6", "DUTY");
    workbook->SetPrintArea(*sheet.Get(), "A1:E4");
    workbook->SetAutoFilter(*sheet.Get(), "D1:D3");
    workbook->AddName("Sheet1!solver_opt", "=Sheet1!$B$6", false);
    // One cell each: a hidden workbook-level Name, a Name of the sheet, a
    // workbook-level Name that Excel keeps for itself, one written as the
    // file formats write Excel's own.
    workbook->AddName("Scratch", "=Sheet1!$F$2", false);
    workbook->AddName("Sheet1!Total", "=Sheet1!$F$3");
    workbook->AddName("Criteria", "=Sheet1!$F$4");
    workbook->AddName("_xlnm.Extract", "=Sheet1!$F$5");
    Press("ButtonRefreshClick");
    EXPECT_TRUE(MarkedAs("B2", kGreen));
    EXPECT_TRUE(MarkedAs("B6", kBlue));
    for (const char* cell : {"D2", "D3", "F2", "F3", "F4", "F5"}) EXPECT_TRUE(UserFormatted(cell)) << cell;
}

// Marks touch one cell only, on every road that unmarks a Name's range:
// binding a variable first unmarks the cell its Name had. Before, when the
// user's own Name of that text covered several cells, every one of them lost
// its formatting; a hidden Name of that text lost its cell's too.
TEST_F(RealWorkbook, BindingLeavesTheOldRangeOfAMultiCellNameAlone) {
    UserFormat("D2:D4");
    workbook->AddName("TEMPS", "=Sheet1!$D$2:$D$4");
    Pick("B2", "TEMPS");
    EXPECT_EQ(NameOf("B2"), "TEMPS");  // Excel moves the Name, as always
    for (const char* cell : {"D2", "D3", "D4"}) EXPECT_TRUE(UserFormatted(cell)) << cell;

    UserFormat("D6");
    workbook->AddName("DUTY", "=Sheet1!$D$6", false);
    Pick("B6", "DUTY");
    EXPECT_EQ(NameOf("B6"), "DUTY");
    EXPECT_TRUE(UserFormatted("D6"));
}

// Delete removes a vector's length Name, and unmarks its cell, only when it
// binds one cell as the add-in binds one. Before, the user's LTEMPS over a
// column lost its formatting and its Name, and a hidden LTEMPS of the sheet
// (which Excel's lookup finds from the active sheet) lost both too; either
// stays now with its cells as they are, and the vector leaves the block.
class LengthName : public RealWorkbook {
protected:
    void DeleteTempsBeside(const char* name, const char* refersTo, bool visible) {
        MessageBoxScript boxes({IDOK});
        UserFormat("D2:D4");
        Pick("B4", "TEMPS");
        workbook->AddName(name, refersTo, visible);
        app->SetActiveCell(sheet, "B4");
        Press("ButtonDeleteClick");
        EXPECT_EQ(boxes.Shown().size(), 1u);
        EXPECT_FALSE(workbook->FindName(L"TEMPS"));
        EXPECT_EQ(sheet->Cell("B4").borderLineStyle, xlLineStyleNone);
        for (const char* cell : {"D2", "D3", "D4"}) EXPECT_TRUE(UserFormatted(cell)) << cell;
        const std::vector<std::string> labels = block.List(kSimInputVarType).Labels();
        EXPECT_EQ(std::find(labels.begin(), labels.end(), "TEMPS"), labels.end());
    }
};

TEST_F(LengthName, OfSeveralCellsKeepsItsFormatting) {
    DeleteTempsBeside("LTEMPS", "=Sheet1!$D$2:$D$4", true);
    EXPECT_TRUE(workbook->FindName(L"LTEMPS"));
}

TEST_F(LengthName, HiddenOfTheSheetStays) {
    DeleteTempsBeside("Sheet1!LTEMPS", "=Sheet1!$D$2", false);
    EXPECT_TRUE(workbook->FindName(L"Sheet1!LTEMPS"));
}

// An update request marks the one cell of a variable: a range of several
// cells that the simulator hands over is marked as no range.
TEST_F(RealWorkbook, AnUpdateRequestLeavesARangeOfSeveralCellsAlone) {
    UserFormat("D2:E4");
    ComPtr<excel::Range> range = sheet->RangeObject("D2:E4");
    Bstr key = Bstr::FromAnsi(kWorkbookPath);
    Bstr name = Bstr::FromAnsi("FLOW1");
    EXPECT_EQ(addIn->UpdateExcel(key.Get(), name.Get(), range->Dispatch(), VARIANT_FALSE), S_OK);
    for (const char* cell : {"D2", "D3", "D4", "E2", "E3", "E4"}) EXPECT_TRUE(UserFormatted(cell)) << cell;

    range = sheet->RangeObject("B2");
    EXPECT_EQ(addIn->UpdateExcel(key.Get(), name.Get(), range->Dispatch(), VARIANT_FALSE), S_OK);
    EXPECT_TRUE(MarkedAs("B2", kGreen)) << "one cell is marked";
}

// A variable is bound to one cell: a selection that is the user's named
// range of several cells shows no variable, and the wizard is offered the
// default name. Before, the combo box showed the range's Name, and Define
// then moved the user's Name to the active cell.
TEST_F(RealWorkbook, ASelectionOfTheUsersNamedRangeShowsNoVariable) {
    workbook->AddName("Prices", "=Sheet1!$D$2:$E$4");
    Pick("B2", "FLOW1");
    ComPtr<excel::Range> prices = sheet->RangeObject("D2:E4");
    app->SetActiveCell(sheet, "D2");
    app->SetSelection(prices->Dispatch());
    app->FireSheetSelectionChange(sheet, prices);
    EXPECT_EQ(Controller().GetText(), "");
    EXPECT_EQ(SuggestedVarName(ComPtr<IDispatch>(prices->Dispatch())), "D2C");
    Controller().ApplyComboText();  // Define's binding, before it launches the wizard
    EXPECT_EQ(workbook->NameList(), (std::vector<excel::Workbook::NameEntry>{{"FLOW1", "=Sheet1!$B$2"},
                                                                            {"Prices", "=Sheet1!$D$2:$E$4"}}));
    app->SetSelection(nullptr);
}

// ---- Refresh over the whole workbook ---------------------------------------------------

// Refresh goes on past a Name that has no range on the first worksheet.
// Before, Excel's error for such a Name (on another sheet, a constant, a
// formula) ended Refresh: every bound cell whose Name sorts after it stayed
// unmarked.
TEST_F(RealWorkbook, RefreshGoesOnPastNamesThatAreNotOnTheFirstWorksheet) {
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

// Only Excel's error for a text that gives no range goes by: any other error
// of Worksheet.Range ends Refresh, as every Excel error of its loop does.
TEST_F(RealWorkbook, OtherErrorsOfTheRangeLookupStillEndRefresh) {
    workbook->AddName("DUTY", "=Sheet1!$B$6");
    workbook->AddName("FLOW1", "=Sheet1!$B$2");
    for (const HRESULT fault : {kExcelObjectDisconnected, RPC_E_DISCONNECTED, E_OUTOFMEMORY}) {
        SCOPED_TRACE(fault);
        {
            kit::FaultScope faults;
            excel::FailEveryMember("Worksheet", "Range", fault, {.once = true});
            Press("ButtonRefreshClick");
        }
        EXPECT_EQ(sheet->Cell("B2").borderLineStyle, xlLineStyleNone) << "DUTY's error ended it";
        EXPECT_EQ(sheet->Cell("B6").borderLineStyle, xlLineStyleNone);
    }
    Press("ButtonRefreshClick");
    EXPECT_TRUE(MarkedAs("B2", kGreen));
    EXPECT_TRUE(MarkedAs("B6", kBlue));
}

// ---- bindings that Excel refuses -------------------------------------------------------

// A refused name never costs the cell its binding: Excel refuses K1 (a cell
// reference) as a name. Before, the cell's Name was deleted before the new
// one was tried, so FLOW1's cell kept its marks but lost its Name. The
// answers stay: the combo box warns, SetNewVarName answers S_OK. Nothing
// else changes either: the refused name's own element is no other cell's.
TEST_F(RealWorkbook, ARefusedNameLeavesTheCellBound) {
    MessageBoxScript boxes({IDOK});
    Pick("B2", "FLOW1");
    Pick("B6", "DUTY");
    Pick("B2", "K1");
    EXPECT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(NameOf("B2"), "FLOW1");
    EXPECT_TRUE(MarkedAs("B2", kGreen));

    Bstr refused = Bstr::FromAnsi("R7C");
    EXPECT_EQ(addIn->SetNewVarName(refused.Get()), S_OK);
    EXPECT_EQ(NameOf("B2"), "FLOW1");
    EXPECT_TRUE(MarkedAs("B2", kGreen));
    EXPECT_EQ(workbook->NameList(), (std::vector<excel::Workbook::NameEntry>{{"DUTY", "=Sheet1!$B$6"},
                                                                            {"FLOW1", "=Sheet1!$B$2"}}));
    EXPECT_TRUE(MarkedAs("B6", kBlue));
}

// A new name for a bound cell: the new Name is set beside the old one, then
// the old one goes; a name that differs in letter case only renames it.
TEST_F(RealWorkbook, RebindingACellLeavesItOneName) {
    Pick("B2", "FLOW1");
    Pick("B2", "DUTY");
    EXPECT_EQ(workbook->NameList(), (std::vector<excel::Workbook::NameEntry>{{"DUTY", "=Sheet1!$B$2"}}));
    EXPECT_TRUE(MarkedAs("B2", kBlue));
    Pick("B2", "Duty");
    EXPECT_EQ(workbook->NameList(), (std::vector<excel::Workbook::NameEntry>{{"Duty", "=Sheet1!$B$2"}}));
    EXPECT_TRUE(MarkedAs("B2", kBlue));
}

// ---- cells that carry a Name of another add-in too ---------------------------------------

// Range.Name answers the first Name of a cell in Excel's order, hidden ones
// too: a solver's Name "Sheet1!solver_opt" on TEMPS's cell comes before
// TEMPS. Before, Cancel (and Delete, a binding over the cell, the combo box
// and the wizard's suggestion) took the solver's Name for the variable's:
// Cancel deleted the solver's objective and left TEMPS's Name on the
// unmarked cell. The variable's own Name is the one to go.
class SolverCell : public RealWorkbook {
protected:
    void SetUp() override {
        RealWorkbook::SetUp();
        Pick("B6", "TEMPS");
        workbook->AddName("Sheet1!solver_opt", "=Sheet1!$B$6", false);
        ASSERT_EQ(NameOf("B6"), "Sheet1!solver_opt");
    }
    bool SolverStays() const {
        auto solver = workbook->FindName(L"Sheet1!solver_opt");
        return solver && ToAnsi(solver->refersTo) == "=Sheet1!$B$6" && !solver->visible;
    }
};

TEST_F(SolverCell, CancelRemovesTheVariablesNameNotAHiddenNameOnTheSameCell) {
    Press("ButtonCancelClick");
    EXPECT_TRUE(SolverStays()) << "the solver's objective is gone";
    EXPECT_FALSE(workbook->FindName(L"TEMPS")) << "the variable's Name stayed";
    EXPECT_EQ(Controller().GetText(), "");
}

TEST_F(SolverCell, DeleteRemovesTheVariable) {
    MessageBoxScript boxes({IDOK});
    Press("ButtonDeleteClick");
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_NE(boxes.Shown()[0].text.find("TEMPS"), std::string::npos) << boxes.Shown()[0].text;
    EXPECT_TRUE(SolverStays());
    EXPECT_FALSE(workbook->FindName(L"TEMPS"));
    const std::vector<std::string> labels = block.List(kSimInputVarType).Labels();
    EXPECT_EQ(std::find(labels.begin(), labels.end(), "TEMPS"), labels.end());
}

TEST_F(SolverCell, ABindingOverTheCellReplacesTheVariablesName) {
    Pick("B6", "DUTY");
    EXPECT_TRUE(SolverStays());
    EXPECT_FALSE(workbook->FindName(L"TEMPS"));
    EXPECT_EQ(NameOf("B6"), "DUTY");  // which sorts before the solver's
    EXPECT_TRUE(MarkedAs("B6", kBlue));
}

TEST_F(SolverCell, TheComboBoxAndTheWizardShowTheVariable) {
    app->SetActiveCell(sheet, "A1");
    ComPtr<excel::Range> cell = sheet->RangeObject("B6");
    app->SetActiveCell(sheet, "B6");
    app->FireSheetSelectionChange(sheet, cell);
    EXPECT_EQ(Controller().GetText(), "TEMPS");
    EXPECT_EQ(SuggestedVarName(ComPtr<IDispatch>(cell->Dispatch())), "TEMPS");
    Press("ButtonRefreshClick");
    EXPECT_EQ(Controller().GetText(), "TEMPS");
    EXPECT_TRUE(MarkedAs("B6", kGreen));

    // A cell with only another add-in's Name has no variable: the wizard
    // suggests its default name.
    workbook->AddName("Sheet1!solver_adj", "=Sheet1!$B$3", false);
    EXPECT_EQ(SuggestedVarName(ComPtr<IDispatch>(sheet->RangeObject("B3")->Dispatch())), "B3C");
}

}  // namespace
}  // namespace vx::test
