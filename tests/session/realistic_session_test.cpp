// A real user's workbook end to end in two processes
// (examples/sessions/realistic.session over examples/workbooks/PlantCalc.wbk):
// besides the block's bound variables it holds the engineer's own ranges,
// constants and formulas, Names of one sheet, Excel's print area and
// AutoFilter, and a solver's hidden Names. The add-in marks and unbinds only
// the cells it bound, goes past every Name that is none of its own, and never
// loses a binding or another program's Name.
#include <set>

#include "platform/identities.h"
#include "session/session_fixture.h"

namespace vx::test::session {
namespace {

constexpr char kBook[] = "PlantCalc.wbk";
constexpr char kSheet[] = "Calculation";
constexpr char kUserBlue[] = "0xC07000";
constexpr char kNone[] = "0x000000 none";

// The cells the block's variables are bound to, and the marks of each class:
// FEED and TEMPS are read, FLOW1 is read and scaled (the scale list wins),
// LTEMPS is TEMPS's length, DUTY is written.
struct Bound {
    const char* cell;
    const char* name;
    const char* colour;
    const char* comment;
};
constexpr Bound kBound[] = {
    {"B2", "FEED", kGreen, "Stream-Var\r\n Stream=S1 Substream=MIXED Variable=TEMP Units=C"},
    {"B3", "FLOW1", kOrange, "Mole-Flow\r\n Stream=S1 Substream=MIXED Component=WATER Units=KMOL/HR"},
    {"B4", "TEMPS", kGreen, "Stream-Vec\r\n Stream=S2"},
    {"B5", "LTEMPS", kGrey, nullptr},  // the length text, from the text library
    {"B6", "DUTY", kBlue, "Heat-Duty\r\n Stream=Q1 Units=KW"},
};

// Every Name that is not a binding of the add-in: the engineer's, Excel's and
// the solver's. None of them may ever change or go.
const std::vector<std::string> kOtherNames = {
    "Assumptions",      "Calculation!Print_Area", "Calculation!Total",      "Calculation!_FilterDatabase",
    "Calculation!solver_adj", "Calculation!solver_opt", "Calculation!solver_typ", "Calculation!solver_val",
    "Data!Ambient",     "Efficiency",             "HeatLoss",               "Prices",
    "Profile",          "Ratio",
};

class RealisticSession : public SessionTest {
protected:
    static void SetUpTestSuite() {
        SessionTest::SetUpTestSuite();
        s_transcript = new Transcript(RunSession(CheckoutPath("examples/sessions/realistic.session")));
    }
    static void TearDownTestSuite() {
        delete s_transcript;
        s_transcript = nullptr;
        SessionTest::TearDownTestSuite();
    }
    void SetUp() override {
        ASSERT_FALSE(T().timedOut) << T().output;
        if (!HasRibbon(T())) GTEST_SKIP() << "the add-in answers no ribbon document yet";
    }

    const Transcript& T() const { return *s_transcript; }
    const Transcript::Step& StepOf(const std::string& text, int from = 1) const {
        const Transcript::Step* step = T().FindStep(text, from);
        EXPECT_TRUE(step) << text << "\n" << T().output;
        return step ? *step : T().StepAt(-1);
    }
    CellLine Cell(int step, const char* cell) const {
        const auto line = T().CellAfter(step, kBook, kSheet, cell);
        EXPECT_TRUE(line) << cell << " after step " << step << "\n" << T().output;
        return line.value_or(CellLine{});
    }
    // A bound cell carries its class's marks: font and comment, and the
    // edges it shares with no other bound cell (left and right); the top and
    // bottom edges are its neighbours' too.
    void ExpectMarked(int step, const Bound& bound) const {
        const CellLine line = Cell(step, bound.cell);
        EXPECT_EQ(line.font, bound.colour) << bound.cell;
        for (const char* side : {"left", "right"})
            EXPECT_EQ(line.edges.count(side) ? line.edges.at(side) : "", std::string(bound.colour) + " double") << bound.cell << " " << side;
        const std::string comment =
            bound.comment ? bound.comment : LibraryText(text::LengthCommentPrefix) + " TEMPS \n Stream=S2";
        EXPECT_EQ(line.comment, comment) << bound.cell;
    }
    // The cells a step changed, as the host lists them ("B3").
    static std::set<std::string> Changed(const Transcript::Step& step) {
        const std::string prefix = std::string("  cell [") + kBook + "]" + kSheet + "!";
        std::set<std::string> cells;
        for (const std::string& line : step.lines) {
            if (!line.starts_with(prefix)) continue;
            cells.insert(line.substr(prefix.size(), line.find(':') - prefix.size()));
        }
        return cells;
    }
    // The Names a step changed or deleted, as the host lists them.
    static std::vector<std::string> NameLines(const Transcript::Step& step) {
        const std::string prefix = std::string("  name [") + kBook + "]";
        std::vector<std::string> names;
        for (const std::string& line : step.lines)
            if (line.starts_with(prefix)) names.push_back(line.substr(prefix.size()));
        return names;
    }
    std::string ComboText(int step) const {
        const auto combo = T().ControlAfter(step, "ComboDefVarClick");
        return combo && combo->values.count("text") ? combo->values.at("text") : "<none>";
    }

    static Transcript* s_transcript;
};

Transcript* RealisticSession::s_transcript = nullptr;

TEST_F(RealisticSession, RunsToItsEndWithTheSimulatorsCensusClean) {
    EXPECT_EQ(T().exitCode, 0u) << T().output;
    EXPECT_NE(T().output.find("session: passed"), std::string::npos) << T().output;
    EXPECT_TRUE(Transcript::Has(StepOf("continue simulator"), "references held outside the simulator 0"))
        << T().output;
    EXPECT_NE(T().output.find("census: no stand-in object is alive"), std::string::npos) << T().output;
}

// The workbook's first Name in Excel's order, Assumptions, is on the Data
// sheet, where Excel's Range raises; Refresh goes past it, and past every
// other Name that is none of the add-in's, to the last one, TEMPS: each bound
// cell is marked by its class, TEMPS's last (its cell's four edges are its
// own green). Nothing else changes: the price table, the sheet's Total, the
// print area and the cells the solver works with keep their formatting.
TEST_F(RealisticSession, RefreshGoesPastEveryOtherNameAndMarksOnlyTheBoundCells) {
    const auto& refresh = StepOf("press ButtonRefreshClick");
    for (const Bound& bound : kBound) ExpectMarked(refresh.number, bound);
    const CellLine temps = Cell(refresh.number, "B4");
    for (const char* side : {"top", "bottom"}) EXPECT_EQ(temps.edges.at(side), std::string(kGreen) + " double");
    for (const std::string& cell : Changed(refresh))
        EXPECT_TRUE(cell >= "B2" && cell <= "B6" && cell.size() == 2) << cell << " changed\n" << T().output;
    EXPECT_TRUE(NameLines(refresh).empty()) << T().output;
    for (const char* cell : {"D2", "E3", "E4"}) {
        const CellLine price = Cell(refresh.number, cell);
        EXPECT_EQ(price.border, kBlack) << cell;
        EXPECT_EQ(price.lineStyle, "continuous") << cell;
        EXPECT_EQ(price.font, kUserBlue) << cell;
    }
    const CellLine total = Cell(refresh.number, "B8");
    EXPECT_EQ(total.lineStyle, "continuous");
    EXPECT_EQ(ComboText(refresh.number), "");  // A1 carries no Name
}

// Cancel next to bound neighbours: TEMPS's Name and marks go, and with them
// the edges B4 shares with FLOW1 above and LTEMPS below; both keep their
// Names and their other marks.
TEST_F(RealisticSession, CancelNextToBoundNeighboursTakesOnlyTheSharedEdges) {
    const auto& cancel = StepOf("press ButtonCancelClick");
    EXPECT_EQ(NameLines(cancel), std::vector<std::string>{"TEMPS: deleted"}) << T().output;
    const CellLine temps = Cell(cancel.number, "B4");
    EXPECT_EQ(temps.name, "none");
    EXPECT_EQ(temps.lineStyle, "none");
    EXPECT_EQ(temps.font, kBlack);
    EXPECT_EQ(temps.comment, std::nullopt);
    EXPECT_EQ(Cell(cancel.number, "B3").edges.at("bottom"), kNone);
    EXPECT_EQ(Cell(cancel.number, "B5").edges.at("top"), kNone);
    ExpectMarked(cancel.number, kBound[1]);
    ExpectMarked(cancel.number, kBound[3]);
    EXPECT_EQ(ComboText(cancel.number), "");
}

// K1 is a cell reference, which Excel refuses as a name. Picked for FEED's
// cell, it is warned about once, and FEED keeps its Name and its marks.
TEST_F(RealisticSession, ARefusedNamePickedOverABindingLeavesItBound) {
    const auto& refused = StepOf("pick K1");
    EXPECT_TRUE(Transcript::Has(refused, "box: \"" + LibraryText(text::ComboTextRejectedCaption) + "\" \"" +
                                             LibraryText(text::ComboTextRejected) + "\" -> OK"))
        << T().output;
    EXPECT_TRUE(NameLines(refused).empty()) << T().output;
    EXPECT_TRUE(Changed(refused).empty()) << T().output;
    EXPECT_EQ(Cell(refused.number, "B2").name, "FEED");
    ExpectMarked(refused.number, kBound[0]);
}

// DUTY's cell is also the solver's objective, a hidden Name of the sheet that
// Excel answers first for the cell. The combo box shows DUTY; Cancel removes
// DUTY's Name and marks, and the solver's Name stays on the cell.
TEST_F(RealisticSession, CancelOnTheSolversCellRemovesOnlyTheVariablesName) {
    const auto& select = StepOf("select B6");
    EXPECT_EQ(ComboText(select.number), "DUTY");
    const auto& cancel = StepOf("press ButtonCancelClick", select.number);
    EXPECT_EQ(NameLines(cancel), std::vector<std::string>{"DUTY: deleted"}) << T().output;
    const CellLine duty = Cell(cancel.number, "B6");
    EXPECT_EQ(duty.name, "Calculation!solver_opt");
    EXPECT_EQ(duty.lineStyle, "none");
    EXPECT_EQ(duty.comment, std::nullopt);
    EXPECT_EQ(ComboText(cancel.number), "");
}

// The second Refresh draws the edges the Cancels took from the bound
// neighbours again; the unbound cells keep only those shared edges. B6 has no
// variable any more (only the solver's Name): the combo box stays empty.
TEST_F(RealisticSession, TheSecondRefreshDrawsTheNeighboursEdgesAgain) {
    const auto& first = StepOf("press ButtonRefreshClick");
    const auto& refresh = StepOf("press ButtonRefreshClick", first.number + 1);
    ExpectMarked(refresh.number, kBound[0]);
    ExpectMarked(refresh.number, kBound[1]);
    ExpectMarked(refresh.number, kBound[3]);
    EXPECT_EQ(Cell(refresh.number, "B3").edges.at("bottom"), std::string(kOrange) + " double");
    EXPECT_EQ(Cell(refresh.number, "B5").edges.at("top"), std::string(kGrey) + " double");
    EXPECT_EQ(Cell(refresh.number, "B5").edges.at("bottom"), std::string(kGrey) + " double");
    for (const char* unbound : {"B4", "B6"}) {
        const CellLine cell = Cell(refresh.number, unbound);
        EXPECT_EQ(cell.font, kBlack) << unbound;
        EXPECT_EQ(cell.comment, std::nullopt) << unbound;
        for (const char* side : {"left", "right"}) EXPECT_EQ(cell.edges.at(side), kNone) << unbound;
    }
    EXPECT_EQ(Cell(refresh.number, "B6").edges.at("bottom"), kNone);
    EXPECT_TRUE(NameLines(refresh).empty()) << T().output;
    EXPECT_EQ(ComboText(refresh.number), "");
}

// Over the whole session, no Name of the engineer's, of Excel's or of the
// solver's changed or went, and none of their formatted cells changed.
TEST_F(RealisticSession, NoOtherNameNorItsFormattingIsEverTouched) {
    const auto& start = StepOf("start simulator");
    for (const Transcript::Step& step : T().steps) {
        if (step.number <= start.number) continue;
        for (const std::string& line : NameLines(step)) {
            const std::string name = line.substr(0, line.find(':'));
            EXPECT_EQ(std::find(kOtherNames.begin(), kOtherNames.end(), name), kOtherNames.end())
                << "step " << step.number << ": " << line;
        }
        for (const std::string& cell : Changed(step)) {
            EXPECT_FALSE((cell[0] == 'D' || cell[0] == 'E') && cell.size() == 2 && cell[1] <= '4')
                << "step " << step.number << ": the price table's " << cell;
            EXPECT_NE(cell, "B8") << "step " << step.number;
            EXPECT_NE(cell, "B9") << "step " << step.number;
        }
    }
}

}  // namespace
}  // namespace vx::test::session
