// The listener's Invoke as Excel calls it: argument counts and kinds, events
// it does not handle, failing Excel calls inside a handler, and a listener
// that has no controller.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "event_session.h"

namespace vx::test {
namespace {

namespace ev = dispid::appevents;

class Invoke : public EventSession {
protected:
    void SetUp() override {
        EventSession::SetUp();
        Connect();
        List(Listing::Calc);
        Controller().ReleasePointers();
    }
};

TEST_F(Invoke, WorkbookBeforeCloseWithThreeArgumentsIsRefusedUnhandled) {
    for (excel::ObjectPassing passing : {excel::ObjectPassing::ByValue, excel::ObjectPassing::ByReference}) {
        DebugCapture debug;
        const HRESULT hr = app->Fire(ev::WorkbookBeforeClose,
                                     {Variant::Dispatch(workbook->Dispatch()), Variant::Bool(false), Variant::I4(0)},
                                     passing);
        EXPECT_EQ(hr, E_INVALIDARG);
        EXPECT_TRUE(debug.Lines().empty());
        EXPECT_EQ(Listener().SavedWorkBks(), 1u);
    }
}

// A call without a parameter block is refused before any handler runs.
TEST_F(Invoke, ANullParameterBlockIsRefused) {
    DebugCapture debug;
    EXPECT_EQ(Listener().Invoke(ev::WorkbookActivate, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr,
                                nullptr),
              E_POINTER);
    EXPECT_EQ(Listener().Invoke(0x615, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr), S_OK);
    EXPECT_TRUE(debug.Lines().empty());
}

// Fewer arguments than declared: the missing ones are no objects.
TEST_F(Invoke, MissingArgumentsAreNoObjects) {
    const struct {
        const char* what;
        DISPID event;
        std::vector<Variant> args;
        std::vector<std::string> lines;
        size_t listed;
    } cases[] = {
        {"closing without Cancel", ev::WorkbookBeforeClose, {Variant::Dispatch(workbook->Dispatch())},
         {kBeforeClose, kRemove, "Workbook FullName C:\\blocks\\Calc.xlsx\n", kRemoveByName,
          "Removed Workbook C:\\blocks\\Calc.xlsx found in the collection\n"},
         0},
        {"closing without arguments", ev::WorkbookBeforeClose, {}, {kBeforeClose}, 1},
        {"activation without arguments", ev::WorkbookActivate, {}, {kWorkbookActivate}, 1},
        {"selection change without Target", ev::SheetSelectionChange, {Variant::Dispatch(sheet->Dispatch())},
         {kSelectionChange}, 1},
        {"window activation without arguments", ev::WindowActivate, {}, {kWindowActivate}, 1},
    };
    for (const auto& c : cases) {
        List(Listing::Calc);
        Controller().ReleasePointers();
        DebugCapture debug;
        EXPECT_EQ(app->Fire(c.event, c.args), S_OK) << c.what;
        EXPECT_EQ(NormalisedLines(debug), c.lines) << c.what;
        EXPECT_EQ(Listener().SavedWorkBks(), c.listed) << c.what;
        EXPECT_FALSE(AttachedOf(Controller()).main) << c.what;
    }
}

// Arguments that are values, not objects, stop the handler after its line.
TEST_F(Invoke, ValuesWhereObjectsAreExpectedStopQuietly) {
    const std::vector<Variant> values = {Variant::AnsiString(kWorkbookPath), Variant::I4(1), Variant(),
                                         Variant::Bool(true)};
    const struct {
        DISPID event;
        size_t arguments;
        const char* line;
    } events[] = {
        {ev::WorkbookActivate, 1, kWorkbookActivate}, {ev::SheetActivate, 1, kSheetActivate},
        {ev::SheetSelectionChange, 2, kSelectionChange}, {ev::WindowActivate, 2, kWindowActivate},
        {ev::WorkbookBeforeClose, 2, kBeforeClose},
    };
    LoadRibbon();
    const int refreshes = Refreshes();
    for (const auto& e : events) {
        for (size_t i = 0; i < values.size(); ++i) {
            DebugCapture debug;
            const std::vector<Variant> args(e.arguments, values[i]);
            EXPECT_EQ(app->Fire(e.event, args), S_OK) << e.line << " value " << i;
            EXPECT_EQ(debug.Lines(), std::vector<std::string>{e.line}) << e.line << " value " << i;
        }
    }
    EXPECT_EQ(Listener().SavedWorkBks(), 1u);
    EXPECT_FALSE(AttachedOf(Controller()).main);
    EXPECT_EQ(Refreshes(), refreshes);
}

TEST_F(Invoke, EventsItDoesNotHandleAreAnsweredWithoutAction) {
    // Other members of Excel's application events, and ids outside them.
    for (DISPID id : {0x615, 0x617, 0x61B, 0x61E, 0x61F, 0x623, 0, DISPID_UNKNOWN}) {
        DebugCapture debug;
        EXPECT_EQ(app->Fire(id, {Variant::Dispatch(workbook->Dispatch()), Variant::Dispatch(window->Dispatch()),
                                 Variant::I4(0)}),
                  S_OK)
            << id;
        EXPECT_TRUE(debug.Lines().empty()) << id;
    }
    EXPECT_EQ(Listener().SavedWorkBks(), 1u);
    EXPECT_FALSE(AttachedOf(Controller()).main);
}

// A failing call of Excel's ends the handler where it failed: what it did
// before stays done, and Excel is answered S_OK.
struct FaultCase {
    const char* what;
    void (*arm)(EventSession&);
    DISPID event;
    Obj first;
    Obj second;
    std::vector<std::string> lines;
    bool attached;  // the block was attached before the failure
    int refreshes;
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.what; }

class HandlerFaults : public Invoke, public testing::WithParamInterface<FaultCase> {};

TEST_P(HandlerFaults, EndTheHandlerAndAnswerSOk) {
    const FaultCase& c = GetParam();
    LoadRibbon();
    c.arm(*this);
    const int refreshesBefore = Refreshes();
    DebugCapture debug;

    EXPECT_EQ(Raise(c.event, c.first, c.second), S_OK);

    EXPECT_EQ(NormalisedLines(debug), c.lines);
    EXPECT_EQ(AttachedOf(Controller()).main, c.attached ? block.MainNode() : nullptr);
    EXPECT_EQ(Listener().SavedWorkBks(), 1u);
    EXPECT_EQ(Refreshes() - refreshesBefore, c.refreshes);
}

constexpr HRESULT kExcelError = E_ACCESSDENIED;

kit::FailOptions Returned() {
    kit::FailOptions options;
    options.returned = true;
    return options;
}

const FaultCase kFaultCases[] = {
    {"Name of the activated workbook", [](EventSession& s) { s.workbook->Fail("Name", kExcelError); },
     ev::WorkbookActivate, Obj::Calc, Obj::Nothing, {kWorkbookActivate}, false, 0},
    {"FullName in the list test of an activation",
     [](EventSession& s) { s.workbook->Fail("FullName", kExcelError); }, ev::WorkbookActivate, Obj::Calc,
     Obj::Nothing, {kWorkbookActivate}, false, 0},
    {"FullName returned by Invoke itself",
     [](EventSession& s) { s.workbook->Fail("FullName", kExcelError, Returned()); }, ev::WorkbookActivate,
     Obj::Calc, Obj::Nothing, {kWorkbookActivate}, false, 0},
    {"FullName of the closing workbook", [](EventSession& s) { s.workbook->Fail("FullName", kExcelError); },
     ev::WorkbookBeforeClose, Obj::Calc, Obj::Nothing, {kBeforeClose, kRemove}, false, 0},
    {"FullName of the window's workbook", [](EventSession& s) { s.workbook->Fail("FullName", kExcelError); },
     ev::WindowActivate, Obj::Calc, Obj::Window, {kWindowActivate}, false, 0},
    {"Parent of the activated sheet", [](EventSession& s) { s.sheet->Fail("Parent", kExcelError); },
     ev::SheetActivate, Obj::Sheet1, Obj::Nothing, {kSheetActivate}, false, 0},
    {"Parent of the selection's sheet", [](EventSession& s) { s.sheet->Fail("Parent", kExcelError); },
     ev::SheetSelectionChange, Obj::Sheet1, Obj::DutyCell, {kSelectionChange}, false, 0},
    // Errors that reach the listener from the controller.
    {"the ribbon's Invalidate", [](EventSession& s) { s.ribbon->Fail("Invalidate", kExcelError); },
     ev::WindowActivate, Obj::Calc, Obj::Window, {kWindowActivate}, false, 1},
    {"ActiveCell while the block is attached again",
     [](EventSession& s) { s.app->Fail("ActiveCell", kExcelError); }, ev::WorkbookActivate, Obj::Calc,
     Obj::Nothing, {kWorkbookActivate, kAttached, kControllerWorkbookActivate}, true, 0},
    {"Index of the activated worksheet in the controller",
     [](EventSession& s) {
         kit::FailOptions secondCall;
         secondCall.after = 1;
         s.sheet->Fail("Index", kExcelError, secondCall);
     },
     ev::WorkbookActivate, Obj::Calc, Obj::Nothing, {kWorkbookActivate, kAttached, kControllerWorkbookActivate},
     true, 0},
};

INSTANTIATE_TEST_SUITE_P(ExcelCalls, HandlerFaults, testing::ValuesIn(kFaultCases));

// A listener without a controller, advised on Excel by itself, keeps its
// list but has no one to tell.
TEST(ListenerWithoutController, HandlesEveryEventWithoutIt) {
    simnode::LeakCheck nodesReleased;
    simnode::Block block = SampleBlock();
    {
        ComPtr<excel::Application> app = excel::Application::Create();
        ComPtr<excel::Workbook> workbook = app->AddWorkbook("Calc.xlsx", kWorkbookPath);
        ComPtr<excel::Worksheet> sheet = workbook->AddWorksheet("Sheet1");
        ComPtr<excel::Range> cell = sheet->RangeObject("B2");
        ComPtr<excel::Window> window = excel::Window::Create();
        ComPtr<CAppEventListener> listener(new CAppEventListener(std::weak_ptr<CVelXl>()));
        listener->AttachToSource(app->Dispatch());
        ASSERT_EQ(app->Events().Connections(), 1u);
        listener->m_mapMainNodes[kWorkbookPath] = ComPtr<ISimNode>(block.MainNode());
        listener->m_mapTopNodes[kWorkbookPath] = ComPtr<ISimNode>(block.TopNode());

        DebugCapture debug;
        EXPECT_EQ(app->FireWorkbookActivate(workbook), S_OK);
        EXPECT_EQ(app->FireSheetActivate(sheet), S_OK);
        EXPECT_EQ(app->FireSheetSelectionChange(sheet, cell), S_OK);
        EXPECT_EQ(app->FireWindowActivate(workbook, window), S_OK);
        EXPECT_EQ(app->FireWorkbookBeforeClose(workbook, nullptr), S_OK);

        EXPECT_EQ(debug.Lines(), (std::vector<std::string>{
                                     kWorkbookActivate, kNoController, kSheetActivate, kSelectionChange,
                                     kWindowActivate, kBeforeClose, kRemove,
                                     "Workbook FullName C:\\blocks\\Calc.xlsx\n", kRemoveByName,
                                     "Removed Workbook C:\\blocks\\Calc.xlsx found in the collection\n"}));
        EXPECT_EQ(listener->SavedWorkBks(), 0u);
        EXPECT_TRUE(listener->m_mapTopNodes.empty());
        listener->DetachFromSource();
        EXPECT_EQ(listener->m_nRefCount, 1);
    }
    EXPECT_EQ(excel::LiveObjects(), 0) << "still alive: " << excel::LiveObjectSummary();
}

}  // namespace
}  // namespace vx::test
