// The marks of a bound cell on the stand-in Excel: border and font colour by
// the variable's class, and a comment that describes the variable.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "common/addin_fixture.h"
#include "common/fault_table.h"
#include "common/test_registry.h"
#include "controller/VelXl.h"
#include "controller/text_resources.h"
#include "excel/standin_excel.h"
#include "platform/com_error.h"
#include "simnode/block.h"
#include "simnode/leak_check.h"
#include "uitextres/uitextres_probe.h"
#include "variables/cell_marking.h"

namespace vx::test {
namespace {

constexpr char kMarkingBlock[] = R"(
var FLOW1 MOLE-FLOW FVN_STREAM=S1 FVN_SUBS=MIXED FVN_COMPONEN=WATER FVN_UOM=KMOL/HR
var DUTY HEAT-DUTY FVN_STREAM=Q1 FVN_UOM=KW
var K1 PARAMETER FVN_PARAMNO="1" FVN_UOM=C FVN_INIT_VAL="25"
var PROFILE BLOCK-VEC FVN_BLOCK=B2 FVN_VARIABLE=TEMP
)";

constexpr char kFlow1Description[] = "Mole-Flow\r\n Stream=S1 Substream=MIXED Component=WATER Units=KMOL/HR";
constexpr char kDutyDescription[] = "Heat-Duty\r\n Stream=Q1 Units=KW";
constexpr char kK1Description[] = "Parameter\r\n Parameter no.=1 Units=C Initial value=25";
// The length cell's comment after its prefix: the vector's fields, without the
// type's name.
constexpr char kProfileLengthRest[] = " PROFILE \n Block=B2 Variable=TEMP";

constexpr std::uint32_t kGreen = 0x008000, kBlue = 0xFF0000, kOrange = 0x007FFF, kGrey = 0x808080,
                        kDarkRed = 0x000080, kBlack = 0x000000;

// A cell as the user may have formatted it before it was bound.
excel::CellState UserFormatted(bool withComment) {
    excel::CellState state;
    state.borderColor = 0x0000FF;
    state.borderLineStyle = xlContinuous;
    state.fontColor = 0x00FF00;
    if (withComment) state.comment = excel::CommentState{"the user's note", 0};
    return state;
}

class CellMarking : public testing::Test {
protected:
    simnode::LeakCheck nodesReleased;
    kit::FaultScope faultScope;
    simnode::Block block = simnode::Block::Parse(kMarkingBlock);
    std::vector<VarTypeEntry> types;
    ComPtr<excel::Application> app = excel::Application::Create();
    ComPtr<excel::Workbook> workbook = app->AddWorkbook("Calc.xlsx", kWorkbookPath);
    ComPtr<excel::Worksheet> sheet = workbook->AddWorksheet("Sheet1");

    void SetUp() override {
        BuildVarTypeList(nullptr, types);
        FillVarTypeFields(types);
    }

    void TearDown() override {
        faultScope.End();
        sheet = nullptr;
        workbook = nullptr;
        app = nullptr;
        EXPECT_EQ(excel::LiveObjects(), 0) << "still alive: " << excel::LiveObjectSummary();
    }

    ISimNodeList* Inputs() const { return &block.Input().Children(); }
    // The text a length cell's comment starts with, as the add-in passes it.
    static std::string LengthPrefix() { return ResourceText(text::LengthCommentPrefix); }
    xl::Range Cell(const std::string& reference) const {
        return xl::Range::Query(sheet->RangeObject(reference)->Dispatch());
    }
    void Mark(const std::string& name, const std::string& cell, VarClass varClass) {
        MarkVarCell(name, Cell(cell), varClass, Inputs(), types, LengthPrefix());
    }
    void Mark(const std::string& name, const xl::Range& range, VarClass varClass) {
        MarkVarCell(name, range, varClass, Inputs(), types, LengthPrefix());
    }
};

// What a cell shows, without the write counts.
struct Shown {
    std::uint32_t borderColor;
    long lineStyle;
    std::uint32_t fontColor;
    std::optional<std::string> comment;
    friend bool operator==(const Shown&, const Shown&) = default;
};

Shown ShownBy(const excel::CellState& state) {
    return {state.borderColor, state.borderLineStyle, state.fontColor,
            state.comment ? std::optional<std::string>(state.comment->text) : std::nullopt};
}

std::ostream& operator<<(std::ostream& out, const Shown& shown) {
    return out << std::hex << "border " << shown.borderColor << std::dec << " style " << shown.lineStyle
               << std::hex << " font " << shown.fontColor << std::dec << " comment "
               << (shown.comment ? "\"" + *shown.comment + "\"" : std::string("none"));
}

struct ClassCase {
    const char* what;
    const char* name;
    VarClass varClass;
    std::uint32_t color;
    long lineStyle;
    const char* comment;  // null: none; "length" for the length cell's text
};

class ClassMarks : public CellMarking, public testing::WithParamInterface<ClassCase> {};

TEST_P(ClassMarks, ColourTheCellAndDescribeTheVariable) {
    const ClassCase& c = GetParam();
    std::optional<std::string> comment;
    if (c.comment) {
        comment = std::string(c.comment) == "length" ? ResourceText(text::LengthCommentPrefix) + kProfileLengthRest
                                                     : std::string(c.comment);
    }
    const Shown expected{c.color, c.lineStyle, c.color, comment};

    for (bool hadComment : {false, true}) {
        const std::string what = std::string(c.what) + (hadComment ? ", cell with a comment" : ", plain cell");
        sheet->SetCell("B2", UserFormatted(hadComment));
        sheet->SetCell("C3", UserFormatted(hadComment));
        const unsigned commentId = hadComment ? sheet->Cell("B2").comment->id : 0;

        Mark(c.name, "B2", c.varClass);
        const excel::CellState once = sheet->Cell("B2");
        EXPECT_EQ(ShownBy(once), expected) << what;
        EXPECT_EQ(once.borderColorWrites, 1) << what;
        EXPECT_EQ(once.borderLineStyleWrites, 1) << what;
        EXPECT_EQ(once.fontColorWrites, 1) << what;
        // A comment that was there keeps its identity while its whole text is
        // replaced; unmarking deletes it.
        if (hadComment && c.comment) {
            EXPECT_EQ(once.comment->id, commentId) << what;
        }
        EXPECT_EQ(once.commentWrites, hadComment || c.comment ? 1 : 0) << what;

        // Marking twice shows what marking once shows.
        Mark(c.name, "C3", c.varClass);
        Mark(c.name, "C3", c.varClass);
        EXPECT_EQ(ShownBy(sheet->Cell("C3")), expected) << what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Classes, ClassMarks,
    testing::Values(ClassCase{"read", "FLOW1", VC_READ, kGreen, xlDouble, kFlow1Description},
                    ClassCase{"write", "DUTY", VC_WRITE, kBlue, xlDouble, kDutyDescription},
                    ClassCase{"scale", "K1", VC_SCALE, kOrange, xlDouble, kK1Description},
                    ClassCase{"unlisted", "FLOW1", VC_UNLISTED, kDarkRed, xlDouble, kFlow1Description},
                    ClassCase{"vector length", "LPROFILE", VC_VECLENGTH, kGrey, xlDouble, "length"},
                    ClassCase{"undefined", "", VC_UNDEFINED, kBlack, xlLineStyleNone, nullptr},
                    ClassCase{"undefined with a name", "FLOW1", VC_UNDEFINED, kBlack, xlLineStyleNone, nullptr},
                    ClassCase{"read, empty name", "", VC_READ, kGreen, xlDouble, ""}));

TEST_F(CellMarking, AClassThatIsAFailureCodeLeavesTheCellUntouched) {
    const VarClass classes[] = {static_cast<VarClass>(-3), static_cast<VarClass>(E_FAIL),
                                static_cast<VarClass>(E_INVALIDARG), static_cast<VarClass>(DISP_E_MEMBERNOTFOUND),
                                static_cast<VarClass>(4)};
    for (VarClass varClass : classes) {
        sheet->SetCell("B2", UserFormatted(true));
        const excel::CellState before = sheet->Cell("B2");
        Mark("FLOW1", "B2", varClass);
        const excel::CellState after = sheet->Cell("B2");
        EXPECT_EQ(ShownBy(after), ShownBy(before)) << varClass;
        EXPECT_EQ(after.comment->id, before.comment->id) << varClass;
        EXPECT_EQ(after.borderColorWrites + after.borderLineStyleWrites + after.fontColorWrites + after.commentWrites,
                  0)
            << varClass;
    }
}

TEST_F(CellMarking, NoRangeIsNoOperation) {
    const int alive = excel::LiveObjects();
    EXPECT_NO_THROW(Mark("FLOW1", xl::Range(), VC_READ));
    EXPECT_NO_THROW(Mark("", xl::Range(), VC_UNDEFINED));
    EXPECT_EQ(excel::LiveObjects(), alive);
}

// A failing Excel call ends the marking with its error; the marks written up
// to then stay.
struct FaultCase {
    const char* what;
    std::function<void(excel::Range&)> arm;
    VarClass varClass;
    bool hadComment;
    const IID* failedInterface;
    int borderColorWrites, lineStyleWrites, fontColorWrites;
    bool commentKept;  // the cell's comment (or its absence) is as before
};

constexpr HRESULT kRefused = E_ACCESSDENIED;

void FailOn(const char* kind, const char* member) { excel::FailKindMember(kind, member, kRefused); }

class MarkingFaults : public CellMarking, public testing::WithParamInterface<FaultCase> {};

TEST_P(MarkingFaults, PropagateAndKeepTheMarksWrittenSoFar) {
    const FaultCase& c = GetParam();
    sheet->SetCell("B2", UserFormatted(c.hadComment));
    const excel::CellState before = sheet->Cell("B2");
    ComPtr<excel::Range> range = sheet->RangeObject("B2");
    c.arm(*range.Get());
    try {
        Mark("FLOW1", xl::Range::Query(range->Dispatch()), c.varClass);
        ADD_FAILURE() << c.what << ": no error raised";
    } catch (const ComError& error) {
        EXPECT_EQ(error.Code(), kRefused) << c.what;
        EXPECT_TRUE(IsEqualIID(error.Interface(), *c.failedInterface)) << c.what;
    }
    const excel::CellState after = sheet->Cell("B2");
    EXPECT_EQ(after.borderColorWrites, c.borderColorWrites) << c.what;
    EXPECT_EQ(after.borderLineStyleWrites, c.lineStyleWrites) << c.what;
    EXPECT_EQ(after.fontColorWrites, c.fontColorWrites) << c.what;
    if (c.borderColorWrites == 0) {
        EXPECT_EQ(after.borderColor, before.borderColor) << c.what;
    }
    if (c.fontColorWrites == 0) {
        EXPECT_EQ(after.fontColor, before.fontColor) << c.what;
    }
    if (c.commentKept) {
        EXPECT_EQ(after.comment.has_value(), before.comment.has_value()) << c.what;
        if (before.comment && after.comment) {
            EXPECT_EQ(after.comment->text, before.comment->text) << c.what;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    ExcelCalls, MarkingFaults,
    testing::Values(
        FaultCase{"Range.Borders", [](excel::Range& r) { r.Fail("Borders", kRefused); }, VC_READ, true,
                  &IID_ExcelRange, 0, 0, 0, true},
        FaultCase{"Range.Font", [](excel::Range& r) { r.Fail("Font", kRefused); }, VC_READ, true,
                  &IID_ExcelRange, 0, 0, 0, true},
        FaultCase{"Range.Comment", [](excel::Range& r) { r.Fail("Comment", kRefused); }, VC_READ, true,
                  &IID_ExcelRange, 0, 0, 0, true},
        FaultCase{"Borders.Color", [](excel::Range&) { FailOn("Borders", "Color"); }, VC_READ, true,
                  &IID_ExcelBorders, 0, 0, 0, true},
        FaultCase{"Borders.LineStyle", [](excel::Range&) { FailOn("Borders", "LineStyle"); }, VC_READ, true,
                  &IID_ExcelBorders, 1, 0, 0, true},
        FaultCase{"Font.Color", [](excel::Range&) { FailOn("Font", "Color"); }, VC_READ, true, &IID_ExcelFont, 1,
                  1, 0, true},
        FaultCase{"Range.AddComment", [](excel::Range& r) { r.Fail("AddComment", kRefused); }, VC_READ,
                  false, &IID_ExcelRange, 1, 1, 1, true},
        FaultCase{"Comment.Text", [](excel::Range&) { FailOn("Comment", "Text"); }, VC_READ, true, &IID_ExcelComment,
                  1, 1, 1, true},
        FaultCase{"Comment.Delete", [](excel::Range&) { FailOn("Comment", "Delete"); }, VC_UNDEFINED, true,
                  &IID_ExcelComment, 1, 1, 1, true}));

// ---- the length cell of a vector ------------------------------------------------------

const std::string kQuorvexMm = std::string(kRegQuorvexKey) + kRegVersion + kRegMmKey;

// The text library stays loaded for the process once loaded, so the length
// cell is marked first without it and then with it, in one test (a repeated
// run of the test in one process has the library from the first run).
TEST_F(CellMarking, TheLengthCellsCommentStartsWithTheLibrarysPrefix) {
    RegistryScope registry({{HKEY_LOCAL_MACHINE, kQuorvexMm}});
    if (!IsTextLibraryLoaded()) {
        // Without a library the prefix is empty; the rest is the same.
        Mark("LPROFILE", "B2", VC_VECLENGTH);
        EXPECT_EQ(sheet->Cell("B2").comment->text, kProfileLengthRest);
        EXPECT_FALSE(IsTextLibraryLoaded());
    }

    registry.SetString(HKEY_LOCAL_MACHINE, kQuorvexMm, kRegValueCommonDir, standin::TextLibraryFolder());
    Mark("LPROFILE", "B2", VC_VECLENGTH);
    ASSERT_TRUE(IsTextLibraryLoaded());
    const excel::CellState marked = sheet->Cell("B2");
    EXPECT_EQ(marked.comment->text, std::string("Length of vector") + kProfileLengthRest);
    EXPECT_EQ(ShownBy(marked).borderColor, kGrey);
    EXPECT_EQ(marked.borderLineStyle, xlDouble);
    EXPECT_EQ(marked.fontColor, kGrey);
}

TEST_F(CellMarking, TheLengthTextDropsTheTypeNameOfTheVectorsDescription) {
    const std::string prefix = ResourceText(text::LengthCommentPrefix);
    struct {
        const char* lengthName;
        const char* rest;
    } cases[] = {
        {"LPROFILE", kProfileLengthRest},
        {"lPROFILE", kProfileLengthRest},
        // A name the block does not define: its description is a bare line
        // break, which has no blank to cut at.
        {"LNOSUCH", " NOSUCH \r\n"},
        {"L", "  "},
        {"", "  "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LengthCellText(c.lengthName, Inputs(), types, prefix), prefix + c.rest) << c.lengthName;
    }
}

// ---- through the controller ---------------------------------------------------------

TEST_F(CellMarking, TheControllerMarksWithTheAttachedBlocksInputsAndTypes) {
    simnode::Block sample = SampleBlock();
    auto controller = std::make_unique<CVelXl>(app->Dispatch(), nullptr);
    controller->AttachBlock(sample.TopNode(), sample.MainNode(), kWorkbookPath);

    controller->MarkCellForVar("FLOW1", Cell("B2"), VC_READ);
    controller->MarkCellForVar("LTEMPS", Cell("B3"), VC_VECLENGTH);
    EXPECT_EQ(sheet->Cell("B2").comment->text, kFlow1Description);
    EXPECT_EQ(sheet->Cell("B3").comment->text, ResourceText(text::LengthCommentPrefix) + " TEMPS \n Stream=S2");
    EXPECT_EQ(sheet->Cell("B3").fontColor, kGrey);

    controller->MarkCellForVar("", Cell("B2"), VC_UNDEFINED);
    EXPECT_FALSE(sheet->Cell("B2").comment);
    controller.reset();
}

}  // namespace
}  // namespace vx::test
