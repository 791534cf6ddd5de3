// The Variable Definition Wizard: launched with a suggested name, its events
// bind names and refresh the ribbon, and its sink is connected exactly while
// a block is worked on.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "commands_fixture.h"
#include "module/module.h"
#include "variables/var_def_events.h"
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

// The name is a BSTR by value, by reference or in a VARIANT by reference; a
// number in any of these forms is no name, and is not read as one.
TEST_F(Wizard, TheNameCountsInEveryFormOfATextOnly) {
    ASSERT_EQ(Controller().LaunchVarDefWizard(), S_OK);
    LONG number = 7;
    Variant heldNumber = Variant::I4(7);
    Bstr flow = Bstr::FromAnsi("FLOW1");
    BSTR flowRef = flow.Get();
    Variant heldText = Variant::String(L"TEMPS");
    auto byReference = [](VARTYPE type, void* target) {
        Variant reference;
        V_VT(reference.Put()) = type | VT_BYREF;
        V_BYREF(&reference.Raw()) = target;
        return reference;
    };
    EXPECT_EQ(Raise(4, {byReference(VT_I4, &number)}), S_OK);
    EXPECT_EQ(Raise(4, {byReference(VT_VARIANT, &heldNumber.Raw())}), S_OK);
    EXPECT_TRUE(workbook->NameList().empty());

    EXPECT_EQ(Raise(4, {byReference(VT_BSTR, &flowRef)}), S_OK);
    EXPECT_EQ(RefersTo("FLOW1"), "=Sheet1!$B$2");
    EXPECT_EQ(Raise(4, {byReference(VT_VARIANT, &heldText.Raw())}), S_OK);
    EXPECT_EQ(RefersTo("TEMPS"), "=Sheet1!$B$2");
    EXPECT_EQ(workbook->NameList().size(), 1u);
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

// Whatever the sink's reaction raises stays inside its Invoke: only a lack of
// memory is reported, an error of Excel's or anything else ends the event
// quietly.
TEST_F(Wizard, TheSinkAnswersForWhateverItsReactionRaises) {
    static void (*raise)() = nullptr;
    const CVarDefEvents::Reactions raising{[](CVelXl&) { raise(); }, [](CVelXl&, const std::string&) { raise(); }};
    ComPtr<IDispatch> sink(new CVarDefEvents(controller, raising));
    const struct {
        const char* what;
        void (*raise)();
        HRESULT answer;
    } cases[] = {
        {"an error of Excel's", [] { throw ComError(E_ACCESSDENIED, IID_ExcelRange); }, S_OK},
        {"no memory", [] { throw std::bad_alloc(); }, E_OUTOFMEMORY},
        {"anything else", [] { throw std::runtime_error("unexpected"); }, S_OK},
    };
    Variant name = Variant::String(L"FLOW1");
    for (const auto& c : cases) {
        raise = c.raise;
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        DISPPARAMS named{&name.Raw(), nullptr, 1, 0};
        EXPECT_EQ(sink->Invoke(CVarDefEvents::kWizardDone, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr,
                               nullptr),
                  c.answer)
            << c.what;
        EXPECT_EQ(sink->Invoke(CVarDefEvents::kVarDefined, IID_NULL, 0, DISPATCH_METHOD, &named, nullptr, nullptr,
                               nullptr),
                  c.answer)
            << c.what;
    }
    EXPECT_TRUE(workbook->NameList().empty());
}

}  // namespace
}  // namespace vx::test
