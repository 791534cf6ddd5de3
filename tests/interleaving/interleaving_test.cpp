// The interleaving matrix: every step of the typical road, with every kind of
// call that can come in arriving at every door the step passes. A door is a
// place where the add-in waits and COM lets other calls into Excel's thread:
// each node call (and each release of a node reference, which a proxy sends
// on), each message box, each call of the wizard. Which doors a step passes
// is recorded from a clean run of the step, not listed by hand.
//
// Each case must end with no crash and no escaped exception, read no freed
// memory (this executable's allocator never hands a freed block out again
// and fills it at once), leave the census of Excel's objects, the nodes and
// the components at its baseline, and leave an outcome equal to one that
// the step could have had without the interleaving: the step run wholly
// before the incoming call, wholly after it, or stopped without change by
// it. Which of these each kind of call may give is stated below.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/addin_fixture.h"
#include "common/simnode_typelib.h"
#include "controller/controller_fixture.h"
#include "fault_matrix/road.h"
#include "helplauncher/help_probe.h"
#include "interleaving/quarantine.h"
#include "wizard/wizard_probe.h"

namespace vx::test {
namespace {

namespace wizard = standin::wizard;
namespace help = standin::help;

// The cells the road binds, marks or selects; no two share an edge, whose
// colour would otherwise depend on which of them was marked last.
constexpr const char* kCells[] = {"B2", "B4", "C3", "G3", "E5", "E7"};

// ---- a case's world ----------------------------------------------------------------

// The road with another block for the same workbook beside it, as the
// simulator hands one over after the user changed the Calculator block.
struct World {
    simnode::Block other = LoadExampleBlock("small_calculator_changed.blk");
    Road road;
    // The references the blocks hold on their own nodes and lists: the
    // add-in holds none of these. A release that leaves an object with no
    // more is the release of the add-in's last reference, which the proxy of
    // a node in the simulator's process sends on.
    std::map<const simnode::StandinObject*, ULONG> ownReferences;

    World() { CountOwnReferences(); }
    // For the objects made since (a block the simulator changed); the
    // add-in has not read them yet.
    void CountOwnReferences() {
        for (const simnode::Block* block : {&road.block, &other}) {
            ForEachNodeObject(*block, [&](simnode::StandinObject& object) {
                ownReferences.emplace(&object, object.RefCount());
            });
        }
    }
    bool LastOfTheAddIns(const simnode::StandinObject& object) const {
        auto it = ownReferences.find(&object);
        return it != ownReferences.end() && object.RefCount() == it->second + 1;
    }
};

// What the world shows once a case is done: the workbook, the marks of the
// road's cells, both blocks, and the add-in as Office, Excel and the
// simulator reach it; and, apart, what the step's own calls were answered.
struct Outcome {
    std::vector<std::string> world;
    std::vector<std::string> answers;
};

std::string Hex(long value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08lX", static_cast<unsigned long>(value));
    return text;
}

std::string Which(const World& w, IUnknown* node) {
    if (!node) return "none";
    if (SameObject(node, w.road.block.MainNode())) return "the road's block";
    if (SameObject(node, w.other.MainNode())) return "the other block";
    return "an unknown node";
}

Outcome Observe(World& w, const std::string& incomingAnswer) {
    Road& r = w.road;
    Outcome o;
    for (const auto& name : r.workbook->NameList()) o.world.push_back("Name " + name.name + " " + name.refersTo);
    for (const char* cell : kCells) {
        const excel::CellState state = r.Cell(cell);
        o.world.push_back(std::string("cell ") + cell + " border " + Hex(static_cast<long>(state.borderColor)) + "/" +
                          std::to_string(state.borderLineStyle) + " font " + Hex(static_cast<long>(state.fontColor)) +
                          " comment " + (state.comment ? "\"" + state.comment->text + "\"" : "none"));
    }
    for (const simnode::Block* block : {&r.block, &w.other}) {
        std::string labels = "block " + Which(w, block->MainNode()) + ":";
        for (const std::string& label : block->List(kSimInputVarType).Labels()) labels += " " + label;
        labels += "; HANDLE";
        for (const auto& write : block->InputNode(kSimInputHandle).Writes())
            labels += " " + write.operation + "=" + std::to_string(V_VT(&write.value.Raw()) == VT_I4 ? V_I4(&write.value.Raw()) : -1);
        o.world.push_back(labels);
    }
    // The ribbon as Office reads it; nothing answered without a controller.
    ComPtr<excel::RibbonControl> combo = excel::RibbonControl::Create("ComboDefVarClick");
    VARIANT_BOOL enabled = 0x1234;
    r.addIn->GetEnabled(combo->Dispatch(), &enabled);
    Bstr text;
    r.addIn->GetText(combo->Dispatch(), text.Put());
    std::string items = "items:";
    for (long i = 0; i < 8; ++i) {
        Bstr label;
        r.addIn->GetItemLabel(combo->Dispatch(), i, label.Put());
        items += label.Get() ? " " + label.Ansi() : " -";
    }
    o.world.push_back("group " + std::to_string(enabled) + ", text " + (text.Get() ? "\"" + text.Ansi() + "\"" : "-") +
                      ", " + items);
    // The simulator's view: the block registered for the workbook.
    ComPtr<ISimNode> registered;
    Bstr key = Bstr::FromAnsi(kWorkbookPath);
    r.addIn->GetBlockMainNode(key.Get(), registered.Put());
    const std::shared_ptr<const AttachedBlock> attached = r.Controller() ? r.Controller()->Attached() : nullptr;
    o.world.push_back("registered " + Which(w, registered.Get()) + ", attached " +
                      (r.Controller() ? Which(w, attached ? attached->m_pMainNode.Get() : nullptr) : "(no controller)") +
                      ", listener " + (r.Listener() ? "yes" : "no") + ", Excel's event sinks " +
                      std::to_string(r.app->Events().Connections()) + ", wizard sinks " +
                      std::to_string(wizard::ConnectedSinks()));
    o.world.push_back("the incoming call answered " + incomingAnswer);

    for (const BoundaryAnswer& answer : r.Answers())
        o.answers.push_back(answer.call + " " + Hex(answer.hr) + " " + answer.result.TextOrEmpty());
    for (const ShownBox& box : r.Boxes()) o.answers.push_back("box \"" + box.text + "\"");
    return o;
}

// The lines of one outcome that the other lacks, each way.
std::string Differences(const std::vector<std::string>& got, const std::vector<std::string>& wanted) {
    std::ostringstream text;
    for (const std::string& line : got)
        if (std::find(wanted.begin(), wanted.end(), line) == wanted.end()) text << "\n    got only    " << line;
    for (const std::string& line : wanted)
        if (std::find(got.begin(), got.end(), line) == got.end()) text << "\n    wanted only " << line;
    if (got != wanted && text.str().empty()) text << "\n    the same lines in another order";
    return text.str();
}

// ---- the doors -----------------------------------------------------------------------

// Hears every door a step passes; at the door with the index given, the
// incoming call comes in, once. Doors passed while it runs are its own. A
// release is a door when it gives up the add-in's last reference to the
// object; any other is the proxy's own count.
class Doors {
public:
    Doors(const World& world, std::optional<size_t> at, std::function<void()> incoming)
        : m_at(at), m_incoming(std::move(incoming)) {
        m_previousNodes = simnode::SetCallHook([this, &world](const simnode::StandinObject& object,
                                                              std::string_view operation) {
            if (operation != "Release") return Pass("node " + std::string(operation));
            if (world.LastOfTheAddIns(object)) Pass("release");
        });
        wizard::SetCallHook([this](const std::string& member) { Pass("wizard " + member); });
        m_previousBoxes = SetMessageBoxHandler([this](HWND owner, std::string_view text, std::string_view caption,
                                                      UINT type) {
            Pass("box");
            return m_previousBoxes(owner, text, caption, type);
        });
    }
    ~Doors() {
        SetMessageBoxHandler(std::move(m_previousBoxes));
        wizard::SetCallHook(nullptr);
        simnode::SetCallHook(std::move(m_previousNodes));
    }
    Doors(const Doors&) = delete;
    Doors& operator=(const Doors&) = delete;

    const std::vector<std::string>& Passed() const { return m_passed; }
    bool Arrived() const { return m_arrived; }

private:
    void Pass(std::string door) {
        if (m_inside) return;
        m_passed.push_back(std::move(door));
        if (!m_at || *m_at != m_passed.size() - 1 || !m_incoming) return;
        m_inside = true;
        std::exchange(m_incoming, nullptr)();
        m_inside = false;
        m_arrived = true;
    }

    std::optional<size_t> m_at;
    std::function<void()> m_incoming;
    std::vector<std::string> m_passed;
    bool m_inside = false;
    bool m_arrived = false;
    simnode::CallHook m_previousNodes;
    MessageBoxHandler m_previousBoxes;
};

// ---- the incoming calls ------------------------------------------------------------------

// What the step may end with when a call of the kind comes in at one of its
// doors: the step wholly before the call, wholly after it, or stopped by it
// without change.
enum Allowed : unsigned { kBefore = 1, kAfter = 2, kStopped = 4 };

struct Kind {
    const char* name;
    // The call, made as its caller makes it; answers its HRESULT.
    std::function<HRESULT(World&)> call;
    unsigned allowed;
    // Whether the answer is the add-in's (the simulator's calls, Excel's
    // lifecycle call), not the event source's own.
    bool answered = true;
};

HRESULT HandOverOf(World& w, const simnode::Block& block) {
    return HandOverNodes(w.road.addIn.Get(), block.TopNode(), block.MainNode(), kWorkbookPath);
}

HRESULT Update(World& w, VARIANT_BOOL mode) {
    Bstr key = Bstr::FromAnsi(kWorkbookPath);
    Bstr name = Bstr::FromAnsi("FLOW1");
    ComPtr<excel::Range> range = w.road.sheet->RangeObject("B2");
    return w.road.addIn->UpdateExcel(key.Get(), name.Get(), range->Dispatch(), mode);
}

// What each kind may give, and why:
// - A hand-over, a binding (SetNewVarName, the wizard's event 4), an update
//   request, Excel's workbook and selection events, the wizard's event 3:
//   wholly before or wholly after. A step works to its end with the block
//   it took (so it is as before a hand-over that came in), and a step whose
//   reads come after the call reads the world as the call left it (so it is
//   as after); an attachment overtaken by a later one leaves that one.
// - CEReleasePointers and OnBeginShutdown: wholly before, or stopped. A
//   step that holds its block finishes on it; one whose remaining calls
//   reach an add-in without controller or listener (a ribbon refresh's
//   later callbacks, an activation's later events, a launch of the wizard
//   that the release closed) stops without change.
// - Excel's question before closing: as a release (the last listed
//   workbook closes), or as an event that changes nothing.
const std::vector<Kind>& Kinds() {
    static const std::vector<Kind> kinds = {
        {"hand-over of the same block", [](World& w) { return HandOverOf(w, w.road.block); }, kBefore | kAfter},
        {"hand-over of another block", [](World& w) { return HandOverOf(w, w.other); }, kBefore | kAfter},
        {"CEReleasePointers", [](World& w) { return w.road.addIn->CEReleasePointers(); }, kBefore | kStopped},
        {"SetNewVarName", [](World& w) {
             Bstr name = Bstr::FromAnsi("DUTY");
             return w.road.addIn->SetNewVarName(name.Get());
         }, kBefore | kAfter},
        {"UpdateExcel, toolbar", [](World& w) { return Update(w, VARIANT_TRUE); }, kBefore | kAfter},
        {"UpdateExcel, ribbon", [](World& w) { return Update(w, 1); }, kBefore | kAfter},
        {"UpdateExcel, full", [](World& w) { return Update(w, VARIANT_FALSE); }, kBefore | kAfter},
        {"workbook activate", [](World& w) { return w.road.app->FireWorkbookActivate(w.road.workbook); },
         kBefore | kAfter, false},
        {"workbook deactivate", [](World& w) { return w.road.app->FireWorkbookDeactivate(w.road.workbook); },
         kBefore | kAfter, false},
        {"workbook before close", [](World& w) {
             bool cancel = false;
             return w.road.app->FireWorkbookBeforeClose(w.road.workbook, &cancel);
         }, kBefore | kAfter | kStopped, false},
        {"selection change", [](World& w) {
             ComPtr<excel::Range> range = w.road.sheet->RangeObject("B4");
             w.road.app->SetActiveCell(w.road.sheet, "B4");
             w.road.app->SetSelection(range->Dispatch());
             return w.road.app->FireSheetSelectionChange(w.road.sheet, range);
         }, kBefore | kAfter, false},
        {"wizard event 3", [](World&) { return wizard::RaiseEvent(wizard::kEventFinished, {}); }, kBefore | kAfter,
         false},
        {"wizard event 4", [](World&) {
             Variant name = Variant::AnsiString("TEMPS");
             return wizard::RaiseEvent(wizard::kEventVariableDefined, {name.Raw()});
         }, kBefore | kAfter, false},
        {"OnBeginShutdown", [](World& w) { return w.road.AddIn().OnBeginShutdown(nullptr); }, kBefore | kStopped},
    };
    return kinds;
}

// ---- the steps ---------------------------------------------------------------------------

using Action = std::function<void(World&)>;

struct Step {
    const char* name;
    Action before;  // what the road did first, without the doors heard
    Action act;
};

void Begin(World& w) {
    w.road.Start();
    w.road.HandOver();
}

// The user has pressed Define: the wizard is made and its events connected.
// Its dialog is not shown (the wizard refuses ShowWizard once), which spares
// the cases a window each.
void LaunchWizard(World& w) {
    w.road.Select("C3");
    {
        kit::FaultScope refused;
        wizard::Fail("ShowWizard", E_FAIL);
        w.road.Press("ButtonDefVarClick");
    }
    wizard::ForgetCalls();
}

const std::vector<Step>& Steps() {
    static const std::vector<Step> steps = {
        {"hand-over", [](World& w) { w.road.Start(); }, [](World& w) { w.road.HandOver(); }},
        {"hand-over of a new block",
         [](World& w) {
             w.road.Start();
             w.road.HandOver(w.other);
         },
         [](World& w) { w.road.HandOver(); }},
        {"activation",
         [](World& w) {
             Begin(w);
             w.road.LeaveForOther();
         },
         [](World& w) { w.road.Activate(); }},
        {"selection", Begin, [](World& w) { w.road.Select("B2"); }},
        {"ribbon refresh", Begin, [](World& w) { w.road.RefreshRibbon(); }},
        {"pick",
         [](World& w) {
             Begin(w);
             w.road.Select("B2");
         },
         [](World& w) { w.road.Pick("FLOW1"); }},
        {"Define and the wizard's OK",
         [](World& w) {
             Begin(w);
             w.road.Select("C3");
         },
         [](World& w) {
             w.road.Press("ButtonDefVarClick");
             w.road.WizardOk("TEMPS");
         }},
        {"Cancel",
         [](World& w) {
             Begin(w);
             w.road.Select("B2");
             w.road.Pick("FLOW1");
         },
         [](World& w) { w.road.Press("ButtonCancelClick"); }},
        {"Delete, asked and answered",
         [](World& w) {
             Begin(w);
             w.road.Select("G3");
             w.road.Pick("LTEMPS");
             w.road.Select("C3");
             w.road.Pick("TEMPS");
         },
         [](World& w) { w.road.Press("ButtonDeleteClick"); }},
        {"Delete of a length cell, refused",
         [](World& w) {
             Begin(w);
             w.road.Select("G3");
             w.road.Pick("LTEMPS");
         },
         [](World& w) { w.road.Press("ButtonDeleteClick"); }},
        {"Refresh",
         [](World& w) {
             Begin(w);
             w.road.Select("C3");
             w.road.Pick("TEMPS");
             w.road.Select("B2");
             w.road.Pick("FLOW1");
         },
         [](World& w) { w.road.Press("ButtonRefreshClick"); }},
        {"Changed", Begin, [](World& w) { w.road.Press("ButtonChangedClick"); }},
        {"update request, full",
         [](World& w) {
             Begin(w);
             w.road.Select("B2");
             w.road.Pick("FLOW1");
             // The simulator moves FLOW1 to the write variables first.
             w.road.block.List(kSimInputReadVar).Remove("1");
             w.road.block.Write("FLOW1");
         },
         [](World& w) { w.road.UpdateRequest("FLOW1", "B2"); }},
        {"update request, ribbon", Begin, [](World& w) { w.road.UpdateRequest("FLOW1", "B2", 1); }},
        {"update request, toolbar", Begin, [](World& w) { w.road.UpdateRequest("FLOW1", "B2", VARIANT_TRUE); }},
        {"new variable name",
         [](World& w) {
             Begin(w);
             w.road.Select("E7");
         },
         [](World& w) { w.road.NewVarName("DUTY"); }},
        // Excel asks before it closes the workbook; what follows (the closing
        // itself, the next workbook's activation) are calls of their own.
        {"close",
         [](World& w) {
             Begin(w);
             // Closing the workbook closes the wizard.
             LaunchWizard(w);
         },
         [](World& w) { w.road.BeforeClose(); }},
        {"shutdown",
         [](World& w) {
             Begin(w);
             LaunchWizard(w);
         },
         [](World& w) { w.road.Shutdown(); }},
    };
    return steps;
}

// ---- running a case -----------------------------------------------------------------------

HRESULT Incoming(World& w, const Kind& kind, std::vector<std::string>& escaped) {
    try {
        return kind.call(w);
    } catch (const std::exception& error) {
        escaped.push_back(std::string(kind.name) + ": " + error.what());
    } catch (...) {
        escaped.push_back(kind.name);
    }
    return E_UNEXPECTED;
}

enum class Order { StepOnly, StepThenCall, CallThenStep, CallOnly, CallAtDoor };

struct CaseRun {
    Outcome outcome;
    std::vector<std::string> doors;
    bool arrived = false;
};

CaseRun RunCase(const Step& step, const Kind* kind, Order order, size_t door = 0) {
    const simnode::Census nodes = simnode::TakeCensus();
    wizard::ForgetCalls();
    help::ForgetCalls();
    const std::string what = std::string(step.name) + (kind ? std::string(", ") + kind->name : "");
    CaseRun run;
    {
        World w;
        step.before(w);
        w.road.ForgetCalls();
        std::vector<std::string> escaped;
        HRESULT answer = S_OK;
        bool called = false;
        auto call = [&] {
            answer = Incoming(w, *kind, escaped);
            called = true;
        };
        if (order == Order::CallThenStep || order == Order::CallOnly) call();
        w.CountOwnReferences();
        if (order != Order::CallOnly) {
            Doors doors(w, order == Order::CallAtDoor ? std::optional<size_t>(door) : std::nullopt,
                        order == Order::CallAtDoor ? std::function<void()>(call) : nullptr);
            step.act(w);
            run.doors = doors.Passed();
            run.arrived = doors.Arrived();
        }
        if (order == Order::StepThenCall) call();
        EXPECT_TRUE(w.road.Escaped().empty()) << what << ": " << w.road.Escaped().front();
        EXPECT_TRUE(escaped.empty()) << what << ": " << escaped.front();
        run.outcome = Observe(w, !called ? "(not called)" : kind->answered ? Hex(answer) : "(the source's)");
    }
    ExpectCensusAtBaseline(nodes, what);
    return run;
}

class Interleaving : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // The help launcher stays uninstalled: its calls run in the process
        // and let nothing in, and each case is quicker without it.
        ASSERT_TRUE(wizard::Register());
        LoadStandInTextLibrary();
    }
    static void TearDownTestSuite() { wizard::Unregister(); }
    SimNodeTypeLib m_simNodeLibrary;
};

TEST_F(Interleaving, EveryStepWithEveryIncomingCallAtEveryDoor) {
    ASSERT_EQ(m_simNodeLibrary.Status(), S_OK);
    size_t cases = 0, doorsPassed = 0;
    std::map<std::string, size_t> byDoor;
    // Outcomes: as before and after alike (the call and the step do not
    // touch each other), as the step wholly before the call only, wholly
    // after it only, stopped without change.
    size_t matched[4] = {};
    std::map<std::string, std::array<size_t, 4>> byKind;
    std::map<std::string, std::set<std::string>> stepsOf;
    for (const Step& step : Steps()) {
        const CaseRun clean = RunCase(step, nullptr, Order::StepOnly);
        const std::vector<std::string>& doors = clean.doors;
        doorsPassed += doors.size();
        std::map<std::string, size_t> stepDoors;
        for (const std::string& door : doors) {
            const std::string type = door.substr(0, door.find(' '));
            ++byDoor[type];
            ++stepDoors[type];
        }
        for (const Kind& kind : Kinds()) {
            if (doors.empty()) break;
            const Outcome before = RunCase(step, &kind, Order::StepThenCall).outcome;
            const Outcome after = RunCase(step, &kind, Order::CallThenStep).outcome;
            const Outcome stopped = kind.allowed & kStopped ? RunCase(step, &kind, Order::CallOnly).outcome : Outcome{};
            for (size_t door = 0; door < doors.size(); ++door) {
                const std::string what = std::string(step.name) + ", " + kind.name + " at door " +
                                         std::to_string(door) + " (" + doors[door] + ")";
                SCOPED_TRACE(what);
                const CaseRun run = RunCase(step, &kind, Order::CallAtDoor, door);
                ++cases;
                EXPECT_TRUE(run.arrived) << what << ": the door was not passed again";
                const Outcome& got = run.outcome;
                const bool isBefore = got.world == before.world && got.answers == before.answers;
                const bool isAfter = got.world == after.world && got.answers == after.answers;
                const bool isStopped = got.world == stopped.world;
                const unsigned seen = (isBefore ? unsigned(kBefore) : 0u) | (isAfter ? unsigned(kAfter) : 0u) |
                                      (isStopped ? unsigned(kStopped) : 0u);
                if ((seen & kind.allowed) == 0) {
                    ADD_FAILURE() << what << ": the outcome is none that the step could have had."
                                  << "\n  against the step wholly before the call:" << Differences(got.world, before.world)
                                  << Differences(got.answers, before.answers)
                                  << "\n  against the step wholly after the call:" << Differences(got.world, after.world)
                                  << Differences(got.answers, after.answers)
                                  << "\n  against the step stopped by the call:" << Differences(got.world, stopped.world);
                    continue;
                }
                const unsigned allowedSeen = seen & kind.allowed;
                const size_t index = (allowedSeen & kBefore) && (allowedSeen & kAfter) ? 0
                                     : (allowedSeen & kBefore)                           ? 1
                                     : (allowedSeen & kAfter)                            ? 2
                                                                                         : 3;
                ++matched[index];
                ++byKind[kind.name][index];
                if (index >= 2) stepsOf[std::string(kind.name) + (index == 2 ? " after" : " stopped")].insert(step.name);
            }
        }
        std::printf("[ matrix   ] %s: %zu doors (", step.name, doors.size());
        for (const auto& [type, count] : stepDoors) std::printf(" %s %zu", type.c_str(), count);
        std::printf(" ), %zu cases\n", doors.size() * Kinds().size());
    }
    std::printf("[ matrix   ] %zu steps, %zu doors (", Steps().size(), doorsPassed);
    for (const auto& [door, count] : byDoor) std::printf(" %s %zu", door.c_str(), count);
    std::printf(" ), %zu kinds of incoming call: %zu (step, door, kind) cases\n", Kinds().size(), cases);
    std::printf("[ matrix   ] outcomes: %zu as the step wholly before and wholly after the call alike, %zu as "
                "wholly before it, %zu as wholly after it, %zu as the step stopped without change\n",
                matched[0], matched[1], matched[2], matched[3]);
    for (const auto& [kind, counts] : byKind)
        std::printf("[ matrix   ]   %s: %zu alike, %zu before, %zu after, %zu stopped\n", kind.c_str(), counts[0],
                    counts[1], counts[2], counts[3]);
    for (const auto& [what, steps] : stepsOf) {
        std::printf("[ matrix   ]   %s in:", what.c_str());
        for (const std::string& s : steps) std::printf(" %s;", s.c_str());
        std::printf("\n");
    }
    std::printf("[ matrix   ] %zu MB handed out by the quarantining allocator, none of it twice\n",
                QuarantineBytesHandedOut() >> 20);
}

// The allocator itself: a freed block is filled at once and never handed out
// again.
TEST(Quarantine, AFreedBlockIsFilledAndNeverHandedOutAgain) {
    auto* first = new std::uint32_t(0x12345678);
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(first);
    delete first;
    EXPECT_EQ(*reinterpret_cast<volatile std::uint32_t*>(address), 0xDDDDDDDDu);
    for (int i = 0; i < 1000; ++i) {
        auto* next = new std::uint32_t(1);
        EXPECT_NE(reinterpret_cast<std::uintptr_t>(next), address);
        delete next;
    }
}

}  // namespace
}  // namespace vx::test
