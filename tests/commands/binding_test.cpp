// Binding a name to the active cell: from the combo box (with its warning),
// from the simulator's SetNewVarName, and the default names the wizard is
// offered.
#include <gtest/gtest.h>

#include "commands_fixture.h"
#include "variables/var_def_wizard.h"

namespace vx::test {
namespace {

using Binding = CommandTest;

TEST_F(Binding, ANameBindsTheActiveCellWithItsMarksAndShowsIt) {
    const int before = Invalidations();
    EXPECT_TRUE(Controller().DefineVarAtActiveCell("FLOW1"));
    EXPECT_EQ(RefersTo("FLOW1"), "=Sheet1!$B$2");
    EXPECT_EQ(Colour("B2"), kGreen);
    EXPECT_TRUE(HasComment("B2"));
    EXPECT_EQ(Controller().GetText(), "FLOW1");
    EXPECT_EQ(Controller().CurrentCellVarName(), "FLOW1");
    EXPECT_GT(Invalidations(), before);
}

TEST_F(Binding, ACellCarriesOnlyItsNewName) {
    Bind("B2", "FLOW1");
    EXPECT_TRUE(Controller().DefineVarAtActiveCell("DUTY"));
    EXPECT_FALSE(HasName("FLOW1"));
    EXPECT_EQ(RefersTo("DUTY"), "=Sheet1!$B$2");
    EXPECT_EQ(Colour("B2"), kBlue);
}

TEST_F(Binding, ANameBoundElsewhereMovesAndItsOldCellIsUnmarked) {
    Bind("D4", "FLOW1");
    EXPECT_TRUE(Controller().DefineVarAtActiveCell("FLOW1"));
    EXPECT_EQ(RefersTo("FLOW1"), "=Sheet1!$B$2");
    EXPECT_FALSE(Marked("D4"));
    EXPECT_FALSE(HasComment("D4"));
    EXPECT_TRUE(Marked("B2"));
}

TEST_F(Binding, ANameExcelRefusesAddsNothingAndAnswersFalse) {
    for (const char* refused : {"A1", "R2C3", "TRUE", "two words"}) {
        EXPECT_FALSE(Controller().DefineVarAtActiveCell(refused)) << refused;
        EXPECT_TRUE(workbook->NameList().empty()) << refused;
        EXPECT_FALSE(Marked("B2")) << refused;
    }
}

TEST_F(Binding, WithoutAWorkbookOrActiveCellNothingChangesAndItIsNoFailure) {
    app->ClearActiveCell();
    EXPECT_TRUE(Controller().DefineVarAtActiveCell("FLOW1"));
    EXPECT_TRUE(workbook->NameList().empty());
    app->SetActiveWorkbook(nullptr);
    EXPECT_TRUE(Controller().DefineVarAtActiveCell("FLOW1"));
    EXPECT_TRUE(workbook->NameList().empty());
}

// The new Name is set first (so that a refused name leaves the binding as
// it was); an old Name that then cannot go stays beside it, the cell keeps
// its old marks, and the binding is reported as failed.
TEST_F(Binding, AnOldNameThatCannotBeDeletedFailsTheBinding) {
    Bind("B2", "FLOW1");
    excel::FailKindMember("Name", "Delete", kExcelObjectError);
    EXPECT_FALSE(Controller().DefineVarAtActiveCell("DUTY"));
    EXPECT_EQ(RefersTo("DUTY"), "=Sheet1!$B$2");
    EXPECT_EQ(RefersTo("FLOW1"), "=Sheet1!$B$2");
    EXPECT_EQ(Colour("B2"), kGreen);
    EXPECT_NE(Controller().GetText(), "DUTY");
}

class ComboText : public CommandTest {
protected:
    MessageBoxScript boxes;
};

TEST_F(ComboText, AnAcceptedNameBindsAtOnceAndAnEmptyOneDoesNothing) {
    Controller().OnChange("DUTY");
    EXPECT_EQ(RefersTo("DUTY"), "=Sheet1!$B$2");
    Controller().OnChange("");
    EXPECT_EQ(Controller().GetText(), "");
    EXPECT_TRUE(HasName("DUTY"));
    EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(ComboText, ARefusedNameWarnsOnceOwnedByExcelsWindow) {
    app->SetHwnd(-2);
    boxes.Answer(IDOK);
    Controller().OnChange("A1");
    ASSERT_EQ(boxes.Shown().size(), 1u);
    const ShownBox& box = boxes.Shown()[0];
    // The 32-bit handle is widened with its sign.
    EXPECT_EQ(box.owner, reinterpret_cast<HWND>(static_cast<LONG_PTR>(-2)));
    EXPECT_EQ(box.text, ResourceText(344));
    EXPECT_EQ(box.caption, ResourceText(1282));
    EXPECT_EQ(box.type, static_cast<UINT>(MB_ICONWARNING | MB_OK));
    EXPECT_EQ(Controller().GetText(), "A1");
}

TEST_F(ComboText, NoWarningWhenExcelsWindowCannotBeRead) {
    app->Fail("Hwnd", kExcelObjectError);
    Controller().OnChange("A1");
    EXPECT_TRUE(boxes.Shown().empty());
}

TEST(DefaultNames, ColumnLettersFollowExcelsA1Notation) {
    const struct {
        long column;
        const char* letters;
    } cases[] = {{1, "A"},    {26, "Z"},    {27, "AA"},    {52, "AZ"},     {676, "YZ"}, {677, "ZA"},
                 {702, "ZZ"}, {703, "AAA"}, {16384, "XFD"}, {0, ""},      {-5, ""}};
    for (const auto& c : cases) EXPECT_EQ(ColumnLetters(c.column), c.letters) << c.column;
}

using DefaultName = CommandTest;

// Columns C, R and RC would make an R1C1 reference of the name ("C7C",
// "R7C", "RC7C"), so their letters go twice on both sides of the row.
TEST_F(DefaultName, IsTheCellWithATrailingCAndColumnsCAndRSpeltTwice) {
    const struct {
        const char* cell;
        const char* name;
    } cases[] = {{"D4", "D4C"},     {"B7", "B7C"},       {"AB12", "AB12C"},         {"C4", "CC4CC"},
                 {"C7", "CC7CC"},   {"CC3", "CC3C"},     {"R7", "RR7RR"},           {"R1048576", "RR1048576RR"},
                 {"RR7", "RR7C"},   {"RC3", "RCRC3RCRC"}, {"RCA3", "RCA3C"},         {"XFD1", "XFD1C"}};
    for (const auto& c : cases) EXPECT_EQ(MakeDefaultVarName(RangeArg(sheet, c.cell)), c.name) << c.cell;
}

// Whatever cell the wizard starts from, Excel accepts the name it suggests.
TEST_F(DefaultName, ExcelAcceptsTheNameOfEveryColumn) {
    for (long column = 1; column <= excel::kMaxColumns; ++column) {
        for (long row : {1L, 7L, excel::kMaxRows}) {
            const std::string cell = ToAnsi(excel::ColumnLetters(column)) + std::to_string(row);
            const std::string name = MakeDefaultVarName(RangeArg(sheet, cell));
            ASSERT_TRUE(excel::IsValidName(ToWide(name))) << cell << " suggests " << name;
        }
    }
}

}  // namespace
}  // namespace vx::test
