// What real workbooks hold and how Excel treats it: Names of ranges,
// constants, formulas and other sheets; sheet-level, hidden and built-in
// Names; Worksheet.Range reading a Name; the Names collection's order and
// letter case; multi-cell ranges; the edges two cells share; the names Excel
// refuses.
#include <gtest/gtest.h>

#include "standin_fixture.h"

namespace vx::excel {
// For the failure messages.
inline void PrintTo(const EdgeState& edge, std::ostream* out) {
    *out << "{line style " << edge.lineStyle << ", colour 0x" << std::hex << edge.color << std::dec << "}";
}
}  // namespace vx::excel

namespace vx::test {
namespace {

using NameEntry = excel::Workbook::NameEntry;

bool VisibleOf(const xl::Name& name) {
    const RawResult result = InvokeRaw(name.Get(), dispid::name::Visible, DISPATCH_PROPERTYGET);
    EXPECT_EQ(result.hr, S_OK);
    return V_VT(&result.value.Raw()) == VT_BOOL && V_BOOL(&result.value.Raw()) != VARIANT_FALSE;
}

long CountOf(const xl::Range& range) {
    const RawResult result = InvokeRaw(range.Get(), dispid::range::Count, DISPATCH_PROPERTYGET);
    EXPECT_EQ(result.hr, S_OK);
    return V_VT(&result.value.Raw()) == VT_I4 ? V_I4(&result.value.Raw()) : -1;
}

std::vector<std::string> NameTexts(const xl::Names& names) {
    std::vector<std::string> texts;
    for (long i = 1; i <= names.Count(); ++i) texts.push_back(names.Item(i).Text());
    return texts;
}

// A Name refers to what Excel writes: a range of cells, a constant, a
// formula, cells on another sheet. Only one rectangle of a worksheet is a
// range the Name has; Range.Name finds the Name of exactly that range.
TEST_F(StandInTest, ANameRefersToARangeAConstantAFormulaOrAnotherSheet) {
    workbook->AddWorksheet("Data");
    workbook->AddName("Block", "=Sheet1!$A$1:$C$3");
    workbook->AddName("Ratio", "=0.5");
    workbook->AddName("Twice", "=Sheet1!$B$2*2");
    workbook->AddName("Remote", "=Data!$B$2");
    xl::Names names = XlNames();

    EXPECT_EQ(names.Item("Block").RefersTo(), "=Sheet1!$A$1:$C$3");
    EXPECT_EQ(names.Item("Ratio").RefersTo(), "=0.5");
    EXPECT_EQ(names.Item("Twice").RefersTo(), "=Sheet1!$B$2*2");
    EXPECT_EQ(names.Item("Remote").RefersTo(), "=Data!$B$2");
    EXPECT_EQ(xl::Name::Query(XlRange("A1:C3").GetName().ObjectOrNull()).Text(), "Block");
    EXPECT_EQ(RaisedBy([&] { XlRange("A1").GetName(); }), kExcelObjectError) << "A1 is part of Block only";
    EXPECT_EQ(RaisedBy([&] { XlRange("B2").GetName(); }), kExcelObjectError) << "Twice only reads B2";
    ASSERT_TRUE(workbook->NameOfRange(L"Data", excel::CellRange(excel::CellOf("B2"))));
    EXPECT_EQ(workbook->NameOfRange(L"Data", excel::CellRange(excel::CellOf("B2")))->text, L"Remote");
}

// A sheet-level Name shows its sheet in Name.Name and lives beside a
// workbook-level Name of the same text; a hidden one answers Visible false.
TEST_F(StandInTest, NamesCanBeSheetLevelOrHidden) {
    workbook->AddWorksheet("Sheet2");
    workbook->AddWorksheet("My Data");
    workbook->AddName("Total", "=Sheet1!$B$9");
    workbook->AddName("Sheet2!Total", "=Sheet2!$C$5");
    workbook->AddName("'My Data'!Total", "='My Data'!$A$1");
    workbook->AddName("solver_opt", "=Sheet1!$B$6", false);
    xl::Names names = XlNames();

    EXPECT_EQ(names.Count(), 4);
    EXPECT_EQ(names.Item("Total").RefersTo(), "=Sheet1!$B$9");
    xl::Name local = names.Item("Sheet2!Total");
    EXPECT_EQ(local.Text(), "Sheet2!Total");
    EXPECT_EQ(local.RefersTo(), "=Sheet2!$C$5");
    EXPECT_EQ(names.Item("'my data'!TOTAL").Text(), "'My Data'!Total");
    EXPECT_TRUE(VisibleOf(local));
    EXPECT_FALSE(VisibleOf(names.Item("solver_opt")));

    // Names.Add takes Visible as its third argument.
    const Variant added = CallMethod(names.Get(), dispid::names::Add, IID_ExcelNames,
                                     {Variant::String(L"Sheet2!solver_adj"), Variant::String(L"=Sheet2!$B$2"),
                                      Variant::Bool(false)});
    xl::Name adjusted = xl::Name::Query(added.ObjectOrNull());
    EXPECT_EQ(adjusted.Text(), "Sheet2!solver_adj");
    EXPECT_FALSE(VisibleOf(adjusted));
    EXPECT_EQ(InvokeRaw(adjusted.Get(), dispid::name::Visible, DISPATCH_PROPERTYPUT, {Variant::Bool(true)}).hr, S_OK);
    EXPECT_TRUE(VisibleOf(adjusted));
    EXPECT_EQ(RaisedBy([&] { workbook->DefineName(L"NoSuchSheet!Total", L"=Sheet1!$A$1"); }), kExcelObjectError);
}

// A print area and an AutoFilter are Names Excel keeps itself, at the level
// of their sheet; the filter's Name is hidden.
TEST_F(StandInTest, BuiltInNamesAreSheetLevelAndTheFilterDatabaseIsHidden) {
    workbook->SetPrintArea(*sheet.Get(), "A1:F20");
    workbook->SetAutoFilter(*sheet.Get(), "A1:C10");

    EXPECT_EQ(workbook->NameList(), (std::vector<NameEntry>{{"Sheet1!_FilterDatabase", "=Sheet1!$A$1:$C$10", false},
                                                            {"Sheet1!Print_Area", "=Sheet1!$A$1:$F$20", true}}));
    xl::Names names = XlNames();
    EXPECT_EQ(names.Item("Sheet1!Print_Area").RefersTo(), "=Sheet1!$A$1:$F$20");
    EXPECT_FALSE(VisibleOf(names.Item("Sheet1!_FilterDatabase")));
    EXPECT_EQ(xl::Name::Query(XlRange("A1:C10").GetName().ObjectOrNull()).Text(), "Sheet1!_FilterDatabase");
}

// Worksheet.Range reads a Name from its sheet: the sheet's own Name of that
// text first, then the workbook's. It gives the whole range of a multi-cell
// Name and raises for a Name on another sheet, a constant or a formula.
TEST_F(StandInTest, WorksheetRangeResolvesANameAsExcelDoes) {
    auto data = workbook->AddWorksheet("Data");
    workbook->AddName("Block", "=Sheet1!$A$1:$C$3");
    workbook->AddName("Total", "=Sheet1!$B$9");
    workbook->AddName("Sheet1!Total", "=Sheet1!$D$9");
    workbook->AddName("Data!Local", "=Data!$E$5");
    workbook->AddName("Remote", "=Data!$B$2");
    workbook->AddName("Ratio", "=0.5");
    workbook->AddName("Twice", "=Sheet1!$B$2*2");
    xl::Worksheet first = XlSheet();
    xl::Worksheet second = Wrap<xl::Worksheet>(data);

    xl::Range block = first.GetRange("block");
    EXPECT_EQ(block.Address(), "$A$1:$C$3");
    EXPECT_EQ(CountOf(block), 9);
    EXPECT_EQ(first.GetRange("Block", "Block").Address(), "$A$1:$C$3");
    EXPECT_EQ(first.GetRange("A1:B5").Address(), "$A$1:$B$5");
    EXPECT_EQ(first.GetRange("C3", "A1").Address(), "$A$1:$C$3");
    EXPECT_EQ(first.GetRange("Total").Address(), "$D$9") << "the sheet's own Name comes first";
    EXPECT_EQ(first.GetRange("Sheet1!Total").Address(), "$D$9");
    EXPECT_EQ(second.GetRange("Local").Address(), "$E$5");
    EXPECT_EQ(second.GetRange("Remote").Address(), "$B$2") << "a workbook Name of this sheet";
    EXPECT_EQ(RaisedBy([&] { second.GetRange("Total"); }), kExcelObjectError) << "the workbook's Total is on Sheet1";
    for (const char* text : {"Remote", "Local", "Data!Local", "Ratio", "Twice", "Sheet1!Block", "Data!A1"}) {
        EXPECT_EQ(RaisedBy([&] { first.GetRange(text); }), kExcelObjectError) << text;
    }
}

// Excel lists its Names sorted by Name.Name without regard to case, symbols
// before letters, whatever order they were made in.
TEST_F(StandInTest, TheNamesCollectionIsInExcelsOrder) {
    workbook->AddName("zeta", "=Sheet1!$A$1");
    workbook->AddName("Sheet1!Local", "=Sheet1!$A$2");
    workbook->AddName("Alpha", "=Sheet1!$A$3");
    workbook->AddName("_hidden", "=Sheet1!$A$4", false);
    workbook->AddName("beta", "=0.5");
    workbook->SetPrintArea(*sheet.Get(), "A1:B2");
    workbook->AddName("SHEET", "=Sheet1!$A$5");

    EXPECT_EQ(NameTexts(XlNames()), (std::vector<std::string>{"_hidden", "Alpha", "beta", "SHEET", "Sheet1!Local",
                                                              "Sheet1!Print_Area", "zeta"}));
}

// A name is one name in any letter case: Names.Item finds it so, and naming a
// cell with another spelling moves that Name (Excel keeps one, in the new
// spelling). Names of other scopes stay apart.
TEST_F(StandInTest, ANameIsOneNameInAnyLetterCase) {
    XlRange("B6").PutName("QDUTY");
    workbook->AddName("Sheet1!qduty", "=Sheet1!$D$6");
    xl::Names names = XlNames();
    EXPECT_EQ(names.Item("qduty").Text(), "QDUTY");

    XlRange("B7").PutName("qDuty");

    EXPECT_EQ(workbook->NameList(), (std::vector<NameEntry>{{"qDuty", "=Sheet1!$B$7"}, {"Sheet1!qduty", "=Sheet1!$D$6"}}));
    EXPECT_EQ(RaisedBy([&] { XlRange("B6").GetName(); }), kExcelObjectError);
    workbook->AddName("QDUTY", "=Sheet1!$B$8");
    EXPECT_EQ(names.Count(), 2);
    EXPECT_EQ(names.Item("QDuty").RefersTo(), "=Sheet1!$B$8");
}

// Borders, Font and Comment act on every cell of a range; AddComment takes
// one cell only. Borders and Font read Null where the cells differ.
TEST_F(StandInTest, AMultiCellRangeActsOnAllItsCells) {
    sheet->SetComment("A1", "top left");
    xl::Range block = XlRange("A1:B2");
    block.GetBorders().PutColor(0x0000FF);
    block.GetBorders().PutLineStyle(xlDouble);
    block.GetFont().PutColor(0x00FF00);

    for (const char* cell : {"A1", "A2", "B1", "B2"}) {
        const excel::CellState state = sheet->Cell(cell);
        EXPECT_EQ(state.borderColor, 0x0000FFu) << cell;
        EXPECT_EQ(state.borderLineStyle, xlDouble) << cell;
        EXPECT_EQ(state.fontColor, 0x00FF00u) << cell;
        EXPECT_EQ(state.borderColorWrites, 1) << cell;
    }
    const RawResult comment = InvokeRaw(block.GetComment().Get(), dispid::comment::Text, DISPATCH_METHOD);
    EXPECT_EQ(comment.value.TextOrEmpty(), "top left") << "the comment of the top-left cell";
    EXPECT_EQ(RaisedBy([&] { block.AddComment("two cells"); }), kExcelObjectError);
    EXPECT_FALSE(sheet->Cell("B2").comment);

    XlRange("B2").GetFont().PutColor(0x000000);
    EXPECT_EQ(V_VT(&InvokeRaw(block.GetFont().Get(), dispid::font::Color, DISPATCH_PROPERTYGET).value.Raw()), VT_NULL);
    XlRange("B2").GetBorders().PutLineStyle(xlContinuous);
    EXPECT_EQ(V_VT(&InvokeRaw(block.GetBorders().Get(), dispid::borders::LineStyle, DISPATCH_PROPERTYGET).value.Raw()),
              VT_NULL);
}

// Two neighbouring cells share the edge between them: B2's borders are the
// bottom edge of B1, the top edge of B3 and the side edges of A2 and C2.
// Clearing them clears those edges too. A colour on an edge without a line
// draws it continuous, as in Excel.
TEST_F(StandInTest, NeighbouringCellsShareTheEdgeBetweenThem) {
    sheet->SetCell("B3", excel::CellState{0x008000, xlDouble});
    XlRange("B2").GetBorders().PutColor(0xFF0000);

    // B2's bottom edge kept B3's double line and took the new colour.
    EXPECT_EQ(sheet->Cell("B2").top, (excel::EdgeState{xlContinuous, 0xFF0000}));
    EXPECT_EQ(sheet->Cell("B2").bottom, (excel::EdgeState{xlDouble, 0xFF0000}));
    EXPECT_EQ(sheet->Cell("B2").borderLineStyle, excel::kMixedLineStyle);
    EXPECT_EQ(sheet->Cell("B3").top, (excel::EdgeState{xlDouble, 0xFF0000}));
    EXPECT_EQ(sheet->Cell("B3").bottom, (excel::EdgeState{xlDouble, 0x008000}));
    EXPECT_EQ(sheet->Cell("B3").borderColor, excel::kMixedColor);
    EXPECT_EQ(sheet->Cell("B1").bottom, (excel::EdgeState{xlContinuous, 0xFF0000}));
    EXPECT_EQ(sheet->Cell("A2").right, (excel::EdgeState{xlContinuous, 0xFF0000}));
    EXPECT_EQ(sheet->Cell("C2").left, (excel::EdgeState{xlContinuous, 0xFF0000}));
    EXPECT_EQ(sheet->Cell("C1").left, excel::EdgeState{}) << "a diagonal neighbour shares no edge";
    EXPECT_EQ(sheet->Cell("B3").borderColorWrites, 0) << "only the cell written counts the write";

    XlRange("B2").GetBorders().PutLineStyle(xlLineStyleNone);

    EXPECT_EQ(sheet->Cell("B3").top, (excel::EdgeState{xlLineStyleNone, 0xFF0000}));
    EXPECT_EQ(sheet->Cell("B3").left, (excel::EdgeState{xlDouble, 0x008000}));
    EXPECT_EQ(sheet->Cell("B1").bottom.lineStyle, xlLineStyleNone);
}

// Excel refuses any name that reads as an A1 reference up to XFD1048576, or
// begins with an R1C1 reference, and R and C alone; whether given through
// Range.Name or Names.Add, nothing changes.
TEST_F(StandInTest, ExcelRefusesNamesThatReadAsReferences) {
    for (const char* refused : {"C7", "VAR1", "xfd1048576", "A1", "R7C", "RC", "R1C1", "r2c3x", "R", "C", "rc7"}) {
        EXPECT_EQ(RaisedBy([&] { XlRange("B2").PutName(refused); }), kExcelObjectError) << refused;
        EXPECT_EQ(RaisedBy([&] { workbook->DefineName(ToWide(std::string_view(refused)), L"=Sheet1!$B$2"); }),
                  kExcelObjectError)
            << refused;
    }
    EXPECT_TRUE(workbook->NameList().empty());
    for (const char* accepted : {"XFE1", "A1048577", "R1048577C1", "RR7RR", "CC7CC", "VAR", "Rate"}) {
        EXPECT_EQ(RaisedBy([&] { XlRange("B2").PutName(accepted); }), S_OK) << accepted;
    }
}

}  // namespace
}  // namespace vx::test
