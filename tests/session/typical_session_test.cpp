// The typical road of the add-in's users, end to end in two processes: the
// demo's own session (examples/sessions/typical.session), checked step by
// step against what the add-in must do.
#include <objbase.h>

#include "platform/identities.h"
#include "session/session_fixture.h"

namespace vx::test::session {
namespace {

constexpr char kBook[] = "HeaterCalc.wbk";
constexpr char kSheet[] = "Calculation";

// The block's variables in its own order, each vector followed by its length.
const std::vector<std::string> kAllVariables = {"FEED", "FLOW1", "DUTY", "TEMPS", "LTEMPS", "K1", "QBLK"};

struct Button {
    const char* id;
    int label;  // also the screen tip; the super tip is the next number
};
constexpr Button kButtons[] = {
    {"ButtonDefVarClick", text::DefineLabel},   {"ButtonCancelClick", text::CancelLabel},
    {"ButtonDeleteClick", text::DeleteLabel},   {"ButtonRefreshClick", text::RefreshLabel},
    {"ButtonChangedClick", text::ChangedLabel}, {"ButtonHelpClick", text::HelpLabel},
};

class TypicalSession : public SessionTest {
protected:
    static void SetUpTestSuite() {
        SessionTest::SetUpTestSuite();
        s_transcript = new Transcript(RunSession(CheckoutPath("examples/sessions/typical.session")));
    }
    static void TearDownTestSuite() {
        delete s_transcript;
        s_transcript = nullptr;
        SessionTest::TearDownTestSuite();
    }
    void SetUp() override {
        const Transcript& t = *s_transcript;
        ASSERT_FALSE(t.timedOut) << t.output;
        if (!HasRibbon(t)) GTEST_SKIP() << "the add-in answers no ribbon document yet";
        CLSID wizard{};
        if (FAILED(CLSIDFromProgID(kWizardProgId, &wizard))) GTEST_SKIP() << "no wizard component is installed";
    }

    const Transcript& T() const { return *s_transcript; }
    const Transcript::Step& StepOf(const std::string& text, int from = 1) const {
        const Transcript::Step* step = T().FindStep(text, from);
        EXPECT_TRUE(step) << text;
        return step ? *step : T().StepAt(-1);
    }
    void ExpectCell(int step, const char* cell, const std::string& name, const char* colour, const char* style,
                    const std::optional<std::string>& comment) const {
        const auto line = T().CellAfter(step, kBook, kSheet, cell);
        ASSERT_TRUE(line) << cell << " after step " << step << "\n" << T().output;
        EXPECT_EQ(line->name, name) << cell;
        EXPECT_EQ(line->border, colour) << cell;
        EXPECT_EQ(line->lineStyle, style) << cell;
        EXPECT_EQ(line->font, colour) << cell;
        EXPECT_EQ(line->comment, comment) << cell;
    }
    std::vector<std::string> ComboItems(int step) const {
        const auto combo = T().ControlAfter(step, "ComboDefVarClick");
        return combo ? combo->items : std::vector<std::string>{};
    }
    std::string ComboText(int step) const {
        const auto combo = T().ControlAfter(step, "ComboDefVarClick");
        return combo && combo->values.count("text") ? combo->values.at("text") : "<none>";
    }

    static Transcript* s_transcript;
};

Transcript* TypicalSession::s_transcript = nullptr;

TEST_F(TypicalSession, TheHandedOverBlockShowsTheGroupWithTheBlocksVariables) {
    const auto& start = StepOf("start simulator");
    const auto sim = Transcript::SimulatorLines(start);
    ASSERT_GE(sim.size(), 5u) << T().output;
    EXPECT_NE(sim[2].find("open workbook: opened"), std::string::npos) << sim[2];
    EXPECT_NE(sim[3].find("hand over: CESetExcelBlockNodes S_OK"), std::string::npos) << sim[3];
    EXPECT_NE(sim[4].find("GetBlockMainNode S_OK, the block's own main node"), std::string::npos) << sim[4];

    const auto group = T().ControlAfter(start.number, "Velmora");
    ASSERT_TRUE(group);
    EXPECT_TRUE(group->Has("visible"));
    EXPECT_EQ(ComboItems(start.number), kAllVariables);
    EXPECT_EQ(ComboText(start.number), "");  // A1 is active and carries no Name
    const auto combo = T().ControlAfter(start.number, "ComboDefVarClick");
    EXPECT_EQ(combo->values.at("supertip"), LibraryText(text::ComboSuperTip));
    for (const Button& button : kButtons) {
        const auto line = T().ControlAfter(start.number, button.id);
        ASSERT_TRUE(line) << button.id;
        EXPECT_EQ(line->values.at("label"), LibraryText(button.label)) << button.id;
        EXPECT_EQ(line->values.at("screentip"), LibraryText(button.label)) << button.id;
        EXPECT_EQ(line->values.at("supertip"), LibraryText(button.label + 1)) << button.id;
        EXPECT_EQ(line->values.at("image"), "32x32") << button.id;
    }
}

TEST_F(TypicalSession, PickingANameBindsAndMarksTheActiveCellByItsClass) {
    const int feed = StepOf("pick FEED").number;
    ExpectCell(feed, "B2", "FEED", kGreen, "double", "Stream-Var\r\n Stream=S1 Substream=MIXED Variable=TEMP Units=C");
    EXPECT_EQ(ComboText(feed), "FEED");
    // FLOW1 is read and scaled: the scale list wins.
    ExpectCell(StepOf("pick FLOW1").number, "B3", "FLOW1", kOrange, "double",
               "Mole-Flow\r\n Stream=S1 Substream=MIXED Component=WATER Units=KMOL/HR");
    ExpectCell(StepOf("pick TEMPS").number, "B4", "TEMPS", kGreen, "double", "Stream-Vec\r\n Stream=S2");
    // A vector's length: grey, and the vector's fields behind the length text.
    ExpectCell(StepOf("pick LTEMPS").number, "B5", "LTEMPS", kGrey, "double",
               LibraryText(text::LengthCommentPrefix) + " TEMPS \n Stream=S2");
}

// K1 is a cell reference, which Excel refuses as a name: the combo box's
// road warns once and binds nothing.
TEST_F(TypicalSession, ANameThatExcelRefusesIsWarnedAboutAndBindsNothing) {
    const auto& refused = StepOf("pick K1");
    EXPECT_TRUE(Transcript::Has(refused, "box: \"" + LibraryText(text::ComboTextRejectedCaption) + "\" \"" +
                                             LibraryText(text::ComboTextRejected) + "\" -> OK"))
        << T().output;
    // B6 shows only the bottom edge of B5 above it, which the two share.
    const auto b6 = T().CellAfter(refused.number, kBook, kSheet, "B6");
    ASSERT_TRUE(b6) << T().output;
    EXPECT_EQ(b6->name, "none");
    EXPECT_EQ(b6->font, kBlack);
    EXPECT_EQ(b6->comment, std::nullopt);
    EXPECT_EQ(b6->edges.at("top"), std::string(kGrey) + " double");
    for (const char* side : {"left", "bottom", "right"}) EXPECT_EQ(b6->edges.at(side), "0x000000 none");
}

TEST_F(TypicalSession, TheWizardLaunchedByDefineBindsTheActiveCell) {
    EXPECT_FALSE(Transcript::Has(StepOf("press ButtonDefVarClick"), "failure:")) << T().output;
    EXPECT_FALSE(Transcript::Has(StepOf("wizard type QBLK"), "failure:")) << "the wizard's dialog did not open\n"
                                                                          << T().output;
    // The wizard's event binds the name typed into it; QBLK is a write variable.
    ExpectCell(StepOf("wizard OK").number, "B7", "QBLK", kBlue, "double",
               "Block-Var\r\n Block=B1 Variable=QCALC Sentence=PARAM Units=KW");
}

TEST_F(TypicalSession, DeleteAsksAndRemovesTheVectorWithItsLength) {
    const auto& erase = StepOf("press ButtonDeleteClick");
    const std::string question = LibraryText(text::DeleteQuestion);
    EXPECT_TRUE(Transcript::Has(erase, "box: \"" + question + "\" \"" + question + "TEMPS ? \" -> OK")) << T().output;
    ExpectCell(erase.number, "B4", "none", kBlack, "none", std::nullopt);
    ExpectCell(erase.number, "B5", "none", kBlack, "none", std::nullopt);
    const std::vector<std::string> left = {"FEED", "FLOW1", "DUTY", "K1", "QBLK"};
    EXPECT_EQ(ComboItems(erase.number), left);
    // The variable left the simulator's block: one DeleteRow across the boundary.
    EXPECT_TRUE(Transcript::Has(erase, "DeleteRow 1")) << T().output;
}

// Refresh marks every bound cell again. Two neighbours share the edge between
// them, as in Excel: B2's bottom edge is FLOW1's (B3, marked after it), and
// Delete took B3's bottom edge with B4's marks. Refresh draws that edge again,
// which is the top edge of the unbound B4 too; no other cell changes.
TEST_F(TypicalSession, RefreshMarksEveryBoundCellAgain) {
    const auto& refresh = StepOf("press ButtonRefreshClick");
    const auto feed = T().CellAfter(refresh.number, kBook, kSheet, "B2");
    ASSERT_TRUE(feed) << T().output;
    EXPECT_EQ(feed->name, "FEED");
    EXPECT_EQ(feed->font, kGreen);
    for (const char* side : {"top", "left", "right"}) EXPECT_EQ(feed->edges.at(side), std::string(kGreen) + " double");
    EXPECT_EQ(feed->edges.at("bottom"), std::string(kOrange) + " double");
    EXPECT_EQ(feed->comment, "Stream-Var\r\n Stream=S1 Substream=MIXED Variable=TEMP Units=C");
    ExpectCell(refresh.number, "B3", "FLOW1", kOrange, "double",
               "Mole-Flow\r\n Stream=S1 Substream=MIXED Component=WATER Units=KMOL/HR");
    const auto unbound = T().CellAfter(refresh.number, kBook, kSheet, "B4");
    ASSERT_TRUE(unbound) << T().output;
    EXPECT_EQ(unbound->name, "none");
    EXPECT_EQ(unbound->edges.at("top"), std::string(kOrange) + " double");
    for (const char* side : {"left", "bottom", "right"}) EXPECT_EQ(unbound->edges.at(side), "0x000000 none");
    int changed = 0;
    for (const std::string& line : refresh.lines) changed += line.starts_with("  cell ");
    EXPECT_EQ(changed, 2) << T().output;
    EXPECT_EQ(ComboText(refresh.number), "");  // B4 is active and unbound since Delete
}

TEST_F(TypicalSession, TheSimulatorsUpdatesRemarkCellsAfterItsEdits) {
    const auto& updates = StepOf("continue simulator");
    const auto sim = Transcript::SimulatorLines(updates);
    auto simHas = [&](const std::string& text) {
        for (const std::string& line : sim) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    };
    EXPECT_TRUE(simHas("update FEED B2: UpdateExcel(0) S_OK")) << T().output;
    EXPECT_TRUE(simHas("update FEED B2 ribbon: UpdateExcel(1) S_OK")) << T().output;
    // No toolbar object is ever registered: the toolbar check fails.
    EXPECT_TRUE(simHas("update FEED B2 toolbar expect E_FAIL: UpdateExcel(-1) E_FAIL")) << T().output;
    EXPECT_TRUE(simHas("new var DUTY: SetNewVarName S_OK")) << T().output;
    EXPECT_FALSE(simHas("failure:")) << T().output;
    // FEED moved from the read to the write list: green turns blue.
    ExpectCell(updates.number, "B2", "FEED", kBlue, "double",
               "Stream-Var\r\n Stream=S1 Substream=MIXED Variable=TEMP Units=C");
    // DUTY was bound to the active cell, then left the block: its marks went,
    // its Name stayed.
    ExpectCell(updates.number, "B4", "DUTY", kBlack, "none", std::nullopt);
    EXPECT_EQ(ComboText(updates.number), "DUTY");
    const std::vector<std::string> left = {"FEED", "FLOW1", "K1", "QBLK"};
    EXPECT_EQ(ComboItems(updates.number), left);
}

TEST_F(TypicalSession, ClosingTheWorkbookReleasesTheBlock) {
    const auto& close = StepOf("close workbook");
    EXPECT_TRUE(Transcript::Has(close, "debug: Removed Workbook " + CheckoutPath("examples/workbooks/HeaterCalc.wbk") +
                                           " found in the collection"))
        << T().output;
    EXPECT_TRUE(Transcript::Has(close, std::string("workbook ") + kBook + ": closed")) << T().output;
    const auto& end = StepOf("continue simulator", close.number);
    const auto sim = Transcript::SimulatorLines(end);
    ASSERT_GE(sim.size(), 2u) << T().output;
    EXPECT_NE(sim[0].find("census: references held outside the simulator 0,"), std::string::npos) << sim[0];
    EXPECT_NE(sim[1].find("CEReleasePointers S_OK; references held outside the simulator 0,"), std::string::npos)
        << sim[1];
    EXPECT_TRUE(Transcript::Has(end, "simulator: ended (exit code 0)")) << T().output;
}

TEST_F(TypicalSession, QuitShutsTheAddInDownAndLeavesNothingBehind) {
    EXPECT_NE(T().output.find("add-in VuriRirivIriZaZUD64.MMConnectExcel.38: OnBeginShutdown S_OK, OnDisconnection S_OK"),
              std::string::npos)
        << T().output;
    EXPECT_NE(T().output.find("census: no stand-in object is alive"), std::string::npos) << T().output;
    EXPECT_NE(T().output.find("session: passed"), std::string::npos) << T().output;
    EXPECT_EQ(T().exitCode, 0u);
}

}  // namespace
}  // namespace vx::test::session
