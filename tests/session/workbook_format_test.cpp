// The Excel host's workbook format: every statement, as the host shows the
// workbook once it is open (its Names and the cells that show anything).
#include "session/session_fixture.h"

namespace vx::test::session {
namespace {

class WorkbookFormat : public SessionTest {};

TEST_F(WorkbookFormat, EveryStatementLoadsAsExcelWouldHoldIt) {
    const Transcript t = RunSession(CheckoutPath("tests/session/data/formats.session"));
    ASSERT_FALSE(t.timedOut) << t.output;
    ASSERT_EQ(t.exitCode, 0u) << t.output;
    const Transcript::Step* open = t.FindStep("open formats.wbk");
    ASSERT_TRUE(open);
    for (const char* line : {
             "  name [formats.wbk]Block: =Calc!$A$1:$C$3",
             "  name [formats.wbk]Single: =Calc!$B$6",
             "  name [formats.wbk]Ratio: =0.5",
             "  name [formats.wbk]Twice: =Calc!$B$6*2",
             "  name [formats.wbk]solver_opt: =Calc!$B$6 hidden",
             "  name [formats.wbk]Calc!Print_Area: =Calc!$A$1:$F$20",
             "  name [formats.wbk]Calc!_FilterDatabase: =Calc!$A$1:$C$10 hidden",
             "  name [formats.wbk]Data!Local: =Data!$B$2",
             "  name [formats.wbk]Remote: =Data!$C$4",
         }) {
        EXPECT_TRUE(Transcript::Has(*open, line)) << line << "\n" << t.output;
    }
    // B6 carries two Names; Range.Name answers the first in Excel's order.
    const auto single = t.CellAfter(open->number, "formats.wbk", "Calc", "B6");
    ASSERT_TRUE(single) << t.output;
    EXPECT_EQ(single->name, "Single");
    EXPECT_EQ(single->comment, "the user's note");
    for (const char* cell : {"D2", "D3", "E2", "E3"}) {
        const auto formatted = t.CellAfter(open->number, "formats.wbk", "Calc", cell);
        ASSERT_TRUE(formatted) << cell << "\n" << t.output;
        EXPECT_EQ(formatted->border, "0x000000") << cell;
        EXPECT_EQ(formatted->lineStyle, "continuous") << cell;
        EXPECT_EQ(formatted->font, "0xC07000") << cell;
    }
    // The neighbours of the formatted cells share their outer edges.
    const auto neighbour = t.CellAfter(open->number, "formats.wbk", "Calc", "F2");
    ASSERT_TRUE(neighbour) << t.output;
    EXPECT_EQ(neighbour->edges.at("left"), "0x000000 continuous");
    EXPECT_EQ(neighbour->edges.at("right"), "0x000000 none");
    const auto local = t.CellAfter(open->number, "formats.wbk", "Data", "B2");
    ASSERT_TRUE(local) << t.output;
    EXPECT_EQ(local->name, "Data!Local");
}

}  // namespace
}  // namespace vx::test::session
