// Without the wizard or the help launcher installed, Define still binds the
// combo box text, Help does nothing, and attachment says once that help is
// unavailable.
#include <gtest/gtest.h>

#include "commands_fixture.h"
#include "helplauncher/help_probe.h"
#include "platform/identities.h"
#include "wizard/wizard_probe.h"

namespace vx::test {
namespace {

namespace help = standin::help;
namespace wizard = standin::wizard;

class MissingComponents : public CommandTest {
protected:
    void SetUp() override {
        // Neither component is registered in the test prefix unless a test
        // registers it.
        CLSID clsid;
        ASSERT_TRUE(FAILED(CLSIDFromProgID(kWizardProgId, &clsid)));
        ASSERT_TRUE(FAILED(CLSIDFromProgID(L"HtmlHelpLauncher.5", &clsid)));
        CommandTest::SetUp();
    }
};

TEST_F(MissingComponents, DefineBindsTheComboTextAndReportsTheMissingWizard) {
    Controller().SetComboText("FLOW1");
    Press("ButtonDefVarClick");
    EXPECT_EQ(RefersTo("FLOW1"), "=Sheet1!$B$2");
    EXPECT_FALSE(Controller().DefVarWizard());
    EXPECT_TRUE(FAILED(Controller().LaunchVarDefWizard()));
    EXPECT_EQ(wizard::ConnectedSinks(), 0);
}

TEST_F(MissingComponents, HelpIsSilentlyUnavailableAndTriedAgainAtTheNextAttachment) {
    DebugCapture debug;
    Attach();
    EXPECT_EQ(debug.Count("Failed to create THtmlHelpLauncher\n"), 1u);
    EXPECT_EQ(help::LiveObjects(), 0);
    EXPECT_EQ(Controller().HelpTopic(), "");
    Press("ButtonHelpClick");
    Attach();
    EXPECT_EQ(debug.Count("Failed to create THtmlHelpLauncher\n"), 2u);
}

TEST_F(MissingComponents, TheWizardsSelectionErrorIsTheLaunchsAnswer) {
    app->Fail("Selection", kExcelObjectError);
    EXPECT_EQ(Controller().LaunchVarDefWizard(), kExcelObjectError);
}

}  // namespace
}  // namespace vx::test
