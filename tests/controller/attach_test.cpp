// Block attachment and the controller's reactions to workbook, sheet and
// selection changes: the nodes and lists it keeps, the ribbon group switch,
// the combo text, and what it leaves alone.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/capture.h"
#include "controller_fixture.h"
#include "platform/com_error.h"

namespace vx::test {
namespace {

ISimNodeList* ListOf(const simnode::Block& of, const char* input) { return &of.List(input); }

std::vector<std::string> Keywords(const std::vector<VarTypeEntry>& types) {
    std::vector<std::string> keywords;
    for (const VarTypeEntry& entry : types) keywords.push_back(entry.strKeyword);
    return keywords;
}

const std::vector<std::string> kSampleTypes = {"MOLE-FLOW", "STREAM-VEC", "HEAT-DUTY", "PARAMETER"};

class Attachment : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        NameCell(sheet, "B2", "FLOW1");
    }

    // Shows the group (a sheet activation of the first worksheet, which also
    // shows the active cell's name) or hides it (of no worksheet).
    void ShowGroup(bool shown) { Controller().WorkbookSheetActivate(shown ? SheetArg(sheet) : xl::Worksheet()); }

    void ExpectSampleBlockStored(const std::string& what) const {
        EXPECT_EQ(AttachedOf(Controller()).main, block.MainNode()) << what;
        EXPECT_EQ(AttachedOf(Controller()).top, block.TopNode()) << what;
        EXPECT_EQ(AttachedOf(Controller()).inputs, static_cast<ISimNodeList*>(&block.Input().Children())) << what;
        EXPECT_EQ(AttachedOf(Controller()).varTypes, ListOf(block, "FVN_VARTYPE")) << what;
        EXPECT_EQ(AttachedOf(Controller()).readVars, ListOf(block, "READ_VAR")) << what;
        EXPECT_EQ(AttachedOf(Controller()).writeVars, ListOf(block, "WRITE_VAR")) << what;
        EXPECT_EQ(AttachedOf(Controller()).scales, ListOf(block, "SCALE")) << what;
        EXPECT_EQ(Keywords(AttachedOf(Controller()).types), kSampleTypes) << what;
    }
};

TEST_F(Attachment, StoresTheNodesListsAndTypeListAndShowsTheActiveCellsVariable) {
    DebugCapture debug;
    Attach();
    ExpectSampleBlockStored("attached");
    // The type list comes with its identifying fields.
    ASSERT_EQ(AttachedOf(Controller()).types.size(), kSampleTypes.size());
    EXPECT_FALSE(AttachedOf(Controller()).types[2].vecFieldIndices.empty());
    EXPECT_EQ(Enabled(Controller()), 1);
    EXPECT_EQ(Controller().GetText(), "FLOW1");
    EXPECT_EQ(Controller().CurrentCellVarName(), "FLOW1");
    EXPECT_EQ(debug.Count("CVelXl::WorkbookActivate\n"), 1u);
}

TEST_F(Attachment, ASecondAttachmentReplacesTheBlockAndLetsTheFirstGo) {
    simnode::Block other = simnode::Block::Parse("block B2\nvar X BLOCK-VAR\noffered text \"BLOCK-VAR\"");
    const simnode::Census alone = simnode::TakeCensus();
    Attach(other);
    Attach();
    ExpectSampleBlockStored("second attachment");
    // Everything the first attachment took of the other block went back.
    Controller().ReleasePointers();
    EXPECT_EQ(simnode::TakeCensus(), alone);
}

// Which block workbooks an attachment activates: the first open workbook whose
// full name equals the handed-over name, letter case aside.
struct KeyCase {
    const char* what;
    const char* key;
    bool activates;
};

class WorkbookMatching : public Attachment, public testing::WithParamInterface<KeyCase> {};

TEST_P(WorkbookMatching, ActivatesOnlyTheBlocksOwnWorkbook) {
    const KeyCase& c = GetParam();
    Controller().SetComboText("before");
    DebugCapture debug;
    Attach(c.key);
    // Nodes, lists and type list are stored whether or not the workbook is open.
    ExpectSampleBlockStored(c.what);
    EXPECT_EQ(debug.Count("CVelXl::WorkbookActivate\n"), c.activates ? 1u : 0u) << c.what;
    EXPECT_EQ(Enabled(Controller()), c.activates ? 1 : 0) << c.what;
    EXPECT_EQ(Controller().GetText(), c.activates ? "FLOW1" : "before") << c.what;
}

INSTANTIATE_TEST_SUITE_P(Keys, WorkbookMatching,
                         testing::Values(KeyCase{"as Excel spells it", kWorkbookPath, true},
                                         KeyCase{"lower case", "c:\\blocks\\calc.xlsx", true},
                                         KeyCase{"upper case", "C:\\BLOCKS\\CALC.XLSX", true},
                                         KeyCase{"workbook not open", "C:\\blocks\\Other.xlsx", false},
                                         KeyCase{"longer name", "C:\\blocks\\Calc.xlsx2", false},
                                         KeyCase{"bare workbook name", "Calc.xlsx", false},
                                         KeyCase{"empty name", "", false}));

TEST_F(Attachment, LettersOfTheAnsiCodePageMatchInEitherCase) {
    const std::wstring letters = L"\u00f6\u00d6";
    if (ToWide(ToAnsi(std::wstring_view(letters))) != letters) GTEST_SKIP() << "the ANSI code page has no o with umlaut";
    const std::string path = ToAnsi(std::wstring_view(L"C:\\Bl\u00f6cke\\Calc.xlsx"));
    ComPtr<excel::Workbook> accented = app->AddWorkbook("Calc2.xlsx", path);
    ComPtr<excel::Worksheet> accentedSheet = accented->AddWorksheet("Sheet1");
    DebugCapture debug;
    Attach(ToAnsi(std::wstring_view(L"C:\\BL\u00d6CKE\\CALC.XLSX")));
    EXPECT_EQ(debug.Count("CVelXl::WorkbookActivate\n"), 1u);
    EXPECT_EQ(Enabled(Controller()), 1);
}

TEST_F(Attachment, ABlockWhoseWorkbookIsNotOpenLeavesTheGroupAndComboText) {
    for (int enabled : {0, 1}) {
        ShowGroup(enabled == 1);
        Controller().SetComboText("K1");
        const int invalidated = Invalidations();
        Attach("C:\\blocks\\Other.xlsx");
        EXPECT_EQ(Enabled(Controller()), enabled);
        EXPECT_EQ(Controller().GetText(), "K1");
        EXPECT_EQ(Invalidations(), invalidated) << enabled;
    }
}

TEST_F(Attachment, WorkbooksThatCannotBeReadAreSkipped) {
    // A second open workbook that is the block's; the first one cannot be
    // had or named.
    ComPtr<excel::Workbook> second = app->AddWorkbook("Calc2.xlsx", "C:\\blocks\\Calc2.xlsx");
    ComPtr<excel::Worksheet> secondSheet = second->AddWorksheet("Sheet1");
    struct {
        const char* what;
        std::function<void()> arm;
    } cases[] = {
        {"FullName fails", [&] { workbook->Fail("FullName", E_ACCESSDENIED); }},
        {"Item fails", [&] {
             kit::FailOptions once;
             once.once = true;
             excel::FailKindMember("Workbooks", "Item", E_ACCESSDENIED, once);
         }},
    };
    for (const auto& c : cases) {
        ShowGroup(false);
        kit::FaultScope faults;
        c.arm();
        DebugCapture debug;
        Attach("C:\\blocks\\Calc2.xlsx");
        EXPECT_EQ(debug.Count("CVelXl::WorkbookActivate\n"), 1u) << c.what;
        EXPECT_EQ(Enabled(Controller()), 1) << c.what;
    }
}

// The active sheet of the block's workbook decides the group switch: shown
// exactly for a worksheet with Index 1.
struct SheetCase {
    const char* what;
    void (*arrange)(excel::Workbook& workbook, excel::Worksheet& first);
    int enabled;
};

class ActiveSheet : public Attachment, public testing::WithParamInterface<SheetCase> {};

TEST_P(ActiveSheet, ShowsTheGroupOnlyForTheFirstWorksheet) {
    const SheetCase& c = GetParam();
    c.arrange(*workbook.Get(), *sheet.Get());
    // Start from the other state, so that a change is seen.
    ShowGroup(c.enabled == 0);
    Controller().SetComboText("before");
    const int invalidated = Invalidations();
    Attach();
    EXPECT_EQ(Enabled(Controller()), c.enabled) << c.what;
    // Showing refreshes for the switch and for the combo text, hiding once.
    EXPECT_EQ(Invalidations() - invalidated, c.enabled ? 2 : 1) << c.what;
    EXPECT_EQ(Controller().GetText(), c.enabled ? "FLOW1" : "before") << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Sheets, ActiveSheet,
    testing::Values(SheetCase{"first worksheet", [](excel::Workbook&, excel::Worksheet&) {}, 1},
                    SheetCase{"second worksheet",
                              [](excel::Workbook& wb, excel::Worksheet&) {
                                  wb.SetActiveSheet(wb.AddWorksheet("Sheet2"));
                              },
                              0},
                    SheetCase{"chart sheet",
                              [](excel::Workbook& wb, excel::Worksheet&) {
                                  wb.SetActiveSheet(wb.AddChartSheet("Chart1"));
                              },
                              0},
                    SheetCase{"first worksheet again after a chart sheet",
                              [](excel::Workbook& wb, excel::Worksheet& first) {
                                  wb.AddChartSheet("Chart1");
                                  wb.SetActiveSheet(ComPtr<excel::Worksheet>(&first));
                              },
                              1}));

TEST_F(Attachment, AChartSheetThatIsTheFirstSheetHidesTheGroup) {
    // A workbook whose chart sheet comes first: the worksheet has Index 2, and
    // the chart sheet with Index 1 is no worksheet.
    ComPtr<excel::Workbook> charts = app->AddWorkbook("Charts.xlsx", "C:\\blocks\\Charts.xlsx");
    ComPtr<excel::ChartSheet> chart = charts->AddChartSheet("Chart1");
    ComPtr<excel::Worksheet> data = charts->AddWorksheet("Data");
    for (bool chartActive : {true, false}) {
        if (chartActive) charts->SetActiveSheet(chart);
        else charts->SetActiveSheet(data);
        ShowGroup(true);
        Attach("C:\\blocks\\Charts.xlsx");
        EXPECT_EQ(Enabled(Controller()), 0) << (chartActive ? "chart sheet" : "second sheet");
    }
}

// ---- activations of a workbook or sheet, and selection changes -------------

struct ActivationCase {
    const char* what;
    std::function<void(excel::Application&, excel::Worksheet&)> arrange;
    bool sheetActivation;  // WorkbookSheetActivate of Sheet1, else WorkbookActivate of the workbook
    const char* comboText;
};

class Activation : public Attachment, public testing::WithParamInterface<ActivationCase> {};

TEST_P(Activation, SelectsTheActiveCellsVariable) {
    const ActivationCase& c = GetParam();
    Controller().SelectCurrentVar("before");
    c.arrange(*app.Get(), *sheet.Get());
    DebugCapture debug;
    if (c.sheetActivation) {
        Controller().WorkbookSheetActivate(SheetArg(sheet));
        EXPECT_EQ(debug.Lines(), std::vector<std::string>{"CVelXl::WorkbookSheetActivate\n"}) << c.what;
    } else {
        Controller().WorkbookActivate(WorkbookArg(workbook));
        EXPECT_EQ(debug.Lines(), std::vector<std::string>{"CVelXl::WorkbookActivate\n"}) << c.what;
    }
    EXPECT_EQ(Enabled(Controller()), 1) << c.what;
    EXPECT_EQ(Controller().GetText(), c.comboText) << c.what;
    EXPECT_EQ(Controller().CurrentCellVarName(), c.comboText) << c.what;
}

void NoChange(excel::Application&, excel::Worksheet&) {}
void UnnamedCell(excel::Application& a, excel::Worksheet& s) { a.SetActiveCell(&s, "C3"); }
void NoActiveCell(excel::Application& a, excel::Worksheet&) { a.ClearActiveCell(); }
void ActiveCellFails(excel::Application& a, excel::Worksheet&) { a.Fail("ActiveCell", E_ACCESSDENIED); }

INSTANTIATE_TEST_SUITE_P(
    ActiveCells, Activation,
    testing::Values(ActivationCase{"sheet, named cell", NoChange, true, "FLOW1"},
                    ActivationCase{"sheet, unnamed cell", UnnamedCell, true, ""},
                    ActivationCase{"sheet, no active cell", NoActiveCell, true, ""},
                    ActivationCase{"sheet, active cell unreadable", ActiveCellFails, true, ""},
                    ActivationCase{"workbook, named cell", NoChange, false, "FLOW1"},
                    ActivationCase{"workbook, unnamed cell", UnnamedCell, false, ""},
                    ActivationCase{"workbook, no active cell", NoActiveCell, false, "before"}));

TEST_F(Attachment, AWorkbookActivationEndsWhenTheActiveCellCannotBeRead) {
    app->Fail("ActiveCell", E_ACCESSDENIED);
    Controller().SetComboText("before");
    try {
        Controller().WorkbookActivate(WorkbookArg(workbook));
        ADD_FAILURE() << "no error raised";
    } catch (const ComError& error) {
        EXPECT_EQ(error.Code(), E_ACCESSDENIED);
    }
    // The group was shown before the cell was read, and stays so.
    EXPECT_EQ(Enabled(Controller()), 1);
    EXPECT_EQ(Controller().GetText(), "before");
}

TEST_F(Attachment, ASheetActivationOfAnotherSheetHidesTheGroupAndKeepsTheComboText) {
    ComPtr<excel::Worksheet> second = workbook->AddWorksheet("Sheet2");
    ShowGroup(true);
    Controller().SetComboText("FLOW1");
    Controller().WorkbookSheetActivate(SheetArg(second));
    EXPECT_EQ(Enabled(Controller()), 0);
    ShowGroup(true);
    Controller().WorkbookSheetActivate(xl::Worksheet());
    EXPECT_EQ(Enabled(Controller()), 0);
    EXPECT_EQ(Controller().GetText(), "FLOW1");
}

TEST_F(Attachment, ASelectionChangeShowsItsVariableAndNeverTouchesTheGroup) {
    struct {
        const char* cell;  // null: no range
        const char* comboText;
        int invalidations;
    } cases[] = {
        {"B2", "FLOW1", 1},
        {"C3", "", 1},
        {nullptr, "before", 0},
    };
    for (int enabled : {0, 1}) {
        for (const auto& c : cases) {
            ShowGroup(enabled == 1);
            Controller().SetComboText("before");
            const int invalidated = Invalidations();
            DebugCapture debug;
            Controller().SheetSelectionChange(c.cell ? RangeArg(sheet, c.cell) : xl::Range());
            const std::string what = std::string(c.cell ? c.cell : "none") + ", group " + std::to_string(enabled);
            EXPECT_EQ(Controller().GetText(), c.comboText) << what;
            EXPECT_EQ(Enabled(Controller()), enabled) << what;
            EXPECT_EQ(Invalidations() - invalidated, c.invalidations) << what;
            EXPECT_TRUE(debug.Lines().empty()) << what;
        }
    }
}

// ---- the group switch and the ribbon ---------------------------------------

TEST_F(Attachment, OnlyAChangeOfTheGroupSwitchRefreshesTheRibbon) {
    ComPtr<excel::Worksheet> second = workbook->AddWorksheet("Sheet2");
    struct {
        bool first;  // activate Sheet1, else Sheet2
        int enabled;
        int invalidations;
    } steps[] = {{false, 0, 0}, {true, 1, 2}, {true, 1, 1}, {false, 0, 1}, {false, 0, 0}};
    for (const auto& step : steps) {
        const int invalidated = Invalidations();
        Controller().WorkbookSheetActivate(SheetArg(step.first ? sheet : second));
        EXPECT_EQ(Enabled(Controller()), step.enabled);
        // Sheet1 also sets the combo text, which refreshes once more.
        EXPECT_EQ(Invalidations() - invalidated, step.invalidations) << step.first << " " << step.enabled;
    }
}

TEST_F(Attachment, AFailingInvalidateRaisesAndTheSwitchKeepsItsNewValue) {
    ribbon->Fail("Invalidate", E_UNEXPECTED);
    try {
        Controller().InvalidateRibbon();
        ADD_FAILURE() << "no error raised";
    } catch (const ComError& error) {
        EXPECT_EQ(error.Code(), E_UNEXPECTED);
        EXPECT_TRUE(IsEqualIID(error.Interface(), __uuidof(IRibbonUI)));
    }
    EXPECT_THROW(Controller().WorkbookSheetActivate(SheetArg(sheet)), ComError);
    EXPECT_EQ(Enabled(Controller()), 1);
}

TEST_F(Attachment, WithoutARibbonNothingIsRefreshed) {
    CVelXl bare(app->Dispatch(), nullptr);
    EXPECT_EQ(bare.InvalidateRibbon(), S_OK);
    bare.WorkbookSheetActivate(SheetArg(sheet));
    EXPECT_EQ(Enabled(bare), 1);
    EXPECT_EQ(bare.GetText(), "FLOW1");
    EXPECT_EQ(Invalidations(), 0);
}

TEST_F(Attachment, OnLoadKeepsOneRibbonThatAnswersIRibbonUI) {
    ComPtr<excel::RibbonUI> newer = excel::RibbonUI::Create();
    const ULONG oldRefs = ribbon->RefCount();
    Controller().OnLoad(newer->Dispatch());
    EXPECT_EQ(ribbon->RefCount(), oldRefs - 1);
    EXPECT_EQ(Controller().InvalidateRibbon(), S_OK);
    EXPECT_EQ(newer->Calls("Invalidate"), 1);
    EXPECT_EQ(Invalidations(), 0);

    // An object that is no ribbon leaves none.
    ComPtr<excel::RibbonControl> control = excel::RibbonControl::Create("ComboDefVarClick");
    Controller().OnLoad(control->Dispatch());
    EXPECT_EQ(Controller().InvalidateRibbon(), S_OK);
    EXPECT_EQ(newer->Calls("Invalidate"), 1);
    EXPECT_EQ(newer->RefCount(), 1u);
    Controller().OnLoad(nullptr);
    EXPECT_EQ(Controller().InvalidateRibbon(), S_OK);
    EXPECT_EQ(newer->Calls("Invalidate"), 1);
    EXPECT_EQ(Invalidations(), 0);
}

// ---- release ----------------------------------------------------------------

TEST_F(Attachment, ReleasePointersLetsTheBlockGoAndKeepsTheRibbonState) {
    const simnode::Census before = simnode::TakeCensus();
    Attach();
    ASSERT_EQ(Controller().GetItemCount(), 5);
    ASSERT_EQ(Enabled(Controller()), 1);
    const int invalidated = Invalidations();

    Controller().ReleasePointers();
    EXPECT_FALSE(AttachedOf(Controller()).inputs);
    EXPECT_FALSE(AttachedOf(Controller()).varTypes);
    EXPECT_FALSE(AttachedOf(Controller()).readVars);
    EXPECT_FALSE(AttachedOf(Controller()).writeVars);
    EXPECT_FALSE(AttachedOf(Controller()).scales);
    EXPECT_FALSE(AttachedOf(Controller()).main);
    EXPECT_FALSE(AttachedOf(Controller()).top);
    EXPECT_EQ(simnode::TakeCensus(), before);
    // The group, its combo text and items stay; the type list went with the
    // block it described.
    EXPECT_EQ(Enabled(Controller()), 1);
    EXPECT_EQ(Controller().GetText(), "FLOW1");
    EXPECT_EQ(Controller().GetItemCount(), 5);
    EXPECT_TRUE(AttachedOf(Controller()).types.empty());
    EXPECT_EQ(Invalidations(), invalidated);

    // Once more, with nothing attached.
    Controller().ReleasePointers();
    EXPECT_EQ(simnode::TakeCensus(), before);
}

// ---- incomplete blocks --------------------------------------------------------

TEST_F(Attachment, AMainNodeWithoutInputStoresTheNodesAndClearsTheLists) {
    Attach();
    simnode::Block bare = simnode::Block::Parse("block B9");
    ASSERT_TRUE(bare.Main().Remove("Input"));
    ShowGroup(false);
    Controller().SetComboText("before");
    DebugCapture debug;
    Attach(bare);
    EXPECT_EQ(AttachedOf(Controller()).main, bare.MainNode());
    EXPECT_EQ(AttachedOf(Controller()).top, bare.TopNode());
    // The sample block's lists would classify names against the wrong block.
    EXPECT_FALSE(AttachedOf(Controller()).inputs);
    EXPECT_FALSE(AttachedOf(Controller()).varTypes);
    EXPECT_FALSE(AttachedOf(Controller()).readVars);
    EXPECT_FALSE(AttachedOf(Controller()).writeVars);
    EXPECT_FALSE(AttachedOf(Controller()).scales);
    EXPECT_EQ(Controller().ClassifyVarName("FLOW1"), VC_UNDEFINED);
    // The attachment ended there: no help file, no activation.
    EXPECT_TRUE(debug.Lines().empty());
    EXPECT_EQ(Enabled(Controller()), 0);
    EXPECT_EQ(Controller().GetText(), "before");
    Controller().ReleasePointers();
}

// Without the variable types node, or when its offered types cannot be read,
// the type list, the activation and the help set-up are skipped.
struct TypeNodeCase {
    const char* what;
    void (*arrange)(simnode::Block& block);
    bool typeListKept;  // m_pVarTypeList is the block's
};

class TypeNodeFaults : public Attachment, public testing::WithParamInterface<TypeNodeCase> {};

TEST_P(TypeNodeFaults, StopAfterTheListsAndTheHelpFile) {
    const TypeNodeCase& c = GetParam();
    c.arrange(block);
    DebugCapture debug;
    Attach();
    EXPECT_EQ(AttachedOf(Controller()).main, block.MainNode()) << c.what;
    EXPECT_EQ(AttachedOf(Controller()).inputs, static_cast<ISimNodeList*>(&block.Input().Children())) << c.what;
    EXPECT_EQ(AttachedOf(Controller()).readVars, ListOf(block, "READ_VAR")) << c.what;
    EXPECT_EQ(AttachedOf(Controller()).writeVars, ListOf(block, "WRITE_VAR")) << c.what;
    EXPECT_EQ(AttachedOf(Controller()).scales, ListOf(block, "SCALE")) << c.what;
    EXPECT_EQ(AttachedOf(Controller()).varTypes != nullptr, c.typeListKept) << c.what;
    EXPECT_TRUE(AttachedOf(Controller()).types.empty()) << c.what;
    ASSERT_EQ(debug.Lines().size(), 1u) << c.what;
    EXPECT_EQ(debug.Lines()[0].rfind("help file: ", 0), 0u) << c.what;
    EXPECT_EQ(Enabled(Controller()), 0) << c.what;
    EXPECT_EQ(Controller().GetText(), "") << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, TypeNodeFaults,
    testing::Values(TypeNodeCase{"no FVN_VARTYPE", [](simnode::Block& b) { b.Omit("FVN_VARTYPE"); }, false},
                    TypeNodeCase{"attribute read fails",
                                 [](simnode::Block& b) { b.InputNode("FVN_VARTYPE").Fail("GetAttribute", E_FAIL); },
                                 true}));

TEST_F(Attachment, WithoutOfferedTypesTheTypeListIsTheWholeCatalogue) {
    struct {
        const char* what;
        std::function<void()> arrange;
    } cases[] = {
        {"attribute 5 is no node", [&] { block.Offered()->Fail("QueryInterface", E_NOINTERFACE); }},
        {"no attribute 5", [&] { block.InputNode("FVN_VARTYPE").RemoveAttribute(5); }},
    };
    for (const auto& c : cases) {
        c.arrange();
        ShowGroup(false);
        Attach();
        ASSERT_FALSE(AttachedOf(Controller()).types.empty()) << c.what;
        EXPECT_EQ(AttachedOf(Controller()).types.front().strKeyword, "BLOCK-VAR") << c.what;
        EXPECT_GT(AttachedOf(Controller()).types.size(), kSampleTypes.size()) << c.what;
        // The attachment went on to the activation.
        EXPECT_EQ(Enabled(Controller()), 1) << c.what;
    }
}

// ---- the help file and the simulator's round trips ----------------------------

TEST_F(Attachment, WritesTheHelpFileOfTheInstallation) {
    struct {
        const char* folder;  // null: no registry values
        const char* line;
    } cases[] = {
        {nullptr, "help file: \\xlcalcguide.chm"},
        {"C:\\Quorvex", "help file: C:\\Quorvex\\xlcalcguide.chm"},
        {"C:\\Quorvex\\", "help file: C:\\Quorvex\\xlcalcguide.chm"},
    };
    for (const auto& c : cases) {
        RegistryScope registry({{HKEY_LOCAL_MACHINE, kQuorvexMm}, {HKEY_LOCAL_MACHINE, kQuorvexWowMm}});
        if (c.folder) registry.SetString(HKEY_LOCAL_MACHINE, kQuorvexMm, kRegValueCommonDir, c.folder);
        DebugCapture debug;
        Attach();
        EXPECT_EQ(debug.Count(c.line), 1u) << c.line;
        EXPECT_EQ(Controller().HelpFile(), std::string(c.line).substr(11)) << c.line;
    }
}

TEST_F(Attachment, LooksEachNodeUpOnce) {
    // Every node call is a round trip into the simulator's process: "Input",
    // "FVN_VARTYPE", "READ_VAR", "WRITE_VAR" and "SCALE" are found once each;
    // children are asked of those five and of the offered types, and the
    // offered types are read once.
    for (int attachment = 1; attachment <= 2; ++attachment) {
        simnode::ResetTally();
        Attach();
        EXPECT_EQ(simnode::Tally("FindChild"), 5) << attachment;
        EXPECT_EQ(simnode::Tally("GetChildren"), 6) << attachment;
        EXPECT_EQ(simnode::Tally("GetAttribute"), 1) << attachment;
    }
}

// The simulator's own road: the hand-over through IMMConnectExcel makes no
// node calls beyond the attachment's.
class HandOverRoad : public AddInSession {};

TEST_F(HandOverRoad, MakesTheAttachmentsNodeCallsOnly) {
    Connect();
    simnode::ResetTally();
    ASSERT_EQ(HandOver(), S_OK);
    EXPECT_EQ(simnode::Tally("FindChild"), 5);
    EXPECT_EQ(simnode::Tally("GetChildren"), 6);
    EXPECT_EQ(AttachedOf(Controller()).main, block.MainNode());
    EXPECT_EQ(Enabled(Controller()), 1);
}

// ---- construction -------------------------------------------------------------

TEST_F(Attachment, ConstructionKeepsTheApplicationAndTheAddInObject) {
    ComPtr<excel::Window> addInObject = excel::Window::Create();  // any automation object
    const ULONG refs = addInObject->RefCount();
    {
        CVelXl made(app->Dispatch(), addInObject->Dispatch());
        EXPECT_EQ(made.AddInObject(), addInObject->Dispatch());
        EXPECT_EQ(addInObject->RefCount(), refs + 1);
        EXPECT_EQ(Enabled(made), 0);
        EXPECT_TRUE(made.GetText().empty());
        // No ribbon until OnLoad.
        EXPECT_EQ(made.InvalidateRibbon(), S_OK);
        EXPECT_EQ(Invalidations(), 0);
        // The application is the one given: its active cell is B2, FLOW1's.
        made.WorkbookSheetActivate(SheetArg(sheet));
        EXPECT_EQ(made.GetText(), "FLOW1");
    }
    EXPECT_EQ(addInObject->RefCount(), refs);

    // An application that is no Excel leaves none: no active cell is read.
    app->FailQuery(IID_ExcelApplication);
    CVelXl withoutApplication(app->Dispatch(), nullptr);
    withoutApplication.WorkbookSheetActivate(SheetArg(sheet));
    EXPECT_EQ(withoutApplication.GetText(), "");
    EXPECT_EQ(Enabled(withoutApplication), 1);
}

}  // namespace
}  // namespace vx::test
