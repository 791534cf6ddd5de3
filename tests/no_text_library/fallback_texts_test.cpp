// Without the simulator's text library every button still has a label and
// tips, and the add-in's boxes still say what they ask.
#include <gtest/gtest.h>

#include "common/capture.h"
#include "controller/controller_fixture.h"
#include "controller/text_resources.h"
#include "controller/ui_texts.h"

namespace vx::test {
namespace {

class FallbackTexts : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        ASSERT_FALSE(IsTextLibraryLoaded());
    }
};

TEST_F(FallbackTexts, EveryButtonHasALabelAndTipsOfItsOwn) {
    const char* buttons[] = {"ButtonDefVarClick", "ButtonCancelClick", "ButtonDeleteClick",
                             "ButtonRefreshClick", "ButtonChangedClick", "ButtonHelpClick"};
    std::vector<std::string> labels;
    for (const char* id : buttons) {
        ComPtr<excel::RibbonControl> control = excel::RibbonControl::Create(id);
        std::string label, screenTip, superTip;
        ASSERT_TRUE(Controller().GetButtonLabel(control->Dispatch(), label)) << id;
        ASSERT_TRUE(Controller().GetScreenTip(control->Dispatch(), screenTip)) << id;
        ASSERT_TRUE(Controller().GetSuperTip(control->Dispatch(), superTip)) << id;
        EXPECT_FALSE(label.empty()) << id;
        EXPECT_EQ(screenTip, label) << id;
        EXPECT_FALSE(superTip.empty()) << id;
        labels.push_back(label);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"Define", "Cancel", "Delete", "Refresh", "Changed", "Help"}));
    std::string comboTip;
    ComPtr<excel::RibbonControl> combo = excel::RibbonControl::Create("ComboDefVarClick");
    ASSERT_TRUE(Controller().GetSuperTip(combo->Dispatch(), comboTip));
    EXPECT_FALSE(comboTip.empty());
}

TEST_F(FallbackTexts, TheWarningAndTheDeleteQuestionAreReadable) {
    MessageBoxScript boxes({IDOK, IDCANCEL});
    Controller().OnChange("A1");
    Attach();
    xl::Range::Wrap(ComPtr<IDispatch>(sheet->RangeObject("B2")->Dispatch())).PutName("FLOW1");
    ComPtr<excel::RibbonControl> button = excel::RibbonControl::Create("ButtonDeleteClick");
    Controller().ButtonClicked(button->Dispatch());
    ASSERT_EQ(boxes.Shown().size(), 2u);
    EXPECT_EQ(boxes.Shown()[0].text, FallbackText(344));
    EXPECT_FALSE(boxes.Shown()[0].caption.empty());
    EXPECT_EQ(boxes.Shown()[1].text, FallbackText(1288) + "FLOW1 ? ");
    // A cell comment is stored in the workbook: it keeps the library's
    // texts only, and no fallback of the add-in's own.
    EXPECT_EQ(FallbackText(1283), "");
}

}  // namespace
}  // namespace vx::test
