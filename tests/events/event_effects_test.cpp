// What the events make of the simulator's workbooks: attaching a block
// again, showing or hiding the ribbon group, the combo box text, refreshing
// the ribbon and leaving the list. Every case runs with the objects passed
// as Excel passes them and once more by reference.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "event_session.h"

namespace vx::excel {
// Names the way of passing in the test's name.
void PrintTo(ObjectPassing passing, std::ostream* out) {
    *out << (passing == ObjectPassing::ByReference ? "by reference" : "by value");
}
}  // namespace vx::excel

namespace vx::test {
namespace {

namespace ev = dispid::appevents;

struct EffectCase {
    const char* what;
    void (*arm)(EventSession&);  // before the event; may be null
    DISPID event;
    Obj first;
    Obj second;
    bool attached;        // the block is attached again
    int enabled;          // m_nEnabled afterwards
    const char* combo;    // m_strComboText afterwards
    int refreshes;        // Invalidate calls of the ribbon during the event
    size_t listed;        // SavedWorkBks afterwards
};

void PrintTo(const EffectCase& c, std::ostream* out) { *out << c.what; }

class EventEffects : public EventSession,
                     public testing::WithParamInterface<std::tuple<EffectCase, excel::ObjectPassing>> {};

// The block of Calc.xlsx was handed over (its first worksheet active, the
// active cell B2 is FLOW1: the group is shown with FLOW1) and then released,
// so that only the event can attach it again.
TEST_P(EventEffects, ReachTheController) {
    const auto& [c, passing] = GetParam();
    Connect();
    ASSERT_EQ(HandOver(), S_OK);
    ASSERT_EQ(Enabled(Controller()), 1);
    ASSERT_EQ(Controller().GetText(), "FLOW1");
    Controller().ReleasePointers();
    LoadRibbon();
    if (c.arm) c.arm(*this);
    const int refreshesBefore = Refreshes();
    cancel = VARIANT_TRUE;

    EXPECT_EQ(Raise(c.event, c.first, c.second, passing), S_OK);

    EXPECT_EQ(AttachedOf(Controller()).main, c.attached ? block.MainNode() : nullptr);
    EXPECT_EQ(AttachedOf(Controller()).top, c.attached ? block.TopNode() : nullptr);
    EXPECT_EQ(Enabled(Controller()), c.enabled);
    EXPECT_EQ(Controller().GetText(), c.combo);
    EXPECT_EQ(Refreshes() - refreshesBefore, c.refreshes);
    EXPECT_EQ(Listener().SavedWorkBks(), c.listed);
    // The add-in never stops a workbook from closing.
    EXPECT_EQ(cancel, VARIANT_TRUE);
}

const EffectCase kEffectCases[] = {
    // WorkbookActivate attaches the listed workbook's block again.
    {"activation of the listed workbook", nullptr, ev::WorkbookActivate, Obj::Calc, Obj::Nothing, true, 1, "FLOW1",
     1, 1},
    {"activation of the listed workbook on B3", [](EventSession& s) { s.app->SetActiveCell(s.sheet, "B3"); },
     ev::WorkbookActivate, Obj::Calc, Obj::Nothing, true, 1, "DUTY", 1, 1},
    {"activation of the listed workbook on its second worksheet",
     [](EventSession& s) { s.workbook->SetActiveSheet(s.sheet2); }, ev::WorkbookActivate, Obj::Calc, Obj::Nothing,
     true, 0, "FLOW1", 1, 1},
    {"activation of the listed workbook on its chart sheet",
     [](EventSession& s) { s.workbook->SetActiveSheet(s.chart); }, ev::WorkbookActivate, Obj::Calc, Obj::Nothing,
     false, 1, "FLOW1", 0, 1},
    {"activation of an unlisted workbook", nullptr, ev::WorkbookActivate, Obj::Other, Obj::Nothing, false, 1,
     "FLOW1", 0, 1},

    // SheetActivate tells the controller about worksheets of listed workbooks.
    {"activation of the second worksheet", nullptr, ev::SheetActivate, Obj::Sheet2, Obj::Nothing, false, 0, "FLOW1",
     1, 1},
    {"activation of the first worksheet on B3", [](EventSession& s) { s.app->SetActiveCell(s.sheet, "B3"); },
     ev::SheetActivate, Obj::Sheet1, Obj::Nothing, false, 1, "DUTY", 1, 1},
    {"activation of the first worksheet without an active cell",
     [](EventSession& s) { s.app->ClearActiveCell(); }, ev::SheetActivate, Obj::Sheet1, Obj::Nothing, false, 1, "",
     1, 1},
    {"activation of the chart sheet", nullptr, ev::SheetActivate, Obj::Chart, Obj::Nothing, false, 1, "FLOW1", 0,
     1},
    {"activation of an unlisted workbook's worksheet", nullptr, ev::SheetActivate, Obj::OtherSheet, Obj::Nothing, false, 1, "FLOW1", 0, 1},

    // SheetSelectionChange shows the variable name of the new selection.
    {"selection of a named cell", nullptr, ev::SheetSelectionChange, Obj::Sheet1, Obj::DutyCell, false, 1, "DUTY",
     1, 1},
    {"selection of a cell without a Name", nullptr, ev::SheetSelectionChange, Obj::Sheet1, Obj::PlainCell, false, 1,
     "", 1, 1},
    {"selection that is not a range", nullptr, ev::SheetSelectionChange, Obj::Sheet1, Obj::Sheet2, false, 1,
     "FLOW1", 0, 1},
    {"selection without a Target", nullptr, ev::SheetSelectionChange, Obj::Sheet1, Obj::Nothing, false, 1, "FLOW1",
     0, 1},
    {"selection in an unlisted workbook", nullptr, ev::SheetSelectionChange, Obj::OtherSheet, Obj::OtherCell, false,
     1, "FLOW1", 0, 1},
    {"selection with a workbook as Sh", nullptr, ev::SheetSelectionChange, Obj::Calc, Obj::DutyCell, false, 1,
     "FLOW1", 0, 1},

    // WindowActivate refreshes the ribbon for listed workbooks only.
    {"window of the listed workbook", nullptr, ev::WindowActivate, Obj::Calc, Obj::Window, false, 1, "FLOW1", 1, 1},
    {"window of an unlisted workbook", nullptr, ev::WindowActivate, Obj::Other, Obj::Window, false, 1, "FLOW1", 0,
     1},
    {"window with a worksheet as Wb", nullptr, ev::WindowActivate, Obj::Sheet1, Obj::Window, false, 1, "FLOW1", 0,
     1},

    // WorkbookBeforeClose takes the listed workbook off the list.
    {"closing the listed workbook", nullptr, ev::WorkbookBeforeClose, Obj::Calc, Obj::Nothing, false, 1, "FLOW1", 0,
     0},
    {"closing an unlisted workbook", nullptr, ev::WorkbookBeforeClose, Obj::Other, Obj::Nothing, false, 1, "FLOW1",
     0, 1},
    {"closing with a worksheet as Wb", nullptr, ev::WorkbookBeforeClose, Obj::Sheet1, Obj::Nothing, false, 1,
     "FLOW1", 0, 1},

    // The events that only write their line change nothing.
    {"sheet change", nullptr, ev::SheetChange, Obj::Sheet1, Obj::DutyCell, false, 1, "FLOW1", 0, 1},
    {"sheet deactivation", nullptr, ev::SheetDeactivate, Obj::Sheet1, Obj::Nothing, false, 1, "FLOW1", 0, 1},
    {"workbook deactivation", nullptr, ev::WorkbookDeactivate, Obj::Calc, Obj::Nothing, false, 1, "FLOW1", 0, 1},
    {"new workbook", nullptr, ev::NewWorkbook, Obj::Calc, Obj::Nothing, false, 1, "FLOW1", 0, 1},
};

INSTANTIATE_TEST_SUITE_P(Events, EventEffects,
                         testing::Combine(testing::ValuesIn(kEffectCases),
                                          testing::Values(excel::ObjectPassing::ByValue,
                                                          excel::ObjectPassing::ByReference)));

class Reattachment : public EventSession {};

// Each listed workbook's activation attaches its own block.
TEST_F(Reattachment, EachActivationAttachesThatWorkbooksBlock) {
    Connect();
    List(Listing::Both);
    ASSERT_EQ(AttachedOf(Controller()).main, otherBlock.MainNode());

    ASSERT_EQ(app->FireWorkbookActivate(workbook), S_OK);
    EXPECT_EQ(AttachedOf(Controller()).main, block.MainNode());
    EXPECT_EQ(AttachedOf(Controller()).top, block.TopNode());

    ASSERT_EQ(app->FireWorkbookActivate(other), S_OK);
    EXPECT_EQ(AttachedOf(Controller()).main, otherBlock.MainNode());
    EXPECT_EQ(AttachedOf(Controller()).top, otherBlock.TopNode());
}

// A block handed over without a top node is attached again without one.
TEST_F(Reattachment, AWorkbookWithoutATopNodeIsAttachedWithoutOne) {
    Connect();
    Bstr name = Bstr::FromAnsi(kWorkbookPath);
    BSTR raw = name.Get();
    ASSERT_EQ(addIn->CESetExcelBlockNodes(nullptr, block.MainNode(), &raw), S_OK);
    Controller().ReleasePointers();

    ASSERT_EQ(app->FireWorkbookActivate(workbook), S_OK);
    EXPECT_EQ(AttachedOf(Controller()).main, block.MainNode());
    EXPECT_FALSE(AttachedOf(Controller()).top);
}

}  // namespace
}  // namespace vx::test
