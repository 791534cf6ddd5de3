// The fault matrix: every step of the typical road, with each Excel member
// and each node operation that the step really calls failing in turn, once
// with an error and once with a null result. Which members a step calls is
// recorded from a clean run of the step, not listed by hand.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/simnode_typelib.h"
#include "controller/VelXl.h"
#include "controller/controller_fixture.h"
#include "events/AppEventListener.h"
#include "fault_matrix/road.h"
#include "helplauncher/help_probe.h"
#include "platform/sim_node.h"
#include "wizard/wizard_probe.h"

namespace vx::test {
namespace {

namespace wizard = standin::wizard;
namespace help = standin::help;

constexpr char kNodeSide[] = "node";

// The codes the faults strike with: Excel raises its own error through
// EXCEPINFO (vtable methods of Office return it), and a node call into a
// simulator that is gone fails with an RPC error.
constexpr HRESULT kExcelFault = kExcelObjectError;
constexpr HRESULT kNodeFault = RPC_E_DISCONNECTED;

// One member a step calls: an Excel member ("Workbook.FullName") or a node
// operation ("node.GetItem"), whether it is reached through Invoke, and the
// type of its result (VT_EMPTY: none, so that it has no null result; node
// operations with a result say VT_UNKNOWN, whatever they answer).
struct Callee {
    std::string kind;
    std::string member;
    bool invoked = false;
    VARTYPE result = VT_EMPTY;
    std::string Name() const { return kind + "." + member; }
};

// How a member fails: with an error as its caller meets it (Excel raises
// through EXCEPINFO; a vtable method and a node operation return it), with
// the same code returned plainly by Invoke, or with a null result.
enum class FaultMode { Error, Returned, Null };

struct Case {
    const Callee* callee;
    FaultMode mode;
    std::string Name() const {
        static const char* const kModes[] = {" error", " returned error", " null"};
        return callee->Name() + kModes[static_cast<int>(mode)];
    }
    bool IsNode() const { return callee->kind == kNodeSide; }
};

using Action = std::function<void(Road&)>;
using Check = std::function<void(Road&, const Case&)>;

// One step of the road: what the user does first without faults, the step
// itself (faulted), and what must hold after a faulted run.
struct Step {
    const char* name;
    Action before;
    Action act;
    Check check;
};

// ---- faults -------------------------------------------------------------------------

void Arm(Road& road, const Case& c) {
    kit::FailOptions options;
    if (c.mode == FaultMode::Null) options.nullOf = c.callee->result;
    if (c.IsNode()) {
        ForEachNodeObject(road.block, [&](simnode::StandinObject& object) {
            object.Fail(c.callee->member, kNodeFault, options);
        });
        return;
    }
    options.returned = c.mode == FaultMode::Returned;
    excel::FailEveryMember(c.callee->kind, c.callee->member, kExcelFault, options);
}

// ---- the road -----------------------------------------------------------------------

void Nothing(Road&) {}

const std::vector<Step>& Steps();
void ExpectTheRoadGoesOn(Road& road);

// Runs the road up to the step (without faults) and the step's own user
// actions that lead to it.
void RunUpTo(Road& road, size_t index) {
    for (size_t i = 0; i < index; ++i) {
        Steps()[i].before(road);
        Steps()[i].act(road);
    }
    Steps()[index].before(road);
    road.ForgetCalls();
}

// ---- recording what a step calls ----------------------------------------------------

// The node operations, the query for the node's own interface, and Invoke,
// by which the add-in fetches and reads list elements (a failing Invoke
// stands for the proxy of a simulator that is gone).
constexpr const char* kNodeOperations[] = {"GetName",   "GetValue",       "PutValue", "GetAttribute", "GetChildren",
                                           "FindChild", "SetWriteFlag",   "GetCount", "GetItem",      "GetLabel",
                                           "FindLabel", "DeleteRow",      "QueryInterface", "Invoke"};

bool NodeOperationHasResult(const std::string& operation) {
    return operation != "PutValue" && operation != "SetWriteFlag" && operation != "DeleteRow" &&
           operation != "QueryInterface" && operation != "Invoke";
}

std::vector<Callee> RecordCallees(size_t index) {
    Road road;
    RunUpTo(road, index);
    std::map<std::string, long> before;
    for (const char* operation : kNodeOperations) before[operation] = simnode::Tally(operation);
    std::vector<Callee> callees;
    {
        excel::CallRecorder recorder(true);
        Steps()[index].act(road);
        for (const excel::RecordedCall& call : recorder.Calls()) {
            auto known = std::find_if(callees.begin(), callees.end(), [&](const Callee& callee) {
                return callee.kind == call.kind && callee.member == call.member;
            });
            if (known == callees.end()) {
                callees.push_back({call.kind, call.member, !call.vtable, call.result});
                continue;
            }
            if (known->result == VT_EMPTY) known->result = call.result;
            known->invoked = known->invoked || !call.vtable;
        }
    }
    for (const char* operation : kNodeOperations) {
        if (simnode::Tally(operation) == before[operation]) continue;
        callees.push_back({kNodeSide, operation, false, NodeOperationHasResult(operation) ? VT_UNKNOWN : VT_EMPTY});
    }
    return callees;
}

// ---- the matrix ---------------------------------------------------------------------

class FaultMatrix : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(wizard::Register());
        ASSERT_TRUE(help::Register());
        LoadStandInTextLibrary();
    }
    static void TearDownTestSuite() {
        wizard::Unregister();
        help::Unregister();
    }
    void SetUp() override {
        wizard::ForgetCalls();
        help::ForgetCalls();
    }

    SimNodeTypeLib m_simNodeLibrary;
};

TEST_F(FaultMatrix, EveryStepSurvivesEveryMemberItCallsFailing) {
    size_t pairs = 0;
    size_t cases[3] = {};
    for (size_t index = 0; index < Steps().size(); ++index) {
        const Step& step = Steps()[index];
        const std::vector<Callee> callees = RecordCallees(index);
        pairs += callees.size();
        std::printf("[ matrix   ] %s, %zu members:", step.name, callees.size());
        for (const Callee& callee : callees) std::printf(" %s", callee.Name().c_str());
        // The step without a fault first: the checks then describe the clean
        // road.
        static const Callee kNoFault{"no", "fault"};
        std::vector<Case> stepCases{{&kNoFault, FaultMode::Error}};
        for (const Callee& callee : callees) {
            stepCases.push_back({&callee, FaultMode::Error});
            if (callee.invoked) stepCases.push_back({&callee, FaultMode::Returned});
            if (callee.result != VT_EMPTY) stepCases.push_back({&callee, FaultMode::Null});
        }
        for (const Case& c : stepCases) {
            const std::string what = std::string(step.name) + ", " + c.Name();
            SCOPED_TRACE(what);
            const simnode::Census nodes = simnode::TakeCensus();
            wizard::ForgetCalls();
            help::ForgetCalls();
            {
                Road road;
                RunUpTo(road, index);
                {
                    kit::FaultScope faults;
                    if (c.callee != &kNoFault) Arm(road, c);
                    step.act(road);
                }
                EXPECT_TRUE(road.Escaped().empty()) << road.Escaped().front();
                step.check(road, c);
                if (index + 2 < Steps().size()) ExpectTheRoadGoesOn(road);
            }
            ExpectCensusAtBaseline(nodes, what);
            if (c.callee != &kNoFault) ++cases[static_cast<int>(c.mode)];
        }
        std::printf("; %zu cases\n", stepCases.size() - 1);
    }
    std::printf("[ matrix   ] %zu steps, %zu (step, member) pairs, %zu cases: %zu errors, %zu returned errors, "
                "%zu null results\n",
                Steps().size(), pairs, cases[0] + cases[1] + cases[2], cases[0], cases[1], cases[2]);
}

// ---- what the add-in owes each fault -------------------------------------------------------------

using Names = std::initializer_list<const char*>;

// Whether the case fails one of these members ("Workbook.FullName",
// "node.GetItem") with an error (E), a null result (N) or either (A).
bool Struck(const Case& c, Names names) {
    for (const char* name : names)
        if (c.callee->Name() == name) return true;
    return false;
}
bool E(const Case& c, Names names) { return c.mode != FaultMode::Null && Struck(c, names); }
bool N(const Case& c, Names names) { return c.mode == FaultMode::Null && Struck(c, names); }
bool A(const Case& c, Names names) { return Struck(c, names); }

// Every call of the step answered S_OK, apart from the calls named.
void ExpectAnsweredOk(const Road& r, std::set<std::string> others = {}) {
    for (const BoundaryAnswer& answer : r.Answers()) {
        if (others.count(answer.call)) continue;
        EXPECT_EQ(answer.hr, S_OK) << answer.call;
    }
}

HRESULT AnswerOf(const Road& r, const std::string& call) {
    const auto answers = r.AnswersOf(call);
    EXPECT_FALSE(answers.empty()) << call << " was not called";
    return answers.empty() ? E_UNEXPECTED : answers.front()->hr;
}

// The code a raised Excel error leaves a COM method with: the fault's own,
// or E_POINTER for a member called on the Nothing that a null result gave.
HRESULT Raised(const Case& c) { return c.mode == FaultMode::Null ? E_POINTER : kExcelFault; }

bool Marked(const Road& r, const char* cell, std::uint32_t colour) {
    const excel::CellState state = r.Cell(cell);
    return state.borderColor == colour && state.borderLineStyle == xlDouble && state.fontColor == colour;
}
bool Unmarked(const Road& r, const char* cell) {
    const excel::CellState state = r.Cell(cell);
    return state.borderColor == 0 && state.borderLineStyle == xlLineStyleNone && state.fontColor == 0;
}

constexpr std::uint32_t kGreen = 0x008000, kBlue = 0xFF0000, kDarkRed = 0x000080;

// Marking members whose error ends a marking (and what called it).
constexpr Names kMarkingMembers = {"Range.Borders",    "Range.Font", "Range.Comment",    "Borders.Color",
                                   "Borders.LineStyle", "Font.Color", "Range.AddComment", "Comment.Text",
                                   "Comment.Delete"};
bool MarkingFails(const Case& c) { return E(c, kMarkingMembers); }
// Excel answers no border collection or no font: the marking is no-op.
bool MarkingSkipped(const Case& c) { return N(c, {"Range.Borders", "Range.Font"}); }

// The colour a read variable's cell gets when the block's lists are read
// through the case's node fault: a failed lookup in "FVN_VARTYPE" (GetItem,
// or the Invoke that carries it) leaves the cell as it is (none), no
// definition unmarks it, unreadable read and write lists make the variable
// unlisted.
std::optional<std::uint32_t> ClassColour(const Case& c, std::uint32_t listed) {
    if (E(c, {"node.GetItem", "node.Invoke"})) return std::nullopt;
    if (N(c, {"node.GetItem"})) return 0;
    if (A(c, {"node.GetCount", "node.GetValue"})) return kDarkRed;
    return listed;
}

void ExpectColour(const Road& r, const char* cell, std::optional<std::uint32_t> colour, bool before) {
    if (!colour) {
        EXPECT_EQ(before, !Unmarked(r, cell)) << cell << " changed";
    } else if (*colour == 0) {
        EXPECT_TRUE(Unmarked(r, cell)) << cell;
    } else {
        EXPECT_TRUE(Marked(r, cell, *colour)) << cell << " border " << std::hex << r.Cell(cell).borderColor;
    }
}

// ---- the checks of each step ----------------------------------------------------------

void CheckStartUp(Road& r, const Case& c) {
    const bool connectFails = E(c, {"Application.COMAddIns", "COMAddIns.Count", "COMAddIns.Item", "COMAddIn.ProgId",
                                     "COMAddIn.Object"}) ||
                              N(c, {"Application.COMAddIns", "COMAddIns.Item"});
    EXPECT_EQ(AnswerOf(r, "OnConnection"), connectFails ? Raised(c) : S_OK);
    ExpectAnsweredOk(r, {"OnConnection"});
    // A failed connection ends where it failed: no controller.
    EXPECT_EQ(r.Controller() != nullptr, !connectFails);
    EXPECT_TRUE(r.Listener());
    const bool published =
        !A(c, {"Application.COMAddIns", "COMAddIns.Count", "COMAddIns.Item", "COMAddIn.ProgId"}) &&
        !E(c, {"COMAddIn.Object"});
    EXPECT_EQ(r.entry->ObjectRef().Get() != nullptr, published);
    const bool advised = !A(c, {"Application.FindConnectionPoint", "EventsConnectionPoint.Advise"});
    EXPECT_EQ(r.app->Events().Connections(), advised ? 1u : 0u);
}

// How a (re-)attachment of the block goes under the fault: node faults that
// end it before the workbook is looked for, Excel answers that find no
// workbook to activate, and errors that the activation raises.
bool NodesEndAttachment(const Case& c) { return A(c, {"node.FindChild"}) || E(c, {"node.GetAttribute"}); }
bool NoWorkbookFound(const Case& c) {
    return N(c, {"Workbooks.Count"}) || A(c, {"Workbooks.Item", "Workbook.FullName"});
}
bool AttachmentRaises(const Case& c) {
    if (NodesEndAttachment(c)) return false;
    if (E(c, {"Application.Workbooks", "Workbooks.Count"}) || N(c, {"Application.Workbooks"})) return true;
    return !NoWorkbookFound(c) &&
           E(c, {"Workbook.ActiveSheet", "Worksheet.Index", "RibbonUI.Invalidate", "Application.ActiveCell"});
}
// The group is shown once the workbook's first worksheet is found active.
bool AttachmentShows(const Case& c) {
    return !NodesEndAttachment(c) && !NoWorkbookFound(c) &&
           !A(c, {"Application.Workbooks", "Workbook.ActiveSheet", "Worksheet.Index"}) &&
           !E(c, {"Workbooks.Count"});
}

void ExpectBlockStored(Road& r) {
    ASSERT_TRUE(r.Controller());
    EXPECT_EQ(AttachedOf((*r.Controller())).main, r.block.MainNode());
    EXPECT_EQ(AttachedOf((*r.Controller())).top, r.block.TopNode());
    EXPECT_EQ(r.Listener()->MainNodeFor(kWorkbookPath).Get(), r.block.MainNode());
}

void ExpectListsFor(Road& r, const Case& c) {
    const bool lists = !A(c, {"node.FindChild", "node.GetChildren"});
    EXPECT_EQ(static_cast<bool>(AttachedOf((*r.Controller())).varTypes), lists);
    EXPECT_EQ(static_cast<bool>(AttachedOf((*r.Controller())).inputs), lists);
}

void CheckHandOver(Road& r, const Case& c) {
    const bool raises = AttachmentRaises(c);
    EXPECT_EQ(AnswerOf(r, "CESetExcelBlockNodes"), raises ? Raised(c) : S_OK);
    ExpectAnsweredOk(r, {"CESetExcelBlockNodes"});
    // The hand-over itself is never lost.
    ExpectBlockStored(r);
    ExpectListsFor(r, c);
    const bool shown = AttachmentShows(c);
    EXPECT_EQ(Enabled((*r.Controller())), shown ? 1 : 0);
    // The cell's Name is a variable's when it is visible and the cell is one
    // cell: a Visible that cannot be read or reads false, or a count of cells
    // that cannot be read, leaves the cell without one.
    const bool named = shown &&
                       !A(c, {"Application.ActiveCell", "Range.Name", "Name.Name", "Name.Visible", "Range.Count"}) &&
                       !E(c, {"RibbonUI.Invalidate"});
    EXPECT_EQ(r.Controller()->GetText(), named ? "DUTY" : "");
    // The help launcher is set up after the activation.
    EXPECT_EQ(help::LiveObjects(), !NodesEndAttachment(c) && !raises ? 1 : 0);
}

void CheckActivation(Road& r, const Case& c) {
    ExpectAnsweredOk(r);
    ExpectBlockStored(r);
    // The handler reads the workbook before it attaches the block again.
    const bool attaches = !E(c, {"Workbook.Name", "Worksheet.Index"}) &&
                          !A(c, {"Workbook.FullName", "Workbook.ActiveSheet"});
    if (attaches) ExpectListsFor(r, c);
    const bool activates = attaches && AttachmentShows(c);
    // A null Index lets the handler go on, but hides the group.
    const bool hidden = attaches && N(c, {"Worksheet.Index"}) && !NodesEndAttachment(c);
    EXPECT_EQ(Enabled((*r.Controller())), hidden ? 0 : 1);
    const bool emptied = activates && A(c, {"Range.Name", "Name.Name", "Name.Visible", "Range.Count"});
    EXPECT_EQ(r.Controller()->GetText(), emptied ? "" : "DUTY");
}

void CheckSelection(Road& r, const Case& c) {
    ExpectAnsweredOk(r);
    // B2 carries no Name; a selection that does not reach the controller
    // leaves B4's.
    const bool reached = !A(c, {"Worksheet.Parent", "Workbook.FullName"});
    EXPECT_EQ(r.Controller()->GetText(), reached ? "" : "DUTY");
    EXPECT_EQ(Enabled((*r.Controller())), 1);
}

void CheckRibbonRefresh(Road& r, const Case& c) {
    ExpectAnsweredOk(r);
    std::vector<std::string> items = {"FLOW1", "TEMPS", "LTEMPS", "DUTY", "K1"};
    if (A(c, {"node.GetCount", "node.GetItem"}) || E(c, {"node.GetName", "node.Invoke"})) items.clear();
    // Elements without names are empty items, and no length name follows one.
    if (N(c, {"node.GetName"})) items = {"", "", "", ""};
    if (A(c, {"node.GetValue"})) items = {"FLOW1", "TEMPS", "DUTY", "K1"};
    std::vector<std::string> labels;
    for (const BoundaryAnswer* answer : r.AnswersOf("GetItemLabel")) labels.push_back(answer->result.TextOrEmpty());
    EXPECT_EQ(labels, items);
    // A control whose id cannot be read is answered nothing.
    const bool ids = !A(c, {"RibbonControl.Id"});
    for (const char* callback : {"GetButtonLabel", "GetScreenTip", "GetSuperTip"}) {
        for (const BoundaryAnswer* answer : r.AnswersOf(callback))
            EXPECT_EQ(answer->result.TextOrEmpty().empty(), !ids) << callback;
    }
    for (const BoundaryAnswer* answer : r.AnswersOf("GetImage"))
        EXPECT_EQ(answer->result.ObjectOrNull() != nullptr, ids) << "GetImage";
    EXPECT_EQ(V_BOOL(&r.AnswersOf("GetEnabled").front()->result.Raw()), VARIANT_TRUE);
}

// What binding FLOW1 to B2 does under the fault, DefineVarAtActiveCell's
// rules: the name is bound unless the workbook, its Names or the active cell
// cannot be had, or Excel refuses the name; it is marked unless the marking
// fails; and the answer is false exactly when the name or the marking failed.
struct Binding {
    bool bound;
    bool marked;
    bool refused;
};
Binding BindingUnder(const Case& c) {
    const bool early = A(c, {"Application.ActiveWorkbook", "Workbook.Names", "Application.ActiveCell"}) ||
                       E(c, {"Names.Count"});
    const bool bound = !early && !E(c, {"Range.Name"});
    const bool marked = bound && !MarkingFails(c) && !MarkingSkipped(c);
    return {bound, marked, bound ? MarkingFails(c) : !early};
}

void CheckPick(Road& r, const Case& c) {
    ExpectAnsweredOk(r);
    const Binding binding = BindingUnder(c);
    EXPECT_EQ(r.RefersTo("FLOW1"), binding.bound ? "=Sheet1!$B$2" : "");
    if (binding.marked) ExpectColour(r, "B2", ClassColour(c, kGreen), false);
    if (!binding.bound || MarkingSkipped(c)) {
        EXPECT_TRUE(Unmarked(r, "B2"));
    }
    // The combo box's warning, exactly when the binding failed.
    EXPECT_EQ(r.Boxes().size(), binding.refused ? 1u : 0u);
    EXPECT_EQ(r.Controller()->GetText(), "FLOW1");
    EXPECT_EQ(r.RefersTo("DUTY"), "=Sheet1!$B$4");
}

void CheckDefine(Road& r, const Case& c) {
    ExpectAnsweredOk(r);
    const bool shown = !A(c, {"RibbonControl.Id"}) &&
                       !E(c, {"Application.Selection", "Range.Row", "Range.Column", "Application.Hwnd"});
    const std::vector<wizard::ShowCall> calls = wizard::ShowCalls();
    ASSERT_EQ(calls.size(), shown ? 1u : 0u);
    if (shown) {
        std::string suggestion = "CC3CC";
        if (N(c, {"Application.Selection", "Range.Name"})) suggestion = "";
        if (N(c, {"Range.Row"})) suggestion = "CC0CC";
        if (N(c, {"Range.Column"})) suggestion = "3C";
        EXPECT_EQ(calls[0].name, suggestion);
    }
    // The wizard's OK binds its name at the active cell; its road shows no
    // warning.
    Binding binding = BindingUnder(c);
    if (!shown) binding = {false, false, false};
    EXPECT_EQ(r.RefersTo("TEMPS"), binding.bound ? "=Sheet1!$C$3" : "");
    if (binding.marked) ExpectColour(r, "C3", ClassColour(c, kGreen), false);
    EXPECT_TRUE(r.Boxes().empty());
    EXPECT_EQ(r.RefersTo("FLOW1"), "=Sheet1!$B$2");
    EXPECT_EQ(r.RefersTo("DUTY"), "=Sheet1!$B$4");
}

// Cancel on B2 (FLOW1): the marks go, then the Name, then the combo text.
struct Unbinding {
    bool unmarked;
    bool deleted;
};
Unbinding CancelUnder(const Case& c) {
    const bool runs = !A(c, {"RibbonControl.Id", "Application.ActiveCell"});
    const bool marksGo = runs && !MarkingFails(c);
    const bool deleted = marksGo &&
                         !A(c, {"Range.Name", "Name.Name", "Name.Visible", "Range.Count",
                                "Application.ActiveWorkbook", "Workbook.Names", "Names.Count", "Names.Item"}) &&
                         !E(c, {"Name.Delete"});
    return {marksGo && !MarkingSkipped(c), deleted};
}

void CheckCancel(Road& r, const Case& c) {
    ExpectAnsweredOk(r);
    const Unbinding cancel = CancelUnder(c);
    if (cancel.unmarked) {
        EXPECT_TRUE(Unmarked(r, "B2"));
    }
    if (cancel.unmarked && !N(c, {"Range.Comment"})) {
        EXPECT_FALSE(r.Cell("B2").comment);
    }
    // A marking that failed half-way leaves what it wrote.
    if (!cancel.unmarked && !MarkingFails(c)) {
        EXPECT_TRUE(Marked(r, "B2", kGreen));
    }
    EXPECT_EQ(r.RefersTo("FLOW1"), cancel.deleted ? "" : "=Sheet1!$B$2");
    EXPECT_EQ(r.Controller()->GetText(),
              cancel.deleted && !E(c, {"RibbonUI.Invalidate"}) ? "" : "FLOW1");
    // No other binding is touched.
    EXPECT_EQ(r.RefersTo("TEMPS"), "=Sheet1!$C$3");
    EXPECT_EQ(r.RefersTo("DUTY"), "=Sheet1!$B$4");
    EXPECT_TRUE(r.Boxes().empty());
}

void CheckDelete(Road& r, const Case& c) {
    ExpectAnsweredOk(r);
    // The workbook is read with the name, before the question.
    const bool asks =
        !A(c, {"RibbonControl.Id", "Application.ActiveCell", "Range.Name", "Name.Name", "Name.Visible",
               "Range.Count"}) &&
        !E(c, {"Application.ActiveWorkbook"});
    EXPECT_EQ(r.Boxes().size(), asks ? 1u : 0u);
    // The vector's Name goes first (its cell on the first worksheet unmarked,
    // then the Name); only then its length Name and its entry in the block.
    // An error ends the command where it struck.
    const bool variableGone = asks && !MarkingFails(c) &&
                              !A(c, {"Application.ActiveWorkbook", "Workbook.Names", "Names.Count", "Names.Item"}) &&
                              !E(c, {"Name.Delete", "Workbook.Worksheets", "Sheets.Item", "Worksheet.Range"});
    const bool goesOn = variableGone && !E(c, {"RibbonUI.Invalidate"});
    const bool vector = !A(c, {"node.GetItem", "node.GetValue"}) && !E(c, {"node.Invoke"});
    const bool lengthRaises = vector && E(c, {"Workbook.Worksheets", "Sheets.Item", "Worksheet.Range"});
    // The length Name goes, with its cell's marks, only when it binds one
    // cell of the first worksheet: without a worksheet or a range it stays.
    const bool lengthGone = goesOn && vector && !lengthRaises &&
                            !N(c, {"Workbook.Worksheets", "Sheets.Item", "Worksheet.Range"});
    // The block's search answering "absent" leaves the entry; a search that
    // fails is done over the labels instead.
    const bool entryGone = goesOn && !lengthRaises && !N(c, {"node.FindLabel"}) &&
                           !A(c, {"node.GetCount", "node.GetLabel", "node.DeleteRow"});
    EXPECT_EQ(r.RefersTo("TEMPS"), variableGone ? "" : "=Sheet1!$C$3");
    EXPECT_EQ(r.RefersTo("LTEMPS"), lengthGone ? "" : "=Sheet1!$D$3");
    if (lengthGone && !MarkingSkipped(c)) {
        EXPECT_TRUE(Unmarked(r, "D3"));
    }
    const std::vector<std::string> labels = r.block.List(kSimInputVarType).Labels();
    EXPECT_EQ(std::find(labels.begin(), labels.end(), "TEMPS") == labels.end(), entryGone);
    EXPECT_EQ(labels.size(), entryGone ? 3u : 4u);
    EXPECT_EQ(r.RefersTo("DUTY"), "=Sheet1!$B$4");
    EXPECT_EQ(r.RefersTo("FLOW1"), "");
}

void CheckRefresh(Road& r, const Case& c) {
    ExpectAnsweredOk(r);
    // DUTY, the first Name, is marked blue as a write variable; any error
    // before or in its marking ends the command. DUTY is passed over when it
    // cannot be seen as a visible Name of one cell of the first worksheet:
    // Excel's error of Worksheet.Range for a text that gives no range there
    // is the fault's own code.
    const bool reaches = !A(c, {"RibbonControl.Id", "Application.ActiveWorkbook", "Workbook.Worksheets",
                                "Sheets.Item", "Workbook.Names", "Names.Count", "Names.Item", "Name.Name",
                                "Name.Visible", "Worksheet.Range", "Range.Count"}) &&
                         !E(c, {"RibbonUI.Invalidate"});
    if (reaches && !MarkingFails(c) && !MarkingSkipped(c)) {
        ExpectColour(r, "B4", ClassColour(c, kBlue), false);
    } else if (!reaches || MarkingSkipped(c)) {
        EXPECT_TRUE(Unmarked(r, "B4"));
    }
    EXPECT_EQ(r.RefersTo("DUTY"), "=Sheet1!$B$4");
    EXPECT_EQ(r.RefersTo("FLOW1"), "=Sheet1!$B$2");
}

void CheckChanged(Road& r, const Case& c) {
    ExpectAnsweredOk(r);
    simnode::CSimNode& handle = r.block.InputNode(kSimInputHandle);
    // The input keeps its value, whatever failed.
    EXPECT_EQ(handle.Value().Type(), VT_I4);
    EXPECT_EQ(V_I4(&handle.Value().Raw()), 7);
    const bool writes = !A(c, {"RibbonControl.Id", "node.GetItem", "node.GetValue", "node.PutValue"});
    long puts = 0;
    for (const auto& write : handle.Writes()) puts += write.operation == "PutValue";
    EXPECT_EQ(puts, writes ? 2 : 0);
}

void CheckUpdateRequest(Road& r, const Case& c) {
    // A failing marking or ribbon refresh is answered with its code.
    const bool reads = !A(c, {"node.FindChild"}) && !E(c, {"node.GetAttribute"});
    // B2 has its comment: a Comment answered Nothing makes Excel refuse the
    // new one.
    const bool commentRefused = N(c, {"Range.Comment"});
    const bool raises = reads && (MarkingFails(c) || commentRefused || E(c, {"RibbonUI.Invalidate"}));
    EXPECT_EQ(AnswerOf(r, "UpdateExcel"), raises ? kExcelFault : S_OK);
    // A range whose count of cells cannot be read is no one cell: it is not
    // marked.
    if (!reads || MarkingSkipped(c) || A(c, {"Range.Count"})) {
        EXPECT_TRUE(Marked(r, "B2", kGreen));
    } else if (!MarkingFails(c) && !commentRefused) {
        // Without its lists the block defines nothing: the cell is unmarked.
        if (A(c, {"node.GetChildren"})) {
            EXPECT_TRUE(Unmarked(r, "B2"));
        } else {
            ExpectColour(r, "B2", ClassColour(c, kBlue), true);
        }
    }
    // The request never touches a Name.
    EXPECT_EQ(r.RefersTo("FLOW1"), "=Sheet1!$B$2");
}

// The simulator's new name for E7 is DUTY, which B4 carries: the old cell
// cannot be had ends the binding without changes. Otherwise the Name is
// given to E7, and then B4 is unmarked (an error there is swallowed), when
// it is seen as a visible Name of one cell.
void CheckNewVarName(Road& r, const Case& c) {
    ExpectAnsweredOk(r);
    const bool early = A(c, {"Application.ActiveWorkbook", "Workbook.Names"}) || E(c, {"Names.Count"});
    const bool oldCellLooked = !early && !N(c, {"Names.Count"}) && !A(c, {"Names.Item"}) && !E(c, {"Name.Name"});
    const bool stops = oldCellLooked && (N(c, {"Name.Name"}) || A(c, {"Workbook.Worksheets", "Sheets.Item"}) ||
                                         E(c, {"Worksheet.Range"}));
    const bool bound = !early && !stops && !A(c, {"Application.ActiveCell"}) && !E(c, {"Range.Name"});
    const bool oldSeen = oldCellLooked && !stops && !N(c, {"Worksheet.Range"}) && !A(c, {"Name.Visible", "Range.Count"});
    const bool oldUnmarked = bound && oldSeen && !MarkingFails(c) && !MarkingSkipped(c);
    EXPECT_EQ(r.RefersTo("DUTY"), bound ? "=Sheet1!$E$7" : "=Sheet1!$B$4");
    if (oldUnmarked) {
        EXPECT_TRUE(Unmarked(r, "B4"));
    }
    if (!bound || !oldSeen) {
        EXPECT_TRUE(Marked(r, "B4", kBlue));
    }
    if (bound && !MarkingFails(c) && !MarkingSkipped(c)) ExpectColour(r, "E7", ClassColour(c, kBlue), false);
    if (!bound) {
        EXPECT_TRUE(Unmarked(r, "E7"));
    }
    // The simulator's road shows no warning.
    EXPECT_TRUE(r.Boxes().empty());
    EXPECT_EQ(r.RefersTo("FLOW1"), "=Sheet1!$B$2");
}

void CheckClose(Road& r, const Case& c) {
    ExpectAnsweredOk(r);
    const bool released = !A(c, {"Workbook.FullName"});
    EXPECT_EQ(r.Listener()->SavedWorkBks(), released ? 0u : 1u);
    EXPECT_EQ(static_cast<bool>(AttachedOf((*r.Controller())).main), !released);
    if (released) {
        EXPECT_EQ(wizard::ConnectedSinks(), 0);
    }
}

void CheckShutdown(Road& r, const Case& c) {
    ExpectAnsweredOk(r);
    EXPECT_FALSE(r.Controller());
    EXPECT_FALSE(r.Listener());
    EXPECT_EQ(r.app->Events().Connections(), E(c, {"EventsConnectionPoint.Unadvise"}) ? 1u : 0u);
}

// ---- the add-in keeps working -----------------------------------------------------------

// After a faulted step, with the faults gone: the simulator hands the block
// over again, and a name picked for a cell binds and marks it.
void ExpectTheRoadGoesOn(Road& r) {
    r.ForgetCalls();
    if (!r.Controller()) {
        // A connection that failed left no controller: the add-in answers
        // nothing, and refuses the block.
        r.HandOver();
        EXPECT_EQ(AnswerOf(r, "CESetExcelBlockNodes"), E_FAIL);
        return;
    }
    const bool advised = r.app->Events().Connections() > 0;
    const long invokes = simnode::Tally("Invoke");
    r.HandOver();
    r.Select("E5");
    r.RefreshRibbon();
    r.Pick("DUTY");
    // No fault closed the cheaper road to the block's elements.
    EXPECT_GT(simnode::Tally("Invoke"), invokes) << "afterwards the list elements are no longer fetched by Invoke";
    for (const BoundaryAnswer& answer : r.Answers()) {
        // Events reach no sink when the listener could not advise.
        const bool event = answer.call == "SheetSelectionChange";
        EXPECT_EQ(answer.hr, event && !advised ? S_FALSE : S_OK) << "afterwards: " << answer.call;
    }
    EXPECT_EQ(r.RefersTo("DUTY"), "=Sheet1!$E$5") << "afterwards";
    EXPECT_TRUE(Marked(r, "E5", kBlue)) << "afterwards";
    EXPECT_EQ(r.Controller()->GetText(), "DUTY") << "afterwards";
    EXPECT_TRUE(r.Escaped().empty()) << "afterwards: " << r.Escaped().front();
}

// ---- the road ---------------------------------------------------------------------------

const std::vector<Step>& Steps() {
    static const std::vector<Step> steps = {
        {"start-up", Nothing, [](Road& r) { r.Start(); }, CheckStartUp},
        {"hand-over", Nothing, [](Road& r) { r.HandOver(); }, CheckHandOver},
        {"activation", [](Road& r) { r.LeaveForOther(); }, [](Road& r) { r.Activate(); }, CheckActivation},
        {"selection", Nothing, [](Road& r) { r.Select("B2"); }, CheckSelection},
        {"ribbon refresh", Nothing, [](Road& r) { r.RefreshRibbon(); }, CheckRibbonRefresh},
        {"pick", Nothing, [](Road& r) { r.Pick("FLOW1"); }, CheckPick},
        {"Define", [](Road& r) { r.Select("C3"); },
         [](Road& r) {
             r.Press("ButtonDefVarClick");
             r.WizardOk("TEMPS");
         },
         CheckDefine},
        {"Cancel", [](Road& r) { r.Select("B2"); }, [](Road& r) { r.Press("ButtonCancelClick"); }, CheckCancel},
        {"Delete",
         [](Road& r) {
             r.Select("D3");
             r.Pick("LTEMPS");
             r.Select("C3");
         },
         [](Road& r) { r.Press("ButtonDeleteClick"); }, CheckDelete},
        {"Refresh",
         [](Road& r) {
             r.Select("B2");
             r.Pick("FLOW1");
         },
         [](Road& r) { r.Press("ButtonRefreshClick"); }, CheckRefresh},
        {"Changed", Nothing, [](Road& r) { r.Press("ButtonChangedClick"); }, CheckChanged},
        {"update request",
         [](Road& r) {
             // The simulator moves FLOW1 to the write variables first.
             r.block.List(kSimInputReadVar).Remove("1");
             r.block.Write("FLOW1");
         },
         [](Road& r) { r.UpdateRequest("FLOW1", "B2"); }, CheckUpdateRequest},
        {"new variable name", [](Road& r) { r.Select("E7"); }, [](Road& r) { r.NewVarName("DUTY"); },
         CheckNewVarName},
        {"close", Nothing, [](Road& r) { r.Close(); }, CheckClose},
        {"shutdown", Nothing, [](Road& r) { r.Shutdown(); }, CheckShutdown},
    };
    return steps;
}

}  // namespace
}  // namespace vx::test
