// The Variable Definition Wizard: launched with a suggested name, its events
// bind names and refresh the ribbon, and its sink is connected exactly while
// a block is worked on.
#include <gtest/gtest.h>

#include "commands_fixture.h"
#include "module/module.h"
#include "wizard/wizard_probe.h"

namespace vx::test {
namespace {

namespace wizard = standin::wizard;

class Wizard : public CommandTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(wizard::Register());
        wizard::ForgetCalls();
        CommandTest::SetUp();
    }
    void TearDown() override {
        CommandTest::TearDown();
        EXPECT_EQ(wizard::LiveObjects(), 0);
        EXPECT_EQ(wizard::ConnectedSinks(), 0);
        wizard::Unregister();
    }

    HRESULT Raise(DISPID id, std::vector<Variant> args = {}) {
        std::vector<VARIANT> raw;
        for (Variant& arg : args) raw.push_back(arg.Raw());
        return wizard::RaiseEvent(id, raw);
    }
};

TEST_F(Wizard, SuggestsTheSelectionsNameOrItsDefaultInUpperCase) {
    NameCell(sheet, "E5", "flow1");
    const struct {
        const char* cell;  // null: the selection is no range
        const char* suggestion;
    } cases[] = {{"D4", "D4C"}, {"C4", "CC4CC"}, {"E5", "FLOW1"}, {"AB12", "AB12C"}, {nullptr, ""}};
    for (const auto& c : cases) {
        if (c.cell)
            app->SetSelection(sheet->RangeObject(c.cell)->Dispatch());
        else
            app->SetSelection(sheet->Dispatch());
        ASSERT_EQ(Controller().LaunchVarDefWizard(), S_OK);
        ASSERT_FALSE(wizard::ShowCalls().empty());
        EXPECT_EQ(wizard::ShowCalls().back().name, c.suggestion) << (c.cell ? c.cell : "no range");
    }
    app->SetSelection(nullptr);
    // One wizard and one sink for all launches.
    EXPECT_EQ(wizard::ShowCalls().size(), 5u);
    EXPECT_EQ(wizard::ConnectedSinks(), 1);
}

TEST_F(Wizard, IsShownTheBlockAndExcelsWindow) {
    app->SetSelection(sheet->RangeObject("B2")->Dispatch());
    app->SetHwnd(0x2345);
    ASSERT_EQ(Controller().LaunchVarDefWizard(), S_OK);
    const wizard::ShowCall call = wizard::ShowCalls().at(0);
    EXPECT_EQ(call.mainNodeType, VT_DISPATCH);
    EXPECT_EQ(call.mainNodeIdentity, static_cast<IUnknown*>(block.MainNode()));
    EXPECT_EQ(call.addInType, VT_DISPATCH);
    EXPECT_EQ(call.parentWindow, 0x2345);
    app->SetSelection(nullptr);

    // Without a block the main node is none.
    Controller().ReleasePointers();
    ASSERT_EQ(Controller().LaunchVarDefWizard(), S_OK);
    EXPECT_TRUE(wizard::ShowCalls().back().mainNodeIsNull);
}

TEST_F(Wizard, OkBindsTheDialogsNameAndCancelOnlyRefreshes) {
    Controller().SetComboText("");
    app->SetSelection(sheet->RangeObject("B2")->Dispatch());
    Press("ButtonDefVarClick");
    app->SetSelection(nullptr);
    ASSERT_NE(wizard::Dialog(), nullptr);
    EXPECT_EQ(wizard::DialogText(), "B2C");
    int before = Invalidations();
    ASSERT_TRUE(wizard::PressOk("DUTY"));
    EXPECT_EQ(RefersTo("DUTY"), "=Sheet1!$B$2");
    EXPECT_EQ(Colour("B2"), kBlue);
    EXPECT_EQ(Controller().GetText(), "DUTY");
    EXPECT_GE(Invalidations(), before + 2);  // the binding's and the end's

    Select("B3");
    Press("ButtonDefVarClick");
    before = Invalidations();
    ASSERT_TRUE(wizard::PressCancel());
    EXPECT_EQ(Invalidations(), before + 1);
    EXPECT_EQ(workbook->NameList().size(), 1u);
}

TEST_F(Wizard, EventsWithoutANameOrOfOtherKindsDoNothing) {
    ASSERT_EQ(Controller().LaunchVarDefWizard(), S_OK);
    const int before = Invalidations();
    EXPECT_EQ(Raise(4), S_OK);
    EXPECT_EQ(Raise(4, {Variant::I4(7)}), S_OK);
    EXPECT_EQ(Raise(4, {Variant::String(L"")}), S_OK);
    EXPECT_EQ(Raise(4, {Variant()}), S_OK);
    EXPECT_EQ(Raise(1, {Variant::String(L"FLOW1")}), S_OK);
    EXPECT_EQ(Raise(99), S_OK);
    EXPECT_TRUE(workbook->NameList().empty());
    EXPECT_EQ(Invalidations(), before);

    // The name is the first element of the argument array.
    EXPECT_EQ(Raise(4, {Variant::I4(1), Variant::String(L"FLOW1")}), S_OK);
    EXPECT_EQ(RefersTo("FLOW1"), "=Sheet1!$B$2");
}

TEST_F(Wizard, ReleasingTheBlockDisconnectsTheSinkAndTheNextLaunchConnectsOneAgain) {
    ASSERT_EQ(Controller().LaunchVarDefWizard(), S_OK);
    EXPECT_EQ(wizard::ConnectedSinks(), 1);
    Controller().ReleasePointers();
    EXPECT_EQ(wizard::CloseCalls(), 1);
    EXPECT_EQ(wizard::ConnectedSinks(), 0);
    EXPECT_TRUE(Controller().DefVarWizard());  // kept for the next launch

    Attach();
    ASSERT_EQ(Controller().LaunchVarDefWizard(), S_OK);
    ASSERT_EQ(Controller().LaunchVarDefWizard(), S_OK);
    EXPECT_EQ(wizard::ConnectedSinks(), 1);
    EXPECT_EQ(Raise(4, {Variant::String(L"FLOW1")}), S_OK);
    EXPECT_EQ(RefersTo("FLOW1"), "=Sheet1!$B$2");
}

TEST_F(Wizard, TheSinkHoldsTheModuleAndOutlivesTheControllerHarmlessly) {
    const LONG locks = Module().GetLockCount();
    ASSERT_EQ(Controller().LaunchVarDefWizard(), S_OK);
    EXPECT_EQ(Module().GetLockCount(), locks + 1);
    // Someone else keeps the wizard alive while the controller goes, without
    // disconnecting the sink.
    ComPtr<IVarDefWizard> kept(Controller().DefVarWizard());
    controller.reset();
    EXPECT_EQ(wizard::ConnectedSinks(), 1);
    EXPECT_EQ(Raise(4, {Variant::String(L"FLOW1")}), S_OK);
    EXPECT_EQ(Raise(3), S_OK);
    EXPECT_TRUE(workbook->NameList().empty());
    kept = nullptr;
    EXPECT_EQ(Module().GetLockCount(), locks);
}

TEST_F(Wizard, CreationFailuresAreTheAnswerAndAFailedConnectionIsRetried) {
    {
        kit::FaultScope faults;
        wizard::Fail("CreateInstance", E_OUTOFMEMORY);
        EXPECT_EQ(Controller().LaunchVarDefWizard(), E_OUTOFMEMORY);
        EXPECT_FALSE(Controller().DefVarWizard());
    }
    wizard::ForgetCalls();

    wizard::Fail("Advise", E_FAIL);
    EXPECT_EQ(Controller().LaunchVarDefWizard(), S_OK);
    EXPECT_EQ(wizard::ConnectedSinks(), 0);
    EXPECT_EQ(wizard::ShowCalls().size(), 1u);
    wizard::Fail("Advise", S_OK);
    EXPECT_EQ(Controller().LaunchVarDefWizard(), S_OK);
    EXPECT_EQ(wizard::ConnectedSinks(), 1);

    // What ShowWizard answers is not looked at.
    wizard::Fail("ShowWizard", E_FAIL);
    EXPECT_EQ(Controller().LaunchVarDefWizard(), S_OK);
}

}  // namespace
}  // namespace vx::test
