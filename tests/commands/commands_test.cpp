// The six button commands on the sample block: what each does to the
// workbook, the block and the ribbon, and what it leaves alone.
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "commands_fixture.h"
#include "platform/sim_node.h"

namespace vx::test {
namespace {

using Commands = CommandTest;

TEST_F(Commands, ButtonClickedLogsTheIdAndRunsOnlyTheButtonsCommands) {
    Bind("B2", "FLOW1");
    DebugCapture debug;
    const int before = Invalidations();
    for (const char* id : {"ComboDefVarClick", "ButtonOtherClick", ""}) Press(id);
    EXPECT_TRUE(debug.Has("ButtonClicked... ComboDefVarClick"));
    EXPECT_TRUE(debug.Has("ButtonClicked... ButtonOtherClick"));
    EXPECT_TRUE(HasName("FLOW1"));
    EXPECT_EQ(Invalidations(), before);

    // Not a ribbon control: nothing is read or logged.
    debug.Clear();
    EXPECT_EQ(Controller().ButtonClicked(app->Dispatch()), S_OK);
    EXPECT_EQ(Controller().ButtonClicked(nullptr), S_OK);
    EXPECT_TRUE(debug.Lines().empty());

    Press("buttoncancelclick");
    EXPECT_TRUE(debug.Has("ButtonClicked... buttoncancelclick"));
    EXPECT_TRUE(debug.Has("ButtonClicked... ButtonCancelClick called"));
    EXPECT_FALSE(HasName("FLOW1"));
}

TEST_F(Commands, CancelOnAnUnnamedCellOnlyRemovesItsMarks) {
    sheet->SetComment("B2", "a note");
    excel::CellState marked;
    marked.borderColor = kGreen;
    marked.borderLineStyle = xlDouble;
    marked.comment = excel::CommentState{"a note"};
    sheet->SetCell("B2", marked);
    Bind("C3", "DUTY");
    const int before = Invalidations();
    Press("ButtonCancelClick");
    EXPECT_FALSE(Marked("B2"));
    EXPECT_FALSE(HasComment("B2"));
    EXPECT_TRUE(HasName("DUTY"));
    EXPECT_TRUE(Marked("C3"));
    EXPECT_EQ(Invalidations(), before);
}

TEST_F(Commands, CancelOnABoundCellDeletesItsNameAndEmptiesTheComboText) {
    Bind("B2", "FLOW1");
    Bind("C3", "DUTY");
    Controller().SelectCurrentVar("FLOW1");
    const int before = Invalidations();
    Press("ButtonCancelClick");
    EXPECT_FALSE(HasName("FLOW1"));
    EXPECT_TRUE(HasName("DUTY"));
    EXPECT_FALSE(Marked("B2"));
    EXPECT_FALSE(HasComment("B2"));
    EXPECT_TRUE(Marked("C3"));
    EXPECT_EQ(Controller().GetText(), "");
    EXPECT_GT(Invalidations(), before);
}

TEST_F(Commands, CancelEndsQuietlyAtAnExcelError) {
    Bind("B2", "FLOW1");
    excel::FailKindMember("Name", "Delete", kExcelObjectError);
    Press("ButtonCancelClick");
    EXPECT_TRUE(HasName("FLOW1"));
    EXPECT_FALSE(Marked("B2"));  // done before the error, and stays done
}

class DeleteCommand : public CommandTest {
protected:
    MessageBoxScript boxes;
};

TEST_F(DeleteCommand, OnAnUnnamedCellShowsNothingAndChangesNothing) {
    const auto labels = VarTypeLabels();
    Press("ButtonDeleteClick");
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_EQ(VarTypeLabels(), labels);
}

TEST_F(DeleteCommand, ALengthCellIsRefusedWithItsVector) {
    Bind("B2", "LTEMPS");
    Bind("B3", "TEMPS");
    const auto labels = VarTypeLabels();
    boxes.Answer(IDOK);
    Press("ButtonDeleteClick");
    ASSERT_EQ(boxes.Shown().size(), 1u);
    const ShownBox& box = boxes.Shown()[0];
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(box.text, ResourceText(1284) + "LTEMPS" + ResourceText(1285) + "TEMPS" + ResourceText(1286) + "TEMPS.");
    EXPECT_EQ(box.caption, ResourceText(1287));
    EXPECT_EQ(box.type, static_cast<UINT>(MB_OK));
    EXPECT_TRUE(HasName("LTEMPS"));
    EXPECT_TRUE(Marked("B2"));
    EXPECT_EQ(VarTypeLabels(), labels);
}

TEST_F(DeleteCommand, AnsweredCancelChangesNothing) {
    Bind("B2", "FLOW1");
    const auto labels = VarTypeLabels();
    boxes.Answer(IDCANCEL);
    Press("ButtonDeleteClick");
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].owner, nullptr);
    EXPECT_EQ(boxes.Shown()[0].text, ResourceText(1288) + "FLOW1 ? ");
    EXPECT_EQ(boxes.Shown()[0].caption, ResourceText(1288));
    EXPECT_EQ(boxes.Shown()[0].type, static_cast<UINT>(MB_ICONQUESTION | MB_OKCANCEL));
    EXPECT_TRUE(HasName("FLOW1"));
    EXPECT_TRUE(Marked("B2"));
    EXPECT_EQ(VarTypeLabels(), labels);
}

TEST_F(DeleteCommand, AVectorGoesWithItsLengthCellFromWorkbookAndBlock) {
    Bind("B2", "TEMPS");
    Bind("D5", "LTEMPS");
    Bind("C3", "FLOW1");
    boxes.Answer(IDOK);
    DebugCapture debug;
    const int before = Invalidations();
    Press("ButtonDeleteClick");
    EXPECT_TRUE(debug.Has("ButtonClicked... ButtonDeleteClick called"));
    EXPECT_TRUE(debug.Has("ButtonClicked... ButtonCancelClick called"));
    EXPECT_FALSE(HasName("TEMPS"));
    EXPECT_FALSE(HasName("LTEMPS"));
    EXPECT_FALSE(Marked("B2"));
    EXPECT_FALSE(Marked("D5"));
    EXPECT_FALSE(HasComment("D5"));
    EXPECT_TRUE(HasName("FLOW1"));
    EXPECT_TRUE(Marked("C3"));
    EXPECT_EQ(VarTypeLabels(), (std::vector<std::string>{"FLOW1", "DUTY", "K1", "GAIN"}));
    EXPECT_GT(Invalidations(), before);
}

TEST_F(DeleteCommand, AVectorWithoutALengthNameStillLeavesTheBlock) {
    Bind("B2", "TEMPS");
    boxes.Answer(IDOK);
    const int before = Invalidations();
    Press("ButtonDeleteClick");
    EXPECT_FALSE(HasName("TEMPS"));
    EXPECT_EQ(VarTypeLabels(), (std::vector<std::string>{"FLOW1", "DUTY", "K1", "GAIN"}));
    EXPECT_GT(Invalidations(), before);
}

TEST_F(DeleteCommand, OnlyTheFirstEntryOfExactlyThatLabelLeavesTheBlock) {
    simnode::CSimNodeList& types = block.List(kSimInputVarType);
    types.Append(simnode::CSimNode::Create("flow1", simnode::Block::Text("MOLE-FLOW")));
    types.Append(simnode::CSimNode::Create("FLOW1", simnode::Block::Text("MOLE-FLOW")));
    Bind("B2", "FLOW1");
    boxes.Answer(IDOK);
    Press("ButtonDeleteClick");
    EXPECT_EQ(VarTypeLabels(), (std::vector<std::string>{"TEMPS", "DUTY", "K1", "GAIN", "flow1", "FLOW1"}));
}

// The block's entry is found by its label in one search, whose find is
// checked with one label read; only when the search fails are the labels
// compared one by one, with the same outcome.
TEST_F(DeleteCommand, FindsTheEntryBySearchAndComparesLabelsOnlyWhenTheSearchFails) {
    for (bool searchFails : {false, true}) {
        simnode::Block withCases = SampleBlock();
        withCases.AbsentItems(simnode::AbsentItem::NullNode);
        simnode::CSimNodeList& types = withCases.List(kSimInputVarType);
        types.Append(simnode::CSimNode::Create("duty", simnode::Block::Text("HEAT-DUTY")));
        types.Append(simnode::CSimNode::Create("DUTY", simnode::Block::Text("HEAT-DUTY")));
        Attach(withCases);
        if (searchFails) types.Fail("FindLabel", E_FAIL);
        Bind("B2", "DUTY");
        boxes.Answer(IDOK);
        Press("ButtonDeleteClick");
        EXPECT_EQ(types.Labels(), (std::vector<std::string>{"FLOW1", "TEMPS", "K1", "duty", "DUTY"})) << searchFails;
        EXPECT_EQ(types.Calls("GetLabel"), searchFails ? 3 : 1) << searchFails;
        Controller().ReleasePointers();
    }
}

// However the simulator's own search compares labels, or when it fails, the
// entry that goes is the first of exactly the name.
TEST_F(DeleteCommand, TheBlockEntryIsFoundExactlyWhateverTheSimulatorsSearchDoes) {
    const struct {
        const char* how;
        bool ignoresCase;
        HRESULT searchFault;
        long labelsRead;
    } cases[] = {{"exact search", false, S_OK, 1},
                 {"search ignoring case", true, S_OK, 2},
                 {"failing search", false, E_FAIL, 6}};
    for (const auto& c : cases) {
        simnode::Block own = SampleBlock();
        simnode::CSimNodeList& types = own.List(kSimInputVarType);
        types.Append(simnode::CSimNode::Create("flow1", simnode::Block::Text("MOLE-FLOW")));
        types.Append(simnode::CSimNode::Create("Duty", simnode::Block::Text("HEAT-DUTY")));
        types.Append(simnode::CSimNode::Create("DUTY", simnode::Block::Text("HEAT-DUTY")));
        // The first "DUTY" goes; "Duty" before it stays.
        types.Remove("DUTY");
        types.SetLabelSearchIgnoresCase(c.ignoresCase);
        types.Fail("FindLabel", c.searchFault);
        Attach(own);
        workbook->AddName("DUTY", "=Sheet1!$B$2");
        boxes.Answer(IDOK);
        Press("ButtonDeleteClick");
        EXPECT_EQ(types.Labels(), (std::vector<std::string>{"FLOW1", "TEMPS", "K1", "flow1", "Duty"})) << c.how;
        EXPECT_EQ(types.Calls("GetLabel"), c.labelsRead) << c.how;
        Controller().ReleasePointers();
    }
}

TEST_F(DeleteCommand, WithoutABlockOnlyTheWorkbookChanges) {
    Bind("B2", "FLOW1");
    Controller().ReleasePointers();
    boxes.Answer(IDOK);
    Press("ButtonDeleteClick");
    EXPECT_FALSE(HasName("FLOW1"));
    EXPECT_EQ(VarTypeLabels(), (std::vector<std::string>{"FLOW1", "TEMPS", "DUTY", "K1", "GAIN"}));
}

using RefreshCommand = CommandTest;

// The bound cells lie apart: neighbouring cells share their edges, so each
// cell's border shows its own class alone.
TEST_F(RefreshCommand, MarksEveryBoundCellByItsClassAndShowsTheActiveCellsName) {
    NameCell(sheet, "B2", "FLOW1");
    NameCell(sheet, "B4", "DUTY");
    NameCell(sheet, "B6", "GAIN");
    NameCell(sheet, "B8", "LTEMPS");
    NameCell(sheet, "B10", "NOTAVAR");
    Select("B4");
    const int before = Invalidations();
    Press("ButtonRefreshClick");
    EXPECT_EQ(Colour("B2"), kGreen);
    EXPECT_EQ(Colour("B4"), kBlue);
    EXPECT_EQ(Colour("B6"), kOrange);
    EXPECT_EQ(Colour("B8"), kGrey);
    EXPECT_FALSE(Marked("B10"));
    EXPECT_TRUE(HasComment("B2"));
    EXPECT_EQ(Controller().GetText(), "DUTY");
    EXPECT_GT(Invalidations(), before);
}

TEST_F(RefreshCommand, AWorkbookWithoutNamesRefreshesTheRibbonAndComboTextOnly) {
    Controller().SetComboText("FLOW1");
    const int before = Invalidations();
    Press("ButtonRefreshClick");
    EXPECT_EQ(Controller().GetText(), "FLOW1");  // the active cell has no Name
    EXPECT_FALSE(Marked("B2"));
    EXPECT_GT(Invalidations(), before);
}

// The block's read and write lists are read once per Refresh, not once per
// Name: entries that match no Name cost one read each, whatever the number
// of bound cells.
TEST_F(RefreshCommand, ReadsTheBlocksListsOncePerCommand) {
    const char* cells[] = {"B2", "B3", "B4", "B5", "B6", "B7", "B8", "B9", "B10", "B11"};
    auto valuesReadWith = [&](int extraReadEntries) {
        simnode::Block big = SampleBlock();
        big.AbsentItems(simnode::AbsentItem::NullNode);
        for (int i = 0; i < 10; ++i) big.Var("OUT_" + std::to_string(i), "HEAT-DUTY").Write("OUT_" + std::to_string(i));
        for (int i = 0; i < extraReadEntries; ++i) big.Read("IN_" + std::to_string(i));
        Attach(big);
        for (int i = 0; i < 10; ++i) NameCell(sheet, cells[i], "OUT_" + std::to_string(i));
        simnode::ResetTally();
        Press("ButtonRefreshClick");
        EXPECT_EQ(Colour("B11"), kBlue);
        const long reads = simnode::Tally("GetValue");
        Controller().ReleasePointers();
        return reads;
    };
    EXPECT_EQ(valuesReadWith(40) - valuesReadWith(10), 30);
}

// One Refresh asks the simulator each thing once, whatever the number of
// Names that need it; the next Refresh reads afresh, since the simulator may
// have changed the block in between.
TEST_F(RefreshCommand, AsksEachThingOncePerCommandAndAfreshTheNext) {
    NameCell(sheet, "B2", "FLOW1");
    NameCell(sheet, "B3", "DUTY");
    NameCell(sheet, "B4", "TEMPS");
    NameCell(sheet, "B5", "LTEMPS");
    NameCell(sheet, "B6", "GAIN");
    NameCell(sheet, "B7", "NOTAVAR");
    std::vector<simnode::CallRecord> log;
    simnode::SetCallLog(&log);
    Press("ButtonRefreshClick");
    simnode::SetCallLog(nullptr);
    std::set<std::tuple<const void*, std::string, std::string>> asked;
    for (const simnode::CallRecord& call : log)
        EXPECT_TRUE(asked.insert({call.object, call.operation, call.argument}).second)
            << call.operation << " " << call.argument << " asked twice";
    EXPECT_EQ(sheet->Cell("B3").comment->text, "Heat-Duty\r\n Stream=Q1 Units=KW");

    block.List("FVN_UOM").Find("DUTY")->SetValue(simnode::Block::Text("MW"));
    block.Write("FLOW1");
    block.List("READ_VAR").Remove("1");  // FLOW1 is read no more, but written
    Press("ButtonRefreshClick");
    EXPECT_EQ(sheet->Cell("B3").comment->text, "Heat-Duty\r\n Stream=Q1 Units=MW");
    EXPECT_EQ(Colour("B2"), kBlue);
}

// The description follows the block's inputs as they are now, also when the
// simulator has replaced the "FVN_VARTYPE" input since the block was
// attached: its elements are shared with the classification only when they
// are the very list the controller holds.
TEST_F(RefreshCommand, DescribesFromTheInputsAsTheyAreWhenTheTypeListWasReplaced) {
    NameCell(sheet, "B2", "FLOW1");
    ASSERT_TRUE(block.Input().Remove(kSimInputVarType));
    block.Input().Add(kSimInputVarType).Add("FLOW1", simnode::Block::Text("PARAMETER"));
    Press("ButtonRefreshClick");
    EXPECT_EQ(Colour("B2"), kGreen);  // classified against the list the controller holds
    EXPECT_EQ(sheet->Cell("B2").comment->text, "Parameter\r\n Units=KMOL/HR");
}

// Refresh reads the scale labels at once; a name that differs from a label
// in letter case only is still decided by the simulator's own search.
TEST_F(RefreshCommand, AScaleLabelOfOtherLetterCaseIsTheSimulatorsToMatch) {
    for (bool ignoresCase : {false, true}) {
        simnode::Block own = simnode::Block::Parse("var gain PARAMETER\nvar FLOW1 MOLE-FLOW\nvar DUTY HEAT-DUTY\n"
                                                   "read FLOW1 gain\nwrite DUTY\nscale GAIN\n");
        own.AbsentItems(simnode::AbsentItem::NullNode);
        own.List(kSimInputScale).SetLabelSearchIgnoresCase(ignoresCase);
        Attach(own);
        NameCell(sheet, "B2", "gain");
        NameCell(sheet, "B4", "FLOW1");
        NameCell(sheet, "B6", "DUTY");
        Press("ButtonRefreshClick");
        EXPECT_EQ(Colour("B2"), ignoresCase ? kOrange : kGreen) << ignoresCase;
        EXPECT_EQ(Colour("B4"), kGreen) << ignoresCase;
        EXPECT_EQ(Colour("B6"), kBlue) << ignoresCase;
        Controller().ReleasePointers();
    }
}

using ChangedCommand = CommandTest;

TEST_F(ChangedCommand, WritesTheMarkerAndTheSavedValueBetweenTheFlags) {
    simnode::CSimNode& handle = block.InputNode(kSimInputHandle);
    Press("ButtonChangedClick");
    ASSERT_EQ(handle.Writes().size(), 4u);
    EXPECT_EQ(handle.Writes()[0].operation, "SetWriteFlag");
    EXPECT_EQ(V_I4(&handle.Writes()[0].value.Raw()), 1);
    EXPECT_EQ(handle.Writes()[1].operation, "PutValue");
    EXPECT_EQ(V_I4(&handle.Writes()[1].value.Raw()), 99999);
    EXPECT_EQ(handle.Writes()[2].operation, "PutValue");
    EXPECT_EQ(V_I4(&handle.Writes()[2].value.Raw()), 7);
    EXPECT_EQ(handle.Writes()[3].operation, "SetWriteFlag");
    EXPECT_EQ(V_I4(&handle.Writes()[3].value.Raw()), 0);
    EXPECT_EQ(V_I4(&handle.Value().Raw()), 7);
}

TEST_F(ChangedCommand, WritesNothingWhenTheValueCannotBeHadOrKeptOrThereIsNoBlock) {
    simnode::CSimNode& handle = block.InputNode(kSimInputHandle);
    handle.SetValue(simnode::Block::Text("not a number"));
    Press("ButtonChangedClick");
    EXPECT_TRUE(handle.Writes().empty());

    handle.SetValue(Variant::I4(3));
    {
        kit::FaultScope faults;
        handle.Fail("GetValue", E_FAIL);
        Press("ButtonChangedClick");
        EXPECT_TRUE(handle.Writes().empty());
    }

    Controller().ReleasePointers();
    Press("ButtonChangedClick");
    EXPECT_TRUE(handle.Writes().empty());
}

}  // namespace
}  // namespace vx::test
