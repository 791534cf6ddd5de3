// The simulator in its own process: it reaches the add-in through Excel's
// COMAddIns and hands over its block, and when it dies Excel and the add-in
// stay up.
#include <climits>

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

// How the simulator calls the add-in's object: by vtable through
// IMMConnectExcel, whose proxy comes from the add-in's type library, or late
// bound through IDispatch. Both roads end with a clean census.
struct Road {
    const char* name;
    const char* session;  // in tests/session/data
    const char* connected;  // what the simulator says once it reached the object
};

class SimulatorRoad : public SessionTest, public testing::WithParamInterface<Road> {};

TEST_P(SimulatorRoad, ReachesTheAddInAndHandsOverTheBlock) {
    const Road& road = GetParam();
    const Transcript t = RunSession(CheckoutPath(std::string("tests/session/data/") + road.session));
    ASSERT_FALSE(t.timedOut) << t.output;

    const Transcript::Step* start = t.FindStep("start simulator");
    ASSERT_TRUE(start);
    const std::vector<std::string> sim = Transcript::SimulatorLines(*start);
    EXPECT_TRUE(AnyHas(sim, std::string("step 1 connect: Excel and the add-in's object reached; ") + road.connected))
        << t.output;
    EXPECT_TRUE(AnyHas(sim, std::string("step 2 open workbook: opened ") + CheckoutPath("examples/workbooks/HeaterCalc.wbk")))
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

INSTANTIATE_TEST_SUITE_P(
    Roads, SimulatorRoad,
    testing::Values(Road{"EarlyBound", "handover.session", "calls through IMMConnectExcel"},
                    Road{"LateBound", "handover_late_bound.session", "calls go late bound through IDispatch, as told"}),
    [](const testing::TestParamInfo<Road>& info) { return std::string(info.param.name); });

// Every step after the death answers at once: no wait on the dead process.
void ExpectPromptSteps(const Transcript& t, int from, int to = INT_MAX) {
    for (const Transcript::Step& step : t.steps) {
        if (step.number < from || step.number > to || step.text == "quit") continue;
        EXPECT_LT(Transcript::TimeMs(step), 2000) << "step " << step.number << " " << step.text << "\n" << t.output;
        EXPECT_LT(Transcript::SlowestCallbackMs(step), 1000) << "step " << step.number << "\n" << t.output;
        EXPECT_FALSE(Transcript::Has(step, "failure:")) << "step " << step.number << "\n" << t.output;
    }
}

void ExpectBlockReleasedAtClose(const Transcript& t) {
    const Transcript::Step* close = t.FindStep("close workbook");
    ASSERT_TRUE(close);
    const std::string fullName = CheckoutPath("examples/workbooks/HeaterCalc.wbk");
    EXPECT_TRUE(Transcript::Has(*close, "debug: CAppEventListener::HandleBeforeWorkbookClose")) << t.output;
    EXPECT_TRUE(Transcript::Has(*close, "debug: Removed Workbook " + fullName + " found in the collection")) << t.output;
    EXPECT_TRUE(Transcript::Has(*close, std::string("workbook ") + kWorkbook + ": closed")) << t.output;
}

TEST_F(SimulatorSession, ExcelAndTheAddInOutliveTheSimulator) {
    const Transcript t = RunSession(CheckoutPath("tests/session/data/simulator_dies.session"));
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

// ---- the simulator dies at a step of its own, and a new one takes over ----------------

struct Death {
    const char* name;
    const char* session;     // in tests/session/data
    const char* deathStep;   // the host's step in which the simulator dies
    const char* lastWords;   // what the simulator says as it dies
    const char* feedBorder;  // FEED's cell (B2) after the death; null: not bound before it
};

class SimulatorDeath : public SessionTest, public testing::WithParamInterface<Death> {};

// Each session lets the simulator die (most after FEED was bound to B2), uses
// the ribbon and the commands, closes the workbook, then starts a new
// simulator that hands the block over, binds FEED again and releases its
// block.
TEST_P(SimulatorDeath, ExcelAndTheAddInStayUpAndANewSimulatorTakesOver) {
    const Death& d = GetParam();
    const Transcript t = RunSession(CheckoutPath(std::string("tests/session/data/") + d.session));
    ASSERT_FALSE(t.timedOut) << t.output;
    ASSERT_TRUE(HasRibbon(t)) << t.output;

    const Transcript::Step* death = t.FindStep(d.deathStep);
    ASSERT_TRUE(death);
    EXPECT_TRUE(AnyHas(Transcript::SimulatorLines(*death), d.lastWords)) << t.output;
    EXPECT_TRUE(Transcript::Has(*death, "simulator: ended abruptly")) << t.output;
    if (d.feedBorder) {
        // The binding made before the death stays as it was.
        const auto feed = t.CellAfter(death->number, kWorkbook, "Calculation", "B2");
        ASSERT_TRUE(feed) << t.output;
        EXPECT_EQ(feed->name, "FEED");
        EXPECT_EQ(feed->border, d.feedBorder);
    }

    const Transcript::Step* close = t.FindStep("close workbook", death->number);
    ASSERT_TRUE(close);
    // Every ribbon callback and command up to the close answers at once; node
    // calls into the dead process fail, and are handled as failed node calls.
    ExpectPromptSteps(t, death->number + 1, close->number);
    ExpectBlockReleasedAtClose(t);

    // A new simulator process hands the block over again.
    const Transcript::Step* restart = t.FindStep("start simulator", close->number);
    ASSERT_TRUE(restart);
    EXPECT_TRUE(AnyHas(Transcript::SimulatorLines(*restart), "step 3 hand over: CESetExcelBlockNodes S_OK")) << t.output;
    const auto group = t.ControlAfter(restart->number, "Velmora");
    ASSERT_TRUE(group);
    EXPECT_TRUE(group->Has("visible")) << t.output;
    const auto combo = t.ControlAfter(restart->number, "ComboDefVarClick");
    ASSERT_TRUE(combo);
    EXPECT_EQ(combo->items, (std::vector<std::string>{"FEED", "FLOW1", "DUTY", "TEMPS", "LTEMPS", "K1", "QBLK"}));
    const Transcript::Step* pick = t.FindStep("pick FEED", restart->number);
    ASSERT_TRUE(pick);
    const auto bound = t.CellAfter(pick->number, kWorkbook, "Calculation", "B2");
    ASSERT_TRUE(bound) << t.output;
    EXPECT_EQ(bound->name, "FEED");
    EXPECT_EQ(bound->border, "0x008000");
    const Transcript::Step* release = t.FindStep("continue simulator", restart->number);
    ASSERT_TRUE(release);
    EXPECT_TRUE(AnyHas(Transcript::SimulatorLines(*release),
                       "CEReleasePointers S_OK; references held outside the simulator 0, on 0 nodes"))
        << t.output;
    for (const Transcript::Step& step : t.steps) EXPECT_FALSE(Transcript::Has(step, "failure:")) << step.text;
    EXPECT_EQ(t.exitCode, 0u) << t.output;
    EXPECT_NE(t.output.find("census: no stand-in object is alive"), std::string::npos) << t.output;
}

INSTANTIATE_TEST_SUITE_P(
    Deaths, SimulatorDeath,
    testing::Values(
        Death{"AfterTheHandOver", "simulator_dies_after_handover.session", "start simulator",
              "step 5 pause: exits abruptly", nullptr},
        Death{"DuringAnUpdateRequest", "simulator_dies_in_update.session", "continue simulator",
              "step 7 update FEED B2: exits abruptly while the add-in calls back", "0x008000"},
        Death{"AfterAnUpdateRequest", "simulator_dies_after_update.session", "continue simulator",
              "step 8 update FEED B2 ribbon: exits abruptly", "0xFF0000"},
        Death{"BeforeItsRelease", "simulator_dies_before_release.session", "continue simulator",
              "step 6 release: exits abruptly", "0x008000"}),
    [](const testing::TestParamInfo<Death>& info) { return std::string(info.param.name); });

TEST_F(RibbonSession, RibbonAndCommandsAnswerAtOnceAfterTheSimulatorDied) {
    const Transcript t = RunSession(CheckoutPath("tests/session/data/simulator_dies_ribbon.session"));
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
