// Calls that come in while the add-in waits: a node call crosses into the
// simulator's process and a message box runs a modal loop, and meanwhile COM
// delivers the simulator's calls, Excel's events and the wizard's events. The
// faults these tests were written for: a pick that bound one name and marked
// another, a description that read a type list freed under it, a Delete that
// deleted the binding of another cell, and a hand-over that went on with a
// listener and a controller that a release had taken away.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "common/addin_fixture.h"
#include "common/capture.h"
#include "common/simnode_typelib.h"
#include "controller/controller_fixture.h"

namespace vx::test {
namespace {

constexpr char kFlow1Description[] = "Mole-Flow\r\n Stream=S1 Substream=MIXED Component=WATER Units=KMOL/HR";
constexpr char kDutyDescription[] = "Heat-Duty\r\n Stream=Q1 Units=KW";
constexpr std::uint32_t kGreen = 0x008000, kBlue = 0xFF0000;

// Runs what comes in once, at the first node call (or Release) that when
// accepts; the call itself then goes on.
class CallComesIn {
public:
    using When = std::function<bool(const simnode::StandinObject&, std::string_view operation)>;
    CallComesIn(When when, std::function<void()> call)
        : m_when(std::move(when)), m_call(std::move(call)) {
        m_previous = simnode::SetCallHook([this](const simnode::StandinObject& object, std::string_view operation) {
            if (!m_call || !m_when(object, operation)) return;
            ++arrived;
            std::exchange(m_call, nullptr)();
        });
    }
    ~CallComesIn() { simnode::SetCallHook(std::move(m_previous)); }
    CallComesIn(const CallComesIn&) = delete;
    CallComesIn& operator=(const CallComesIn&) = delete;

    int arrived = 0;

private:
    When m_when;
    std::function<void()> m_call;
    simnode::CallHook m_previous;
};

bool AnyNodeCall(const simnode::StandinObject&, std::string_view operation) { return operation != "Release"; }

class IncomingCalls : public AddInSession {
protected:
    IncomingCalls() : AddInSession({.ribbon = true}) {}

    SimNodeTypeLib simNodeLibrary;
    ComPtr<excel::RibbonControl> combo = excel::RibbonControl::Create("ComboDefVarClick");

    void SetUp() override {
        LoadStandInTextLibrary();
        ASSERT_EQ(simNodeLibrary.Status(), S_OK);
        Connect();
        LoadRibbon();
        ASSERT_EQ(HandOver(), S_OK);
    }
    void TearDown() override {
        combo = nullptr;
        AddInSession::TearDown();
    }

    std::string RefersTo(const std::string& text) const {
        for (const auto& entry : workbook->NameList())
            if (entry.name == text) return entry.refersTo;
        return {};
    }
    std::string Comment(const char* cell) const {
        const excel::CellState state = sheet->Cell(cell);
        return state.comment ? state.comment->text : std::string("(none)");
    }
    bool Marked(const char* cell, std::uint32_t colour) const {
        const excel::CellState state = sheet->Cell(cell);
        return state.borderColor == colour && state.borderLineStyle == xlDouble && state.fontColor == colour;
    }
    std::string ComboText() const {
        Bstr text;
        EXPECT_EQ(addIn->GetText(combo->Dispatch(), text.Put()), S_OK);
        return text.Ansi();
    }
    // The user picks a name in the combo box.
    void Pick(const char* name) {
        Bstr text = Bstr::FromAnsi(name);
        EXPECT_EQ(addIn->OnChange(combo->Dispatch(), text.Get()), S_OK);
    }
    // The user selects a cell: Excel makes it the active cell and raises the
    // selection change.
    void Select(const char* cell) {
        ComPtr<excel::Range> range = sheet->RangeObject(cell);
        app->SetActiveCell(sheet, cell);
        app->SetSelection(range->Dispatch());
        EXPECT_EQ(app->FireSheetSelectionChange(sheet, range), S_OK);
    }
    void Bind(const char* cell, const char* name) {
        app->SetActiveCell(sheet, cell);
        Pick(name);
    }
    HRESULT Press(const char* id) {
        ComPtr<excel::RibbonControl> control = excel::RibbonControl::Create(id);
        return addIn->ButtonClicked(control->Dispatch());
    }
};

// The user picks FLOW1 for B2, and while the binding waits for the
// simulator the selection moves to B4, DUTY's cell: B2 is FLOW1's, marked and
// described as FLOW1; the combo box shows the name of the cell selected last.
TEST_F(IncomingCalls, APickMarksTheNameItBinds) {
    Bind("B4", "DUTY");
    app->SetActiveCell(sheet, "B2");
    CallComesIn selection(AnyNodeCall, [&] { Select("B4"); });
    Pick("FLOW1");
    ASSERT_EQ(selection.arrived, 1);

    EXPECT_EQ(RefersTo("FLOW1"), "=Sheet1!$B$2");
    EXPECT_TRUE(Marked("B2", kGreen)) << std::hex << sheet->Cell("B2").borderColor;
    EXPECT_EQ(Comment("B2"), kFlow1Description);
    EXPECT_EQ(RefersTo("DUTY"), "=Sheet1!$B$4");
    EXPECT_TRUE(Marked("B4", kBlue));
    EXPECT_EQ(Comment("B4"), kDutyDescription);
    EXPECT_EQ(ComboText(), "DUTY");
}

// While FLOW1's description is read field by field, the simulator hands the
// block over again (the attached block's type list is built anew): the
// description still has every field.
TEST_F(IncomingCalls, ADescriptionKeepsTheTypeListItStartedWith) {
    const simnode::StandinObject* substream = &block.InputNode("FVN_SUBS");
    CallComesIn handOver([&](const simnode::StandinObject& object,
                             std::string_view operation) { return &object == substream && operation != "Release"; },
                         [&] { EXPECT_EQ(HandOver(), S_OK); });
    Pick("FLOW1");
    ASSERT_EQ(handOver.arrived, 1);
    EXPECT_EQ(RefersTo("FLOW1"), "=Sheet1!$B$2");
    EXPECT_EQ(Comment("B2"), kFlow1Description);
}

// Delete asks about FLOW1, the active cell's variable; while the question is
// up the active cell changes. After OK, FLOW1 goes (its Name and marks where
// it still has them, and its block entry); no other binding is touched.
class DeleteWhileAsking : public IncomingCalls {
protected:
    void DeleteFlow1(const std::function<void()>& meanwhile) {
        Bind("B4", "DUTY");
        Bind("B2", "FLOW1");
        ASSERT_EQ(RefersTo("FLOW1"), "=Sheet1!$B$2");
        int boxes = 0;
        const MessageBoxHandler previous = SetMessageBoxHandler([&](HWND, std::string_view, std::string_view, UINT) {
            if (boxes++ == 0) meanwhile();
            return IDOK;
        });
        EXPECT_EQ(Press("ButtonDeleteClick"), S_OK);
        SetMessageBoxHandler(previous);
        EXPECT_EQ(boxes, 1);
        EXPECT_EQ(RefersTo("FLOW1"), "");
        const std::vector<std::string> labels = Labels();
        EXPECT_EQ(std::count(labels.begin(), labels.end(), "FLOW1"), 0);
    }
    std::vector<std::string> Labels() const { return block.List(kSimInputVarType).Labels(); }
};

// The user selects DUTY's cell B4 (the box does not block Excel).
TEST_F(DeleteWhileAsking, TheUserSelectsAnotherBinding) {
    DeleteFlow1([&] { Select("B4"); });
    EXPECT_TRUE(sheet->Cell("B2").borderLineStyle == xlLineStyleNone && !sheet->Cell("B2").comment);
    EXPECT_EQ(RefersTo("DUTY"), "=Sheet1!$B$4");
    EXPECT_TRUE(Marked("B4", kBlue));
    EXPECT_EQ(Comment("B4"), kDutyDescription);
    const std::vector<std::string> labels = Labels();
    EXPECT_EQ(std::count(labels.begin(), labels.end(), "DUTY"), 1);
    EXPECT_EQ(ComboText(), "DUTY");
}

// The simulator binds TEMPS at B2 through the box's modal loop: FLOW1's Name
// is gone with that, so only its block entry goes.
TEST_F(DeleteWhileAsking, TheSimulatorBindsAnotherNameAtTheCell) {
    DeleteFlow1([&] {
        Bstr name = Bstr::FromAnsi("TEMPS");
        EXPECT_EQ(addIn->SetNewVarName(name.Get()), S_OK);
    });
    EXPECT_EQ(RefersTo("TEMPS"), "=Sheet1!$B$2");
    EXPECT_TRUE(Marked("B2", kGreen));
    EXPECT_EQ(RefersTo("DUTY"), "=Sheet1!$B$4");
    const std::vector<std::string> labels = Labels();
    EXPECT_EQ(std::count(labels.begin(), labels.end(), "TEMPS"), 1);
    EXPECT_EQ(ComboText(), "TEMPS");
}

// The simulator hands another block over for the workbook, and while the
// add-in lets go of the old nodes the simulator's CEReleasePointers comes in:
// the hand-over ends on the listener and controller it started with, and the
// release lets everything go.
TEST_F(IncomingCalls, AHandOverOutlivesAReleaseWhileOldNodesGo) {
    simnode::Block other = SampleBlock();
    const ULONG unheld = other.Main().RefCount();
    const simnode::StandinObject* oldMain = &block.Main();
    HRESULT released = E_UNEXPECTED;
    {
        CallComesIn release([&](const simnode::StandinObject& object,
                                std::string_view operation) { return &object == oldMain && operation == "Release"; },
                            [&] { released = addIn->CEReleasePointers(); });
        Bstr key = Bstr::FromAnsi(kWorkbookPath);
        BSTR raw = key.Get();
        EXPECT_EQ(addIn->CESetExcelBlockNodes(other.TopNode(), other.MainNode(), &raw), S_OK);
        ASSERT_EQ(release.arrived, 1);
    }
    EXPECT_EQ(released, S_OK);
    EXPECT_EQ(AddIn().Controller(), nullptr);
    EXPECT_EQ(AddIn().Listener(), nullptr);
    EXPECT_EQ(app->Events().Connections(), 0u);
    // Neither block is held any longer.
    EXPECT_EQ(block.Main().RefCount(), unheld);
    EXPECT_EQ(other.Main().RefCount(), unheld);
}

}  // namespace
}  // namespace vx::test
