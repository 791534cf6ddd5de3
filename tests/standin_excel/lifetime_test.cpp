// Reference counts and the census: a scenario ends with every stand-in object
// released, and objects that outlive their workbook raise instead of
// crashing.
#include <gtest/gtest.h>

#include "standin_fixture.h"

namespace vx::test {
namespace {

// Children hold their parents, never the other way round: the counts show
// exactly who holds whom.
TEST_F(StandInTest, ReferenceCountsFollowWhoHoldsWhom) {
    const int alive = excel::LiveObjects();
    EXPECT_EQ(sheet->RefCount(), 2u);  // the workbook and the test
    {
        auto range = sheet->RangeObject("B2");
        EXPECT_EQ(range->RefCount(), 1u);
        EXPECT_EQ(sheet->RefCount(), 3u);
        xl::Borders borders = Wrap<xl::Range>(range).GetBorders();
        EXPECT_EQ(sheet->RefCount(), 4u);
    }
    EXPECT_EQ(sheet->RefCount(), 2u);
    EXPECT_EQ(excel::LiveObjects(), alive) << excel::LiveObjectSummary();
}

// A whole round as the add-in walks it: every object it got through the
// wrappers is gone once the wrappers are.
TEST_F(StandInTest, AScenarioThroughTheWrappersLeavesNothingBehind) {
    const int alive = excel::LiveObjects();
    app->SetActiveWorkbook(workbook);
    app->SetActiveCell(sheet, "B2");
    {
        xl::Range cell = XlApp().ActiveCell();
        cell.PutName("Flow1");
        cell.GetBorders().PutColor(0xFF0000);
        cell.AddComment("text").SetText("more");
        xl::Names names = XlApp().ActiveWorkbook().GetNames();
        names.Item(1).Delete();
        EXPECT_EQ(XlApp().ActiveWorkbook().FirstWorksheet().GetRange("B2").Address(), "$B$2");
    }
    app->ClearActiveCell();
    EXPECT_EQ(excel::LiveObjects(), alive) << excel::LiveObjectSummary();
}

TEST_F(StandInTest, ObjectsOfAClosedWorkbookRaise) {
    app->SetActiveWorkbook(workbook);
    app->SetActiveCell(sheet, "B2");
    xl::Range range = XlRange("B2");
    range.PutName("Flow1");
    xl::Name name = XlNames().Item(1);

    app->CloseWorkbook(workbook);

    EXPECT_FALSE(XlApp().ActiveWorkbook());
    EXPECT_FALSE(XlApp().ActiveCell());
    EXPECT_EQ(XlApp().GetWorkbooks().Count(), 0);
    EXPECT_EQ(RaisedBy([&] { range.Address(); }), kExcelObjectDisconnected);
    EXPECT_EQ(RaisedBy([&] { name.Text(); }), kExcelObjectDisconnected);
    EXPECT_EQ(RaisedBy([&] { XlSheet().Name(); }), kExcelObjectDisconnected);
}

TEST_F(StandInTest, ARangeOutlivingTheApplicationRaisesInsteadOfCrashing) {
    xl::Range range = XlRange("B2");
    xl::Comment comment = range.AddComment("text");
    sheet = nullptr;
    workbook = nullptr;
    app = nullptr;

    EXPECT_EQ(RaisedBy([&] { range.Row(); }), kExcelObjectDisconnected);
    EXPECT_EQ(RaisedBy([&] { comment.Delete(); }), kExcelObjectDisconnected);
    EXPECT_GT(excel::LiveObjects(), 0);  // the range holds its worksheet
}

}  // namespace
}  // namespace vx::test
