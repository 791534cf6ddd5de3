// The labels, tips and pictures that the controller answers per ribbon
// control, with the stand-in text library loaded.
#include <gtest/gtest.h>

#include <windows.h>
#include <ocidl.h>

#include <optional>
#include <string>

#include "controller_fixture.h"

namespace vx::test {
namespace {

class RibbonTexts : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        LoadStandInTextLibrary();
    }
};

struct ControlCase {
    const char* id;
    std::optional<int> label;     // also the screen tip; none for the combo box
    std::optional<int> superTip;  // none for an id that is not the ribbon's
};

const ControlCase kControls[] = {
    {"ButtonDefVarClick", 1290, 1291},
    {"buttoncancelclick", 1292, 1293},
    {"BUTTONDELETECLICK", 1294, 1295},
    {"ButtonRefreshClick", 1296, 1297},
    {"ButtonChangedCLICK", 1298, 1299},
    {"ButtonHelpClick", 1300, 1301},
    {"ComboDefVarClick", std::nullopt, 1289},
    {"COMBODEFVARCLICK", std::nullopt, 1289},
    {"ButtonOtherClick", std::nullopt, std::nullopt},
    {"ButtonHelpClick ", std::nullopt, std::nullopt},
    {"", std::nullopt, std::nullopt},
};

std::string Expected(std::optional<int> number) { return number ? ResourceText(*number) : "untouched"; }

TEST_F(RibbonTexts, EachControlAnswersTheTextsOfItsCommand) {
    for (const ControlCase& c : kControls) {
        ComPtr<excel::RibbonControl> control = excel::RibbonControl::Create(c.id);
        std::string label = "untouched", screenTip = "untouched", superTip = "untouched";
        EXPECT_EQ(Controller().GetButtonLabel(control->Dispatch(), label), c.label.has_value()) << c.id;
        EXPECT_EQ(Controller().GetScreenTip(control->Dispatch(), screenTip), c.label.has_value()) << c.id;
        EXPECT_EQ(Controller().GetSuperTip(control->Dispatch(), superTip), c.superTip.has_value()) << c.id;
        EXPECT_EQ(label, Expected(c.label)) << c.id;
        EXPECT_EQ(screenTip, Expected(c.label)) << c.id;
        EXPECT_EQ(superTip, Expected(c.superTip)) << c.id;
        if (c.label) {
            EXPECT_FALSE(label.empty()) << c.id;
        }
    }
}

TEST_F(RibbonTexts, AnObjectThatIsNoRibbonControlAnswersNothing) {
    ComPtr<excel::RibbonControl> unreadable = excel::RibbonControl::Create("ButtonHelpClick");
    unreadable->Fail("Id", E_FAIL);
    ComPtr<excel::RibbonControl> refusing = excel::RibbonControl::Create("ButtonHelpClick");
    refusing->FailQuery(__uuidof(IRibbonControl));
    struct {
        const char* what;
        IDispatch* control;
    } cases[] = {
        {"the application", app->Dispatch()},
        {"a control refusing IRibbonControl", refusing->Dispatch()},
        {"a control whose Id cannot be read", unreadable->Dispatch()},
        {"null", nullptr},
    };
    for (const auto& c : cases) {
        std::string text = "untouched";
        EXPECT_FALSE(Controller().GetButtonLabel(c.control, text)) << c.what;
        EXPECT_FALSE(Controller().GetScreenTip(c.control, text)) << c.what;
        EXPECT_FALSE(Controller().GetSuperTip(c.control, text)) << c.what;
        EXPECT_EQ(text, "untouched") << c.what;
        IPictureDisp* picture = nullptr;
        EXPECT_TRUE(FAILED(Controller().GetImage(c.control, &picture))) << c.what;
        EXPECT_EQ(picture, nullptr) << c.what;
    }
}

TEST_F(RibbonTexts, ButtonsHaveAPictureAndTheComboBoxNone) {
    struct {
        const char* id;
        bool picture;
    } cases[] = {
        {"ButtonDefVarClick", true},   {"ButtonCancelClick", true}, {"ButtonDeleteClick", true},
        {"ButtonRefreshClick", true},  {"ButtonChangedClick", true}, {"buttonhelpclick", true},
        {"ComboDefVarClick", false},   {"ButtonOtherClick", false},
    };
    for (const auto& c : cases) {
        ComPtr<excel::RibbonControl> control = excel::RibbonControl::Create(c.id);
        IPictureDisp* raw = nullptr;
        const HRESULT hr = Controller().GetImage(control->Dispatch(), &raw);
        ComPtr<IPictureDisp> picture = ComPtr<IPictureDisp>::Attach(raw);
        EXPECT_EQ(SUCCEEDED(hr), c.picture) << c.id;
        EXPECT_EQ(picture != nullptr, c.picture) << c.id;
    }
}

// Through the add-in object, as Office calls: a callback that has no answer
// leaves the BSTR as it was and still succeeds.
class RibbonCallbacks : public AddInSession {};

TEST_F(RibbonCallbacks, CallbacksWithoutAnAnswerLeaveTheResultUntouched) {
    LoadStandInTextLibrary();
    Connect();
    ASSERT_EQ(HandOver(), S_OK);
    ComPtr<excel::RibbonControl> combo = excel::RibbonControl::Create("ComboDefVarClick");
    LONG count = 0;
    ASSERT_EQ(addIn->GetItemCount(combo->Dispatch(), &count), S_OK);
    ASSERT_EQ(count, 5);
    for (LONG index : {-1L, count}) {
        BSTR label = nullptr;
        EXPECT_EQ(addIn->GetItemLabel(combo->Dispatch(), index, &label), S_OK) << index;
        EXPECT_EQ(label, nullptr) << index;
    }
    BSTR label = nullptr;
    EXPECT_EQ(addIn->GetButtonLabel(combo->Dispatch(), &label), S_OK);
    EXPECT_EQ(label, nullptr);
    Bstr superTip;
    EXPECT_EQ(addIn->GetSuperTip(combo->Dispatch(), superTip.Put()), S_OK);
    EXPECT_EQ(superTip.Ansi(), ResourceText(1289));
}

}  // namespace
}  // namespace vx::test
