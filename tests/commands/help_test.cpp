// Context help: the launcher is created and initialised at attachment until
// a help root is known, shows the one topic on Help and is closed when the
// controller goes.
#include <gtest/gtest.h>

#include "commands_fixture.h"
#include "common/test_registry.h"
#include "helplauncher/help_probe.h"

namespace vx::test {
namespace {

namespace help = standin::help;

const std::string kVelmoraMm = std::string(kRegVelmoraKey) + kRegVersion + kRegMmKey;
const std::vector<std::string> kInitArgs(const std::string& root) {
    return {"Velmora", "V12.0", "38.0", root, "Velmora Excel Calculator Add-In"};
}

class Help : public CommandTest {
protected:
    // Set up before the fixture attaches the block.
    RegistryScope registry{{{HKEY_LOCAL_MACHINE, kVelmoraMm}}};

    void SetUp() override {
        ASSERT_TRUE(help::Register());
        help::ForgetCalls();
        CommandTest::SetUp();
    }
    void TearDown() override {
        CommandTest::TearDown();
        EXPECT_EQ(help::LiveObjects(), 0);
        help::Unregister();
    }
    std::vector<std::string> Methods() const {
        std::vector<std::string> methods;
        for (const help::Call& call : help::Calls()) methods.push_back(call.method);
        return methods;
    }
};

TEST_F(Help, WithoutARootEveryAttachmentInitialisesAndTheTopicIsEmpty) {
    Attach();
    Press("ButtonHelpClick");
    const std::vector<help::Call> calls = help::Calls();
    ASSERT_EQ(Methods(), (std::vector<std::string>{"HtmlHelpInit", "HtmlHelpInit", "HtmlHelpDisplayTopic"}));
    EXPECT_EQ(calls[0].args, kInitArgs(""));
    EXPECT_EQ(calls[0].lcid, 1024u);
    EXPECT_EQ(calls[2].args, std::vector<std::string>{""});
}

TEST_F(Help, AFoundRootIsKeptAndTheTopicIsAlwaysTheSame) {
    controller.reset();
    help::ForgetCalls();
    registry.SetString(HKEY_LOCAL_MACHINE, kVelmoraMm, kRegValueHelpRoot, "https://help.example/velmora");
    controller = std::make_shared<CVelXl>(app->Dispatch(), nullptr);
    controller->OnLoad(ribbon->Dispatch());
    Attach();
    Attach();
    Press("ButtonHelpClick");
    Press("ButtonHelpClick");
    ASSERT_EQ(Methods(),
              (std::vector<std::string>{"HtmlHelpInit", "HtmlHelpDisplayTopic", "HtmlHelpDisplayTopic"}));
    EXPECT_EQ(help::Calls()[0].args, kInitArgs("https://help.example/velmora"));
    EXPECT_EQ(help::Calls()[2].args, std::vector<std::string>{"https://help.example/velmora#cshid=210150"});
    EXPECT_EQ(Controller().HelpTopic(), "https://help.example/velmora#cshid=210150");
}

TEST_F(Help, TheControllerClosesTheLauncherWhenItGoes) {
    controller.reset();
    EXPECT_EQ(Methods().back(), "HtmlHelpClose");
    EXPECT_TRUE(help::Calls().back().args.empty());
    EXPECT_EQ(help::LiveObjects(), 0);
}

TEST_F(Help, AMethodTheLauncherLacksIsSkipped) {
    help::RemoveMethod("HtmlHelpDisplayTopic");
    Press("ButtonHelpClick");
    EXPECT_EQ(Methods(), std::vector<std::string>{"HtmlHelpInit"});
}

}  // namespace
}  // namespace vx::test
