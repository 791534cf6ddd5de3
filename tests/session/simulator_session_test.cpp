// The simulator in its own process: it reaches the add-in through Excel's
// COMAddIns and hands over its block, and when it dies Excel and the add-in
// stay up.
#include "session/session_fixture.h"

namespace vx::test::session {
namespace {

constexpr char kWorkbook[] = "HeaterCalc.wbk";

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

bool AnyHas(const std::vector<std::string>& lines, const std::string& text) {
    return Joined(lines).find(text) != std::string::npos;
}

class SimulatorSession : public SessionTest {};

TEST_F(SimulatorSession, ReachesTheAddInAndHandsOverTheBlock) {
    const Transcript t = RunSession(SourcePath("tests/session/data/handover.session"));
    ASSERT_FALSE(t.timedOut) << t.output;

    const Transcript::Step* start = t.FindStep("start simulator");
    ASSERT_TRUE(start);
    const std::vector<std::string> sim = Transcript::SimulatorLines(*start);
    EXPECT_TRUE(AnyHas(sim, "step 1 connect: Excel and the add-in's object reached")) << t.output;
    EXPECT_TRUE(AnyHas(sim, std::string("step 2 open workbook: opened ") + SourcePath("examples/workbooks/HeaterCalc.wbk")))
        << t.output;
    // Attaching the block reads its Input lists across the process boundary.
    EXPECT_TRUE(AnyHas(sim, "step 3 hand over: CESetExcelBlockNodes S_OK; node calls ")) << t.output;
    EXPECT_TRUE(AnyHas(sim, "FindChild")) << t.output;
    // The main node comes back to its own process as the node itself.
    EXPECT_TRUE(AnyHas(sim, "step 4 main node: GetBlockMainNode S_OK, the block's own main node")) << t.output;
    EXPECT_GT(Transcript::NodeCalls(*start), 0);
    // The workbook that the simulator opened is Excel's active one: the
    // user selects in it.
    const Transcript::Step* select = t.FindStep("select B2");
    ASSERT_TRUE(select);
    EXPECT_FALSE(Transcript::Has(*select, "failure:")) << t.output;
    if (HasRibbon(t)) {
        const auto group = t.ControlAfter(start->number, "Velmora");
        ASSERT_TRUE(group);
        EXPECT_TRUE(group->Has("visible")) << t.output;
    }

    // After CEReleasePointers the add-in holds no node of the block.
    const Transcript::Step* release = t.FindStep("continue simulator");
    ASSERT_TRUE(release);
    EXPECT_TRUE(AnyHas(Transcript::SimulatorLines(*release),
                       "CEReleasePointers S_OK; references held outside the simulator 0, on 0 nodes"))
        << t.output;
    EXPECT_TRUE(Transcript::Has(*release, "simulator: ended (exit code 0)")) << t.output;
    EXPECT_EQ(t.exitCode, 0u) << t.output;
    EXPECT_NE(t.output.find("census: no stand-in object is alive"), std::string::npos) << t.output;
}

// Every step after the death answers at once: no wait on the dead process.
void ExpectPromptSteps(const Transcript& t, int from) {
    for (const Transcript::Step& step : t.steps) {
        if (step.number < from || step.text == "quit") continue;
        EXPECT_LT(Transcript::TimeMs(step), 2000) << "step " << step.number << " " << step.text << "\n" << t.output;
        EXPECT_LT(Transcript::SlowestCallbackMs(step), 1000) << "step " << step.number << "\n" << t.output;
        EXPECT_FALSE(Transcript::Has(step, "failure:")) << "step " << step.number << "\n" << t.output;
    }
}

void ExpectBlockReleasedAtClose(const Transcript& t) {
    const Transcript::Step* close = t.FindStep("close workbook");
    ASSERT_TRUE(close);
    const std::string fullName = SourcePath("examples/workbooks/HeaterCalc.wbk");
    EXPECT_TRUE(Transcript::Has(*close, "debug: CAppEventListener::HandleBeforeWorkbookClose")) << t.output;
    EXPECT_TRUE(Transcript::Has(*close, "debug: Removed Workbook " + fullName + " found in the collection")) << t.output;
    EXPECT_TRUE(Transcript::Has(*close, std::string("workbook ") + kWorkbook + ": closed")) << t.output;
}

TEST_F(SimulatorSession, ExcelAndTheAddInOutliveTheSimulator) {
    const Transcript t = RunSession(SourcePath("tests/session/data/simulator_dies.session"));
    ASSERT_FALSE(t.timedOut) << t.output;

    const Transcript::Step* death = t.FindStep("continue simulator");
    ASSERT_TRUE(death);
    EXPECT_TRUE(AnyHas(Transcript::SimulatorLines(*death), "step 6 move FEED READ_VAR WRITE_VAR: exits abruptly"))
        << t.output;
    EXPECT_TRUE(Transcript::Has(*death, "simulator: ended abruptly")) << t.output;
    ExpectPromptSteps(t, death->number + 1);
    ExpectBlockReleasedAtClose(t);
    EXPECT_EQ(t.exitCode, 0u) << t.output;
    EXPECT_NE(t.output.find("census: no stand-in object is alive"), std::string::npos) << t.output;
}

class RibbonSession : public SessionTest {};

TEST_F(RibbonSession, RibbonAndCommandsAnswerAtOnceAfterTheSimulatorDied) {
    const Transcript t = RunSession(SourcePath("tests/session/data/simulator_dies_ribbon.session"));
    ASSERT_FALSE(t.timedOut) << t.output;
    if (!HasRibbon(t)) GTEST_SKIP() << "the add-in answers no ribbon document yet";

    const Transcript::Step* death = t.FindStep("continue simulator");
    ASSERT_TRUE(death);
    EXPECT_TRUE(Transcript::Has(*death, "simulator: ended abruptly")) << t.output;
    ExpectPromptSteps(t, death->number + 1);
    // The bound cell keeps its marks; the group stays as it was.
    const auto feed = t.CellAfter(death->number + 1, kWorkbook, "Calculation", "B2");
    ASSERT_TRUE(feed);
    EXPECT_EQ(feed->name, "FEED");
    const auto group = t.ControlAfter(death->number + 1, "Velmora");
    ASSERT_TRUE(group);
    EXPECT_TRUE(group->Has("visible")) << t.output;
    ExpectBlockReleasedAtClose(t);
    EXPECT_EQ(t.exitCode, 0u) << t.output;
}

}  // namespace
}  // namespace vx::test::session
