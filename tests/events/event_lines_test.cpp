// The debug lines of each event handler: the listener's only trace of what
// Excel raised and how far the handler got.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "event_session.h"

namespace vx::test {
namespace {

namespace ev = dispid::appevents;

const std::string kCalcFullName = "Workbook FullName C:\\blocks\\Calc.xlsx\n";
const std::string kCalcRemoved = "Removed Workbook C:\\blocks\\Calc.xlsx found in the collection\n";
const std::string kOtherFullName = "Workbook FullName C:\\data\\Other.xlsx\n";

struct LineCase {
    const char* what;
    Listing listing;
    void (*arm)(EventSession&);  // after the listing, before the event; may be null
    DISPID event;
    Obj first;
    Obj second;
    std::vector<std::string> lines;
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << c.what; }

class HandlerLines : public EventSession, public testing::WithParamInterface<LineCase> {};

TEST_P(HandlerLines, AreWrittenInOrder) {
    const LineCase& c = GetParam();
    Connect();
    List(c.listing);
    if (c.arm) c.arm(*this);
    DebugCapture debug;

    EXPECT_EQ(Raise(c.event, c.first, c.second), S_OK);

    EXPECT_EQ(NormalisedLines(debug), c.lines);
}

const LineCase kLineCases[] = {
    // WorkbookActivate and its exits.
    {"activation before any hand-over", Listing::None, nullptr, ev::WorkbookActivate, Obj::Calc, Obj::Nothing,
     {kWorkbookActivate, kNothingSaved}},
    {"activation of the listed workbook", Listing::Calc, nullptr, ev::WorkbookActivate, Obj::Calc, Obj::Nothing,
     {kWorkbookActivate, kAttached, kControllerWorkbookActivate}},
    {"activation of an unlisted workbook", Listing::Calc, nullptr, ev::WorkbookActivate, Obj::Other, Obj::Nothing,
     {kWorkbookActivate, kNotInList}},
    {"activation of a workbook listed in other letter case", Listing::CalcOtherCase, nullptr, ev::WorkbookActivate,
     Obj::Calc, Obj::Nothing, {kWorkbookActivate, kNotInList}},
    {"ActiveSheet fails", Listing::Calc,
     [](EventSession& s) { s.workbook->Fail("ActiveSheet", E_FAIL); }, ev::WorkbookActivate, Obj::Calc,
     Obj::Nothing, {kWorkbookActivate, kNotInList}},
    {"Index fails", Listing::Calc, [](EventSession& s) { s.sheet->Fail("Index", E_FAIL); },
     ev::WorkbookActivate, Obj::Calc, Obj::Nothing, {kWorkbookActivate, kIndexFailed}},
    {"a chart sheet is active", Listing::Calc, [](EventSession& s) { s.workbook->SetActiveSheet(s.chart); },
     ev::WorkbookActivate, Obj::Calc, Obj::Nothing, {kWorkbookActivate}},
    {"a worksheet as Wb", Listing::Calc, nullptr, ev::WorkbookActivate, Obj::Sheet1, Obj::Nothing,
     {kWorkbookActivate}},
    {"no Wb", Listing::Calc, nullptr, ev::WorkbookActivate, Obj::Nothing, Obj::Nothing, {kWorkbookActivate}},

    // SheetActivate.
    {"sheet activation before any hand-over", Listing::None, nullptr, ev::SheetActivate, Obj::Sheet1,
     Obj::Nothing, {kSheetActivate}},
    {"activation of a listed workbook's worksheet", Listing::Calc, nullptr, ev::SheetActivate, Obj::Sheet1,
     Obj::Nothing, {kSheetActivate, kControllerSheetActivate}},
    {"activation of a listed workbook's chart sheet", Listing::Calc, nullptr, ev::SheetActivate, Obj::Chart,
     Obj::Nothing, {kSheetActivate}},
    {"activation of an unlisted workbook's worksheet", Listing::Calc, nullptr, ev::SheetActivate,
     Obj::OtherSheet, Obj::Nothing, {kSheetActivate}},
    {"a workbook as Sh", Listing::Calc, nullptr, ev::SheetActivate, Obj::Calc, Obj::Nothing, {kSheetActivate}},

    // SheetSelectionChange: the controller writes nothing for it.
    {"selection change before any hand-over", Listing::None, nullptr, ev::SheetSelectionChange, Obj::Sheet1,
     Obj::DutyCell, {kSelectionChange}},
    {"selection change in a listed worksheet", Listing::Calc, nullptr, ev::SheetSelectionChange, Obj::Sheet1,
     Obj::DutyCell, {kSelectionChange}},
    {"selection change with a chart sheet as Sh", Listing::Calc, nullptr, ev::SheetSelectionChange, Obj::Chart,
     Obj::DutyCell, {kSelectionChange}},

    // WindowActivate.
    {"window activation before any hand-over", Listing::None, nullptr, ev::WindowActivate, Obj::Calc,
     Obj::Window, {kWindowActivate}},
    {"window activation of the listed workbook", Listing::Calc, nullptr, ev::WindowActivate, Obj::Calc,
     Obj::Window, {kWindowActivate}},

    // WorkbookBeforeClose, with RemoveWorkBkFromList's lines.
    {"closing before any hand-over", Listing::None, nullptr, ev::WorkbookBeforeClose, Obj::Calc, Obj::Nothing,
     {kBeforeClose}},
    {"closing the listed workbook", Listing::Calc, nullptr, ev::WorkbookBeforeClose, Obj::Calc, Obj::Nothing,
     {kBeforeClose, kRemove, kCalcFullName, kRemoveByName, kCalcRemoved}},
    {"closing an unlisted workbook", Listing::Calc, nullptr, ev::WorkbookBeforeClose, Obj::Other, Obj::Nothing,
     {kBeforeClose, kRemove, kOtherFullName, kRemoveByName}},
    {"closing a workbook listed in other letter case", Listing::CalcOtherCase, nullptr, ev::WorkbookBeforeClose,
     Obj::Calc, Obj::Nothing, {kBeforeClose, kRemove, kCalcFullName, kRemoveByName}},
    {"closing with a worksheet as Wb", Listing::Calc, nullptr, ev::WorkbookBeforeClose, Obj::Sheet1, Obj::Nothing,
     {kBeforeClose}},

    // The handlers that only write their line, for a listed workbook.
    {"sheet change", Listing::Calc, nullptr, ev::SheetChange, Obj::Sheet1, Obj::DutyCell, {kSheetChange}},
    {"sheet deactivation", Listing::Calc, nullptr, ev::SheetDeactivate, Obj::Sheet1, Obj::Nothing,
     {kSheetDeactivate}},
    {"workbook deactivation", Listing::Calc, nullptr, ev::WorkbookDeactivate, Obj::Calc, Obj::Nothing,
     {kWorkbookDeactivate}},
    {"new workbook", Listing::Calc, nullptr, ev::NewWorkbook, Obj::Other, Obj::Nothing, {kNewWorkbook}},
};

INSTANTIATE_TEST_SUITE_P(Events, HandlerLines, testing::ValuesIn(kLineCases));

// Excel's own workbook of the simulator is passed over before anything else
// is looked at, whatever the letter case of its name; a name that only
// begins like it is an ordinary workbook.
class OwnWorkbook : public EventSession {};

TEST_F(OwnWorkbook, IsPassedOverEvenWhenListed) {
    const struct {
        const char* name;
        bool passedOver;
    } cases[] = {
        {"ZuduZazirIdi.xls", true},
        {"zuduzaziridi.xls", true},
        {"ZUDUZAZIRIDI.XLS", true},
        {"ZuduZazirIdi.xlsx", false},
    };
    Connect();
    for (const auto& c : cases) {
        const std::string fullName = std::string("C:\\sim\\") + c.name;
        ComPtr<excel::Workbook> own = app->AddWorkbook(c.name, fullName);
        own->AddWorksheet("Sheet1");
        ASSERT_EQ(HandOver(fullName), S_OK) << c.name;
        Controller().ReleasePointers();
        DebugCapture debug;

        EXPECT_EQ(app->FireWorkbookActivate(own), S_OK) << c.name;

        if (c.passedOver) {
            EXPECT_EQ(debug.Lines(), std::vector<std::string>{kWorkbookActivate}) << c.name;
            EXPECT_FALSE(AttachedOf(Controller()).main) << c.name;
        } else {
            EXPECT_EQ(AttachedOf(Controller()).main, block.MainNode()) << c.name;
        }
    }
}

TEST_F(OwnWorkbook, IsPassedOverBeforeAnyHandOver) {
    Connect();
    ComPtr<excel::Workbook> own = app->AddWorkbook("ZuduZazirIdi.xls", "C:\\sim\\ZuduZazirIdi.xls");
    DebugCapture debug;
    EXPECT_EQ(app->FireWorkbookActivate(own), S_OK);
    EXPECT_EQ(debug.Lines(), std::vector<std::string>{kWorkbookActivate});
}

}  // namespace
}  // namespace vx::test
