// Defined names as Excel treats them: which texts it accepts, Range.Name
// raising and moving, Names.Item by position and text, and Worksheet.Range
// finding a Name's cell.
#include <gtest/gtest.h>

#include "standin_fixture.h"

namespace vx::test {
namespace {

using excel::IsValidName;
using NameEntry = excel::Workbook::NameEntry;

TEST(ExcelNameRules, AcceptsExactlyWhatExcelAccepts) {
    const std::wstring longest(255, L'n');
    const struct {
        std::wstring name;
        bool valid;
    } cases[] = {
        {L"FLOW1", true},       {L"_x", true},        {L"\\abc", true},       {L"a?", true},
        {L"x.y_z\\", true},     {L"D4C", true},       {L"CC4CC", true},       {L"LFLOWS", true},
        {L"Rate", true},        {L"Cost", true},      {L"T\u00e4st", true},   {L"XFE1", true},
        {L"A1048577", true},    {L"R1048577C1", true}, {L"TRUEx", true},      {longest, true},
        {L"", false},           {longest + L"n", false}, {L"1abc", false},    {L"?a", false},
        {L".a", false},         {L"a b", false},      {L"a-b", false},        {L"a$", false},
        {L"A1", false},         {L"ab2", false},      {L"xfd1048576", false}, {L"R", false},
        {L"c", false},          {L"RC", false},       {L"rc", false},         {L"R1C1", false},
        {L"R2C3x", false},      {L"R1D", false},      {L"C1x", false},        {L"TRUE", false},
        {L"false", false},      {L"True", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsValidName(c.name), c.valid) << ToAnsi(c.name);
    }
}

TEST_F(StandInTest, RangeNameOfAnUnnamedCellRaises) {
    EXPECT_EQ(RaisedBy([&] { XlRange("B2").GetName(); }), kExcelObjectError);
}

TEST_F(StandInTest, AssigningANameCreatesAWorkbookNameOnThatCell) {
    XlRange("B2").PutName("Flow1");

    EXPECT_EQ(workbook->NameList(), (std::vector<NameEntry>{{"Flow1", "=Sheet1!$B$2"}}));
    xl::Name name = xl::Name::Query(XlRange("$B$2").GetName().ObjectOrNull());
    ASSERT_TRUE(name);
    EXPECT_EQ(name.Text(), "Flow1");
}

// The Name of that text, in any case, moves to the new cell and takes the
// new spelling; a Name object taken before the move follows it.
TEST_F(StandInTest, AssigningAnExistingNameMovesIt) {
    XlRange("B2").PutName("Flow1");
    xl::Name before = XlNames().Item("flow1");

    XlRange("C3").PutName("FLOW1");

    EXPECT_EQ(workbook->NameList(), (std::vector<NameEntry>{{"FLOW1", "=Sheet1!$C$3"}}));
    EXPECT_EQ(RaisedBy([&] { XlRange("B2").GetName(); }), kExcelObjectError);
    EXPECT_EQ(before.RefersTo(), "=Sheet1!$C$3");
}

TEST_F(StandInTest, ANameExcelRefusesRaisesAndChangesNothing) {
    XlRange("B2").PutName("Flow1");
    for (const char* refused : {"A1", "R2C3x", "two words", "", "true"}) {
        EXPECT_EQ(RaisedBy([&] { XlRange("C3").PutName(refused); }), kExcelObjectError) << refused;
    }
    EXPECT_EQ(workbook->NameList(), (std::vector<NameEntry>{{"Flow1", "=Sheet1!$B$2"}}));
}

// Excel lists Names sorted by text without regard to case.
TEST_F(StandInTest, NamesItemFindsByPositionAndByTextAndRaisesOtherwise) {
    XlRange("B2").PutName("zeta");
    XlRange("C3").PutName("Alpha");
    xl::Names names = XlNames();

    ASSERT_EQ(names.Count(), 2);
    EXPECT_EQ(names.Item(1).Text(), "Alpha");
    EXPECT_EQ(names.Item(2).Text(), "zeta");
    EXPECT_EQ(names.Item("ZETA").RefersTo(), "=Sheet1!$B$2");
    EXPECT_EQ(RaisedBy([&] { names.Item(0); }), kExcelObjectError);
    EXPECT_EQ(RaisedBy([&] { names.Item(3); }), kExcelObjectError);
    EXPECT_EQ(RaisedBy([&] { names.Item("Beta"); }), kExcelObjectError);
}

TEST_F(StandInTest, ADeletedNameIsGoneAndItsObjectRaises) {
    XlRange("B2").PutName("Flow1");
    xl::Name name = XlNames().Item(1);

    name.Delete();

    EXPECT_TRUE(workbook->NameList().empty());
    EXPECT_EQ(RaisedBy([&] { name.Text(); }), kExcelObjectDisconnected);
    EXPECT_EQ(RaisedBy([&] { XlRange("B2").GetName(); }), kExcelObjectError);
}

// Worksheet.Range takes a cell reference (with or without this sheet's
// name) or a Name's text; a Name or reference on another sheet raises, as
// does any other text.
TEST_F(StandInTest, WorksheetRangeFindsTheCellOfANameOnThisSheetOnly) {
    auto other = workbook->AddWorksheet("Other Data");
    workbook->AddName("Here", "=Sheet1!$D$4");
    workbook->AddName("There", "='Other Data'!$A$1");

    EXPECT_EQ(XlSheet().GetRange("here").Address(), "$D$4");
    EXPECT_EQ(XlSheet().GetRange("Here", "Here").Address(), "$D$4");
    EXPECT_EQ(XlSheet().GetRange("Sheet1!b7").Address(), "$B$7");
    EXPECT_EQ(Wrap<xl::Worksheet>(other).GetRange("There").Address(), "$A$1");
    for (const char* text : {"There", "'Other Data'!A1", "Nowhere", "B0", ""}) {
        EXPECT_EQ(RaisedBy([&] { XlSheet().GetRange(text); }), kExcelObjectError) << text;
    }
    EXPECT_EQ(XlSheet().GetRange("B2", "C3").Address(), "$B$2:$C$3");
}

}  // namespace
}  // namespace vx::test
