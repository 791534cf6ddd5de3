// Excel loading COM add-ins from their registration, as Office does: an
// add-in that loads gets its ribbon and its boxes answered; one that cannot
// load is soft-disabled (LoadBehavior 3 becomes 2) and Excel goes on.
#include "session/session_fixture.h"

#include "common/executable_folder.h"

namespace vx::test::session {
namespace {

constexpr char kAddIn[] = "VuriRirivIriZaZUD64.MMConnectExcel.38";
constexpr char kNull[] = "VxNullAddin.Connect";
constexpr char kFailing[] = "VxNullAddin.FailingConnect";

class AddInLoading : public SessionTest {
protected:
    void TearDown() override {
        DeleteAddInKey(kNull);
        DeleteAddInKey(kFailing);
    }
};

TEST_F(AddInLoading, LoadsTheNullAddInWithItsRibbonAndAnswersItsBoxes) {
    SetAddInKey(kNull, 3);
    const Transcript t = RunSession(CheckoutPath("tests/session/data/null_addin.session"));
    ASSERT_FALSE(t.timedOut) << t.output;

    EXPECT_TRUE(t.StartUpHas("add-in VxNullAddin.Connect: loaded in ")) << t.output;
    // One group with one button; its four callback names all resolve.
    EXPECT_TRUE(t.StartUpHas("ribbon VxNullAddin.Connect: 2 controls, 4 callback names resolved")) << t.output;
    // Every callback answers S_OK and leaves its result unanswered.
    const auto button = t.ControlAfter(0, "NullButton");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->values.at("label"), "unanswered");
    EXPECT_EQ(LoadBehavior(kNull), 3u);

    const Transcript::Step* answered = t.FindStep("press NullButton");
    ASSERT_TRUE(answered);
    EXPECT_TRUE(Transcript::Has(*answered, "box: \"Null add-in\" \"Does nothing. Go on?\" -> OK")) << t.output;
    const Transcript::Step* unexpected = t.FindStep("press NullButton", answered->number + 1);
    ASSERT_TRUE(unexpected);
    EXPECT_TRUE(Transcript::Has(*unexpected, "failure: unexpected box \"Null add-in\" \"Does nothing. Go on?\", pressed Cancel"))
        << t.output;

    // The unexpected box fails the session, and only that.
    EXPECT_EQ(t.exitCode, 1u);
    EXPECT_NE(t.output.find("session: failed (1 failures)"), std::string::npos) << t.output;
    EXPECT_NE(t.output.find("census: no stand-in object is alive"), std::string::npos) << t.output;
}

// The add-in's key without its class (the DLL unregistered, the key left
// behind), and an add-in that fails in OnConnection: both are soft-disabled,
// and every later step still runs.
TEST_F(AddInLoading, AddInsThatCannotLoadAreSoftDisabledAndExcelGoesOn) {
    const std::wstring dll = L"\"" + kit::ExecutableFolder() + L"\\VuriRirivIriZaZUD.dll\"";
    ASSERT_EQ(RunProcess(L"regsvr32.exe /s /u " + dll, 60000).exitCode, 0u);
    SetAddInKey(kAddIn, 3);
    SetAddInKey(kNull, 3);
    SetAddInKey(kFailing, 3);

    const Transcript t = RunSession(CheckoutPath("tests/session/data/load_failure.session"));
    const std::optional<DWORD> addInBehaviour = LoadBehavior(kAddIn);

    DeleteAddInKey(kAddIn);
    EXPECT_EQ(RunProcess(L"regsvr32.exe /s " + dll, 60000).exitCode, 0u);
    ASSERT_FALSE(t.timedOut) << t.output;

    EXPECT_TRUE(t.StartUpHas(std::string("add-in ") + kAddIn + ": no class is registered for it")) << t.output;
    EXPECT_TRUE(t.StartUpHas("add-in VxNullAddin.FailingConnect: OnConnection failed (E_FAIL); LoadBehavior 3 -> 2"))
        << t.output;
    EXPECT_TRUE(t.StartUpHas("add-in VxNullAddin.Connect: loaded in ")) << t.output;
    EXPECT_EQ(addInBehaviour, 2u);
    EXPECT_EQ(LoadBehavior(kFailing), 2u);
    EXPECT_EQ(LoadBehavior(kNull), 3u);

    // Excel stays up: every step ran, the workbook closed, the session passed.
    EXPECT_EQ(t.exitCode, 0u) << t.output;
    EXPECT_TRUE(t.FindStep("close workbook"));
    EXPECT_NE(t.output.find("session: passed"), std::string::npos) << t.output;
}

}  // namespace
}  // namespace vx::test::session
