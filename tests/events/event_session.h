// A session for the application events: a scene (common/scene.h) with the
// ribbon and a second workbook Other.xlsx with its own block; the
// simulator's workbook Calc.xlsx has Sheet1 with the Names FLOW1 on B2 and
// DUTY on B3, Sheet2 and a chart sheet. The tests connect the add-in after
// Excel's start-up; helpers raise Excel's events with the objects of the
// scene.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/addin_fixture.h"
#include "common/capture.h"

namespace vx::test {

inline constexpr char kOtherPath[] = "C:\\data\\Other.xlsx";

// The listener's lines.
inline constexpr char kWorkbookActivate[] = "CAppEventListener::HandleWorkbookActivate\n";
inline constexpr char kNothingSaved[] = "CAppEventListener::HandleWorkbookActivate - Exiting SavedWorkBks is zero\n";
inline constexpr char kNotInList[] =
    "CAppEventListener::HandleWorkbookActivate - Exiting WorkBKInList not in the List\n";
inline constexpr char kIndexFailed[] = "CAppEventListener::HandleWorkbookActivate - Exiting get_Index failed\n";
inline constexpr char kNoController[] = "CAppEventListener::HandleWorkbookActivate - Exiting m_pVelXl is NULL\n";
inline constexpr char kSheetActivate[] = "HandleSheetActivate::HandleSheetActivate\n";
inline constexpr char kSelectionChange[] = "CAppEventListener::HandleSheetSelectionChange\n";
inline constexpr char kWindowActivate[] = "CAppEventListener::HandleWindowActivate\n";
inline constexpr char kBeforeClose[] = "CAppEventListener::HandleBeforeWorkbookClose\n";
inline constexpr char kRemove[] = "CAppEventListener::RemoveWorkBkFromList\n";
inline constexpr char kRemoveByName[] = "CAppEventListener::RemoveWorkBkFromListGivenName\n";
inline constexpr char kSheetChange[] = "CAppEventListener::HandleSheetChange\n";
inline constexpr char kSheetDeactivate[] = "CAppEventListener::HandleSheetDeactivate\n";
inline constexpr char kWorkbookDeactivate[] = "HandleWorkbookDeActivate\n";
inline constexpr char kNewWorkbook[] = "CAppEventListener::HandleNewWorkbook\n";

// The controller's lines that show how far an event reached it. Attaching a
// block writes "help file: " with a path that depends on the installation;
// NormalisedLines shows that line as kAttached.
inline constexpr char kAttached[] = "help file: <install dir>xlcalcguide.chm";
inline constexpr char kControllerWorkbookActivate[] = "CVelXl::WorkbookActivate\n";
inline constexpr char kControllerSheetActivate[] = "CVelXl::WorkbookSheetActivate\n";

inline std::vector<std::string> NormalisedLines(const DebugCapture& debug) {
    std::vector<std::string> lines;
    for (const std::string& line : debug.Lines()) {
        // The help launcher's part of attachment is not the listener's.
        if (line == "Failed to create THtmlHelpLauncher\n") continue;
        lines.push_back(line.rfind("help file: ", 0) == 0 ? kAttached : line);
    }
    return lines;
}

// The objects an event can carry.
enum class Obj {
    Nothing,     // a null object
    Calc,        // the simulator's workbook
    Sheet1,      // its first worksheet
    Sheet2,      // its second worksheet
    Chart,       // its chart sheet
    DutyCell,    // Sheet1!B3, named DUTY
    PlainCell,   // Sheet1!C5, without a Name
    Other,       // the second workbook
    OtherSheet,  // its worksheet
    OtherCell,   // its B3
    Window,      // an Excel window
};

// Which workbooks the simulator handed a block over for before the event.
enum class Listing {
    None,
    Calc,           // the sample block under Calc's full name
    CalcOtherCase,  // the same under the full name in lower case
    Both,           // Calc's block, then the second block under Other's name
};

class EventSession : public AddInSession {
public:
    EventSession() : AddInSession({.otherWorkbook = kOtherPath, .ribbon = true}) {}

    simnode::Block otherBlock = SampleBlock();
    ComPtr<excel::Worksheet> sheet2 = workbook->AddWorksheet("Sheet2");
    ComPtr<excel::ChartSheet> chart = workbook->AddChartSheet("Chart1");
    ComPtr<excel::Range> dutyCell = sheet->RangeObject("B3");
    ComPtr<excel::Range> plainCell = sheet->RangeObject("C5");
    ComPtr<excel::Range> otherCell = otherSheet->RangeObject("B3");
    // What a WorkbookBeforeClose sends as Cancel and finds there afterwards.
    VARIANT_BOOL cancel = VARIANT_FALSE;

    // The session's Excel objects, also for the set-up functions of the tables.
    using AddInSession::app;
    using AddInSession::other;
    using AddInSession::otherSheet;
    using AddInSession::ribbon;
    using AddInSession::sheet;
    using AddInSession::window;
    using AddInSession::workbook;

    void SetUp() override {
        workbook->AddName("FLOW1", "=Sheet1!$B$2");
        workbook->AddName("DUTY", "=Sheet1!$B$3");
    }

    // The Excel objects of this scene go before the session proves that
    // every stand-in object was released.
    void TearDown() override {
        sheet2 = nullptr;
        chart = nullptr;
        dutyCell = nullptr;
        plainCell = nullptr;
        otherCell = nullptr;
        AddInSession::TearDown();
    }

    HRESULT HandOverOther() { return HandOver(otherBlock, kOtherPath); }

    // Hands blocks over as the listing says.
    void List(Listing listing) {
        switch (listing) {
        case Listing::None: break;
        case Listing::Calc: ASSERT_EQ(HandOver(), S_OK); break;
        case Listing::CalcOtherCase: ASSERT_EQ(HandOver("c:\\blocks\\calc.xlsx"), S_OK); break;
        case Listing::Both:
            ASSERT_EQ(HandOver(), S_OK);
            ASSERT_EQ(HandOverOther(), S_OK);
            break;
        }
    }

    IDispatch* ObjectFor(Obj object) const {
        switch (object) {
        case Obj::Nothing: return nullptr;
        case Obj::Calc: return workbook->Dispatch();
        case Obj::Sheet1: return sheet->Dispatch();
        case Obj::Sheet2: return sheet2->Dispatch();
        case Obj::Chart: return chart->Dispatch();
        case Obj::DutyCell: return dutyCell->Dispatch();
        case Obj::PlainCell: return plainCell->Dispatch();
        case Obj::Other: return other->Dispatch();
        case Obj::OtherSheet: return otherSheet->Dispatch();
        case Obj::OtherCell: return otherCell->Dispatch();
        case Obj::Window: return window->Dispatch();
        }
        return nullptr;
    }

    // Raises an event with its declared arguments through Excel's connection
    // point: WorkbookBeforeClose sends cancel by reference, the events with
    // two objects send second as their second argument.
    HRESULT Raise(DISPID event, Obj first, Obj second = Obj::Nothing,
                  excel::ObjectPassing passing = excel::ObjectPassing::ByValue) {
        namespace ev = dispid::appevents;
        std::vector<Variant> args{Variant::Dispatch(ObjectFor(first))};
        if (event == ev::WorkbookBeforeClose) {
            Variant cancelArg;
            V_VT(&cancelArg.Raw()) = VT_BOOL | VT_BYREF;
            V_BOOLREF(&cancelArg.Raw()) = &cancel;
            args.push_back(cancelArg);
        } else if (event == ev::WindowActivate || event == ev::SheetSelectionChange || event == ev::SheetChange) {
            args.push_back(Variant::Dispatch(ObjectFor(second)));
        }
        return app->Fire(event, args, passing);
    }

    // The ribbon's refreshes so far.
    int Refreshes() const { return ribbon->Calls("Invalidate"); }
};

}  // namespace vx::test
