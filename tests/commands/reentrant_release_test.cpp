// The simulator lets the add-in go while a command of the add-in waits: a
// message box's modal loop delivers the calls that arrive from the
// simulator's process, so CEReleasePointers (or Excel's own shutdown of the
// add-in) can run while Delete waits for its confirmation or the combo box's
// warning is up. The command must then finish on a controller that still
// exists, and the controller goes when the command is done.
#include <gtest/gtest.h>

#include <functional>

#include "common/addin_fixture.h"
#include "common/simnode_typelib.h"
#include "controller/controller_fixture.h"
#include "platform/diagnostics.h"

namespace vx::test {
namespace {

// Answers every message box with OK after running what comes in meanwhile.
class BoxThatLetsCallsIn {
public:
    explicit BoxThatLetsCallsIn(std::function<void()> meanwhile)
        : m_meanwhile(std::move(meanwhile)),
          m_previous(SetMessageBoxHandler([this](HWND, std::string_view, std::string_view, UINT) {
              ++shown;
              if (m_meanwhile) std::exchange(m_meanwhile, nullptr)();
              return IDOK;
          })) {}
    ~BoxThatLetsCallsIn() { SetMessageBoxHandler(m_previous); }
    BoxThatLetsCallsIn(const BoxThatLetsCallsIn&) = delete;
    BoxThatLetsCallsIn& operator=(const BoxThatLetsCallsIn&) = delete;

    int shown = 0;

private:
    std::function<void()> m_meanwhile;
    MessageBoxHandler m_previous;
};

class ReentrantRelease : public AddInSession {
protected:
    ReentrantRelease() : AddInSession({.ribbon = true}) {}

    SimNodeTypeLib simNodeLibrary;

    void SetUp() override {
        LoadStandInTextLibrary();
        ASSERT_EQ(simNodeLibrary.Status(), S_OK);
        Connect();
        LoadRibbon();
        ASSERT_EQ(HandOver(), S_OK);
    }

    bool HasName(const std::string& text) const {
        for (const auto& entry : workbook->NameList())
            if (entry.name == text) return true;
        return false;
    }

    // Presses a button as Office does: through IDispatch, by name.
    HRESULT Press(const char* id) {
        ComPtr<excel::RibbonControl> control = excel::RibbonControl::Create(id);
        LPOLESTR name = const_cast<LPOLESTR>(L"ButtonClicked");
        DISPID member = DISPID_UNKNOWN;
        EXPECT_EQ(addIn->GetIDsOfNames(IID_NULL, &name, 1, 0, &member), S_OK);
        VARIANT arg;
        V_VT(&arg) = VT_DISPATCH;
        V_DISPATCH(&arg) = control->Dispatch();
        DISPPARAMS params{&arg, nullptr, 1, 0};
        return addIn->Invoke(member, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
    }
};

TEST_F(ReentrantRelease, WhileDeleteWaitsForItsConfirmation) {
    // CEReleasePointers lets the controller's block go at once, Excel's
    // shutdown of the add-in with the controller; Delete holds its own.
    const struct {
        const char* what;
        std::function<HRESULT(CMMConnectExcel&)> release;
    } releases[] = {
        {"CEReleasePointers", [](CMMConnectExcel& a) { return a.CEReleasePointers(); }},
        {"CEReleasePointers twice", [](CMMConnectExcel& a) { return a.CEReleasePointers() | a.CEReleasePointers(); }},
        {"OnBeginShutdown", [](CMMConnectExcel& a) { return a.OnBeginShutdown(nullptr); }},
    };
    for (const auto& release : releases) {
        if (!AddIn().Controller()) {
            ASSERT_EQ(AddIn().OnConnection(App(), ext_cm_AfterStartup, nullptr, nullptr), S_OK);
            ASSERT_EQ(HandOver(), S_OK);
        }
        xl::Range::Query(sheet->RangeObject("B2")->Dispatch()).PutName("FLOW1");
        app->SetActiveCell(sheet, "B2");
        std::vector<std::string> variables = block.List(kSimInputVarType).Labels();
        std::erase(variables, "FLOW1");
        HRESULT released = E_FAIL;
        BoxThatLetsCallsIn box([&] { released = release.release(AddIn()); });

        EXPECT_EQ(Press("ButtonDeleteClick"), S_OK) << release.what;

        EXPECT_EQ(box.shown, 1) << release.what;
        EXPECT_EQ(released, S_OK) << release.what;
        EXPECT_EQ(AddIn().Controller(), nullptr) << release.what;
        EXPECT_EQ(AddIn().Listener(), nullptr) << release.what;
        // The command finishes as the user answered, on the block it started
        // with: the Name goes, and the variable leaves the block.
        EXPECT_FALSE(HasName("FLOW1")) << release.what;
        EXPECT_EQ(block.List(kSimInputVarType).Labels(), variables) << release.what;
    }
}

TEST_F(ReentrantRelease, WhileTheComboTextsWarningIsUp) {
    HRESULT released = E_FAIL;
    BoxThatLetsCallsIn box([&] { released = addIn->CEReleasePointers(); });
    ComPtr<excel::RibbonControl> combo = excel::RibbonControl::Create("ComboDefVarClick");
    Bstr refused = Bstr::FromAnsi("A1");  // Excel takes no cell reference as a name
    EXPECT_EQ(addIn->OnChange(combo->Dispatch(), refused.Get()), S_OK);
    EXPECT_EQ(box.shown, 1);
    EXPECT_EQ(released, S_OK);
    EXPECT_EQ(AddIn().Controller(), nullptr);
}

}  // namespace
}  // namespace vx::test
