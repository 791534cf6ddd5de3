// The object model as the add-in meets it: which interfaces each object
// answers, the dispatch plumbing, the state of cells shared between Range
// objects, and comments.
#include <gtest/gtest.h>

#include "standin_fixture.h"

namespace vx::test {
namespace {

TEST_F(StandInTest, AChartSheetIsNoWorksheetAndIsLeftOutOfWorksheets) {
    auto chart = workbook->AddChartSheet("Chart1");
    workbook->SetActiveSheet(chart);
    auto data = workbook->AddWorksheet("Data");
    xl::Workbook xlBook = Wrap<xl::Workbook>(workbook);

    ComPtr<IDispatch> active = xlBook.ActiveSheet();
    EXPECT_EQ(active.Get(), chart->Dispatch());
    EXPECT_FALSE(xl::Worksheet::Query(active.Get()));
    EXPECT_TRUE(QueryAs<IDispatch>(active.Get(), IID_ExcelChart));

    EXPECT_EQ(xlBook.GetWorksheets().Count(), 2);
    EXPECT_EQ(xlBook.FirstWorksheet().Get(), sheet->Dispatch());
    EXPECT_EQ(Wrap<xl::Worksheet>(data).Index(), 3);  // Index counts every sheet
}

TEST_F(StandInTest, EachObjectAnswersItsOwnInterfaceOnly) {
    auto range = sheet->RangeObject("B2");
    const struct {
        IUnknown* object;
        const IID& iid;
        bool answers;
    } cases[] = {
        {range->Dispatch(), IID_ExcelRange, true},
        {range->Dispatch(), IID_IDispatch, true},
        {range->Dispatch(), IID_ExcelWorksheet, false},
        {sheet->Dispatch(), IID_ExcelWorksheet, true},
        {workbook->Dispatch(), IID_ExcelWorkbook, true},
        {workbook->Dispatch(), IID_ExcelApplication, false},
        {app->Dispatch(), IID_IConnectionPointContainer, true},
    };
    for (const auto& c : cases) {
        void* found = reinterpret_cast<void*>(0xdeadbeef);
        HRESULT hr = c.object->QueryInterface(c.iid, &found);
        EXPECT_EQ(SUCCEEDED(hr), c.answers);
        if (SUCCEEDED(hr)) static_cast<IUnknown*>(found)->Release();
        else EXPECT_EQ(found, nullptr);
    }
}

TEST_F(StandInTest, NamesAreLookedUpWithoutRegardToCaseAndUnknownOnesFail) {
    const struct {
        const wchar_t* name;
        HRESULT hr;
        DISPID id;
    } cases[] = {
        {L"address", S_OK, dispid::range::Address},
        {L"ADDCOMMENT", S_OK, dispid::range::AddComment},
        {L"Value", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN},
    };
    auto range = sheet->RangeObject("B2");
    for (const auto& c : cases) {
        LPOLESTR name = const_cast<LPOLESTR>(c.name);
        DISPID id = 0;
        EXPECT_EQ(range->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), c.hr) << ToAnsi(std::wstring_view(c.name));
        EXPECT_EQ(id, c.id) << ToAnsi(std::wstring_view(c.name));
    }
}

TEST_F(StandInTest, InvokeRefusesUnknownMembersAndWrongShapes) {
    auto range = sheet->RangeObject("B2");
    auto font = Wrap<xl::Range>(range).GetFont();
    EXPECT_EQ(InvokeRaw(font.Get(), dispid::borders::LineStyle, DISPATCH_PROPERTYPUT, {Variant::I4(1)}).hr,
              DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(InvokeRaw(range->Dispatch(), 0x12345, DISPATCH_PROPERTYGET).hr, DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(InvokeRaw(range->Dispatch(), dispid::range::Row, DISPATCH_PROPERTYPUT, {Variant::I4(1)}).hr,
              DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(InvokeRaw(range->Dispatch(), dispid::range::Row, DISPATCH_PROPERTYGET, {Variant::I4(1)}).hr,
              DISP_E_BADPARAMCOUNT);
    // An object where a name is wanted is a type mismatch, never a call of its default member.
    EXPECT_EQ(InvokeRaw(range->Dispatch(), dispid::range::Name, DISPATCH_PROPERTYPUT,
                        {Variant::Dispatch(range->Dispatch())}).hr,
              DISP_E_TYPEMISMATCH);
}

TEST_F(StandInTest, ArgumentsAreReadThroughReferencesAndMissingOnesAreOptional) {
    Variant text = Variant::String(L"B2");
    Variant byRef;
    V_VT(&byRef.Raw()) = VT_VARIANT | VT_BYREF;
    V_VARIANTREF(&byRef.Raw()) = &text.Raw();

    RawResult result = InvokeRaw(sheet->Dispatch(), dispid::worksheet::Range, DISPATCH_PROPERTYGET,
                                 {byRef, Variant::Missing()});

    ASSERT_EQ(result.hr, S_OK);
    EXPECT_EQ(xl::Range::Query(result.value.ObjectOrNull()).Address(), "$B$2");
}

// A missing optional argument is VT_ERROR with DISP_E_PARAMNOTFOUND, or left
// off the end. Excel takes Empty for a value, and none of these members has a
// use for it: they raise.
TEST_F(StandInTest, OptionalArgumentsMustBeMissingNotEmpty) {
    workbook->AddName("Flow1", "=Sheet1!$B$2");
    sheet->SetComment("C3", "note");
    auto range = sheet->RangeObject("B2");
    auto commented = Wrap<xl::Range>(sheet->RangeObject("C3")).GetComment();
    xl::Names names = XlNames();
    xl::Workbooks workbooks = XlApp().GetWorkbooks();
    const Variant b2 = Variant::String(L"B2"), flow = Variant::String(L"Flow1"), text = Variant::String(L"x");
    const Variant missing = Variant::Missing(), empty;
    const struct {
        const char* what;
        IDispatch* object;
        DISPID id;
        std::vector<Variant> args;
        bool raises;
    } cases[] = {
        {"Range(Cell1)", sheet->Dispatch(), dispid::worksheet::Range, {b2}, false},
        {"Range(Cell1, missing)", sheet->Dispatch(), dispid::worksheet::Range, {b2, missing}, false},
        {"Range(Cell1, Empty)", sheet->Dispatch(), dispid::worksheet::Range, {b2, empty}, true},
        {"Names.Item(text, missing, missing)", names.Get(), dispid::names::Item, {flow, missing, missing}, false},
        {"Names.Item(missing, IndexLocal)", names.Get(), dispid::names::Item, {missing, flow}, false},
        {"Names.Item(Empty, missing, missing)", names.Get(), dispid::names::Item, {empty, missing, missing}, true},
        {"Names.Item(text, Empty, Empty)", names.Get(), dispid::names::Item, {flow, empty, empty}, true},
        {"Names.Item(text, IndexLocal)", names.Get(), dispid::names::Item, {flow, flow}, true},  // one of the three
        {"Names.Item()", names.Get(), dispid::names::Item, {}, true},
        {"Workbooks.Item(Empty)", workbooks.Get(), dispid::workbooks::Item, {empty}, true},
        {"Address()", range->Dispatch(), dispid::range::Address, {}, false},
        {"Address(Empty)", range->Dispatch(), dispid::range::Address, {empty}, true},
        {"AddComment(Empty)", range->Dispatch(), dispid::range::AddComment, {empty}, true},
        {"Comment.Text(text, missing, missing)", commented.Get(), dispid::comment::Text, {text, missing, missing},
         false},
        {"Comment.Text(text, Empty, Empty)", commented.Get(), dispid::comment::Text, {text, empty, empty}, true},
    };
    for (const auto& c : cases) {
        const RawResult result = InvokeRaw(c.object, c.id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, c.args);
        EXPECT_EQ(result.hr, c.raises ? DISP_E_EXCEPTION : S_OK) << c.what;
        if (c.raises) {
            EXPECT_EQ(result.scode, kExcelObjectError) << c.what;
        }
    }
    EXPECT_FALSE(sheet->Cell("B2").comment) << "a refused AddComment adds nothing";
    EXPECT_EQ(sheet->Cell("C3").comment->text, "x") << "only the proper call changed the comment";
}

// Several Range objects for one cell share its state; a part never written
// keeps its start value and a write count of 0.
TEST_F(StandInTest, CellMarksLiveInTheWorksheet) {
    XlRange("B2").GetBorders().PutColor(0x008000);
    XlRange("B2").GetBorders().PutLineStyle(xlDouble);

    excel::CellState cell = sheet->Cell("B2");
    EXPECT_EQ(cell.borderColor, 0x008000u);
    EXPECT_EQ(cell.borderLineStyle, xlDouble);
    EXPECT_EQ(cell.borderColorWrites, 1);
    EXPECT_EQ(cell.fontColorWrites, 0);
    EXPECT_EQ(cell.fontColor, 0u);
    EXPECT_FALSE(cell.comment);
    EXPECT_EQ(sheet->Cell("C3").borderLineStyle, xlLineStyleNone);
    EXPECT_EQ(RaisedBy([&] { XlRange("B2").GetFont().PutColor(0x1000000); }), kExcelObjectError);
    EXPECT_EQ(RaisedBy([&] { XlRange("B2").GetBorders().PutLineStyle(7); }), kExcelObjectError);
}

TEST_F(StandInTest, ACommentKeepsItsIdentityUntilDeleted) {
    xl::Range range = XlRange("B2");
    EXPECT_FALSE(range.GetComment());
    xl::Comment added = range.AddComment("first");
    const unsigned id = sheet->Cell("B2").comment->id;

    range.GetComment().SetText("second");
    EXPECT_EQ(sheet->Cell("B2").comment->text, "second");
    EXPECT_EQ(sheet->Cell("B2").comment->id, id);
    EXPECT_EQ(RaisedBy([&] { range.AddComment("again"); }), kExcelObjectError);

    added.Delete();
    EXPECT_FALSE(sheet->Cell("B2").comment);
    EXPECT_FALSE(range.GetComment());
    EXPECT_EQ(RaisedBy([&] { added.SetText("late"); }), kExcelObjectDisconnected);
}

TEST_F(StandInTest, ApplicationReportsItsActiveObjectsOrNothing) {
    xl::Application xlApp = XlApp();
    EXPECT_FALSE(xlApp.ActiveWorkbook());
    EXPECT_FALSE(xlApp.ActiveCell());
    EXPECT_FALSE(xlApp.Selection());

    app->SetActiveWorkbook(workbook);
    app->SetActiveCell(sheet, "C7");
    app->SetHwnd(static_cast<std::int32_t>(0x80001234u));

    EXPECT_EQ(xlApp.ActiveWorkbook().Get(), workbook->Dispatch());
    EXPECT_EQ(xlApp.ActiveSheet().Get(), sheet->Dispatch());
    EXPECT_EQ(xlApp.ActiveCell().Row(), 7);
    EXPECT_EQ(xlApp.ActiveCell().Column(), 3);
    EXPECT_EQ(xlApp.Hwnd(), static_cast<std::int32_t>(0x80001234u));
    EXPECT_EQ(xlApp.GetWorkbooks().Item(1).FullName(), "C:\\blocks\\Calc.xlsx");
}

// The active sheet and cell are those of the active workbook: each worksheet
// keeps its own active cell (A1 until one is chosen), and a chart sheet has
// none.
TEST_F(StandInTest, TheActiveSheetAndCellFollowTheActiveWorkbook) {
    auto second = workbook->AddWorksheet("Sheet2");
    auto chart = workbook->AddChartSheet("Chart1");
    auto other = app->AddWorkbook("Other.xlsx", "C:\\data\\Other.xlsx");
    auto otherSheet = other->AddWorksheet("Data");
    xl::Application xlApp = XlApp();
    auto activeCell = [&] {
        xl::Range cell = xlApp.ActiveCell();
        if (!cell) return std::string("none");
        ComPtr<IDispatch> sheetOfCell =
            ObjectResult(GetProperty(cell.Get(), dispid::range::Parent, IID_ExcelRange), IID_ExcelRange);
        return xl::Worksheet::Query(sheetOfCell.Get()).Name() + "!" + cell.Address();
    };

    app->SetActiveWorkbook(workbook);
    EXPECT_EQ(xlApp.ActiveSheet().Get(), sheet->Dispatch());
    EXPECT_EQ(activeCell(), "Sheet1!$A$1");

    app->SetActiveCell(sheet, "C7");
    app->SetActiveCell(otherSheet, "B3");  // makes Other.xlsx and its Data sheet active
    EXPECT_EQ(xlApp.ActiveWorkbook().Get(), other->Dispatch());
    EXPECT_EQ(xlApp.ActiveSheet().Get(), otherSheet->Dispatch());
    EXPECT_EQ(activeCell(), "Data!$B$3");

    app->SetActiveWorkbook(workbook);  // Sheet1 keeps its own active cell
    EXPECT_EQ(activeCell(), "Sheet1!$C$7");
    workbook->SetActiveSheet(second);
    EXPECT_EQ(xlApp.ActiveSheet().Get(), second->Dispatch());
    EXPECT_EQ(activeCell(), "Sheet2!$A$1");
    workbook->SetActiveSheet(chart);
    EXPECT_EQ(xlApp.ActiveSheet().Get(), chart->Dispatch());
    EXPECT_EQ(activeCell(), "none");

    app->ClearActiveCell();  // no workbook is active
    EXPECT_FALSE(xlApp.ActiveWorkbook());
    EXPECT_FALSE(xlApp.ActiveSheet());
    EXPECT_EQ(activeCell(), "none");
}

TEST_F(StandInTest, COMAddInsFindsEntriesAndKeepsThePublishedObject) {
    app->AddCOMAddIn("Other.AddIn", "Other");
    auto entry = app->AddCOMAddIn("VuriRirivIriZaZUD64.MMConnectExcel.38", "Velmora");
    auto published = excel::Window::Create();  // any object will do
    xl::COMAddIns addIns = XlApp().GetCOMAddIns();

    ASSERT_EQ(addIns.Count(), 2);
    xl::COMAddIn item = addIns.Item(2);
    EXPECT_EQ(item.ProgId(), "VuriRirivIriZaZUD64.MMConnectExcel.38");
    item.PutObject(published->Dispatch());
    EXPECT_EQ(entry->ObjectRef().Get(), published->Dispatch());
    EXPECT_EQ(item.GetObject().Get(), published->Dispatch());
    EXPECT_EQ(RaisedBy([&] { addIns.Item(3); }), DISP_E_BADINDEX);
    const Variant byProgId = CallMethod(addIns.Get(), dispid::comaddins::Item, IID_OfficeCOMAddIns,
                                        {Variant::String(L"other.addin")});
    EXPECT_EQ(xl::COMAddIn::Query(byProgId.ObjectOrNull()).ProgId(), "Other.AddIn");
}

}  // namespace
}  // namespace vx::test
