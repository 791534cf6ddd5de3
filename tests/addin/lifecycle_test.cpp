#include <gtest/gtest.h>

#include <tuple>

#include "common/addin_fixture.h"

namespace vx::test {
namespace {

class Lifecycle : public AddInSession {};

TEST_F(Lifecycle, StartupConnectionWaitsForStartupComplete) {
    ASSERT_EQ(AddIn().OnConnection(App(), ext_cm_Startup, nullptr, nullptr), S_OK);
    EXPECT_NE(AddIn().Controller(), nullptr);
    EXPECT_EQ(AddIn().Listener(), nullptr);
    EXPECT_EQ(app->Events().Connections(), 0u);

    ASSERT_EQ(AddIn().OnStartupComplete(nullptr), S_OK);
    CAppEventListener* listener = AddIn().Listener();
    ASSERT_NE(listener, nullptr);
    EXPECT_EQ(app->Events().Connections(), 1u);

    // A second start-up completion changes nothing.
    EXPECT_EQ(AddIn().OnStartupComplete(nullptr), S_OK);
    EXPECT_EQ(AddIn().Listener(), listener);
    EXPECT_EQ(app->Events().Connections(), 1u);
}

TEST_F(Lifecycle, ConnectionAfterStartupCompletesStartupItself) {
    Connect();
    EXPECT_NE(AddIn().Controller(), nullptr);
    ASSERT_NE(AddIn().Listener(), nullptr);
    EXPECT_EQ(app->Events().Connections(), 1u);
}

TEST_F(Lifecycle, PublishesItselfAsTheObjectOfItsOwnEntry) {
    Connect();
    IDispatch* published = static_cast<IMMConnectExcel*>(&AddIn());
    EXPECT_EQ(entry->ObjectRef().Get(), published);
    EXPECT_EQ(AddIn().PublishedAddIn(), published);
    EXPECT_EQ(Controller().AddInObject(), published);
}

TEST_F(Lifecycle, NullApplicationChangesNothing) {
    EXPECT_EQ(AddIn().OnConnection(nullptr, ext_cm_AfterStartup, nullptr, nullptr), E_POINTER);
    EXPECT_EQ(AddIn().Application(), nullptr);
    EXPECT_EQ(AddIn().Controller(), nullptr);
    EXPECT_EQ(AddIn().Listener(), nullptr);
    EXPECT_EQ(addIn.Get()->AddRef(), 2u);
    addIn.Get()->Release();
}

TEST_F(Lifecycle, AddInsUpdateIsNotImplemented) { EXPECT_EQ(AddIn().OnAddInsUpdate(nullptr), E_NOTIMPL); }

TEST_F(Lifecycle, UserRemovalShutsDownBeforeDisconnecting) {
    Connect();
    ASSERT_EQ(AddIn().OnDisconnection(ext_dm_UserClosed, nullptr), S_OK);
    EXPECT_EQ(AddIn().Listener(), nullptr);
    EXPECT_EQ(AddIn().Controller(), nullptr);
    EXPECT_EQ(AddIn().Application(), nullptr);
    EXPECT_EQ(app->Events().Connections(), 0u);
}

TEST_F(Lifecycle, HostShutdownLeavesTheCleanUpToBeginShutdown) {
    Connect();
    ASSERT_EQ(AddIn().OnDisconnection(ext_dm_HostShutdown, nullptr), S_OK);
    EXPECT_EQ(AddIn().Application(), nullptr);
    EXPECT_NE(AddIn().Controller(), nullptr);
    EXPECT_EQ(app->Events().Connections(), 1u);

    EXPECT_EQ(AddIn().OnBeginShutdown(nullptr), S_OK);
    EXPECT_EQ(app->Events().Connections(), 0u);
    EXPECT_EQ(AddIn().Controller(), nullptr);
    EXPECT_EQ(AddIn().OnBeginShutdown(nullptr), S_OK);
}

}  // namespace
}  // namespace vx::test

namespace vx::test {
namespace {

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

// Which entry of Excel's COM add-in collection receives the add-in object.
struct EntryCase {
    const char* what;
    std::vector<std::string> progIds;
    int published;  // index of the entry that receives the object, -1 for none
};

class EntryMatching : public AddInSession, public testing::WithParamInterface<EntryCase> {};

TEST_P(EntryMatching, PublishesToTheFirstEntryWithItsProgId) {
    const EntryCase& c = GetParam();
    ComPtr<excel::Application> excel = excel::Application::Create();
    std::vector<ComPtr<excel::COMAddIn>> entries;
    for (const std::string& progId : c.progIds) entries.push_back(excel->AddCOMAddIn(progId, "entry"));

    ASSERT_EQ(AddIn().OnConnection(excel->Dispatch(), ext_cm_Startup, nullptr, nullptr), S_OK) << c.what;
    IDispatch* published = static_cast<IMMConnectExcel*>(&AddIn());
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(entries[i]->ObjectRef().Get(), static_cast<int>(i) == c.published ? published : nullptr)
            << c.what << ", entry " << i;
    EXPECT_EQ(AddIn().PublishedAddIn(), c.published >= 0 ? published : nullptr) << c.what;
    // Without a matching entry the controller is made all the same.
    EXPECT_NE(AddIn().Controller(), nullptr) << c.what;
    AddIn().OnBeginShutdown(nullptr);
    AddIn().OnDisconnection(ext_dm_HostShutdown, nullptr);
}

const std::string kOwn = "VuriRirivIriZaZUD64.MMConnectExcel.38";

INSTANTIATE_TEST_SUITE_P(
    Entries, EntryMatching,
    testing::Values(EntryCase{"own entry only", {kOwn}, 0},
                    EntryCase{"ProgId in other letter case", {"Other.AddIn", Lower(kOwn)}, 1},
                    EntryCase{"several matching entries", {"Other.AddIn", kOwn, kOwn}, 1},
                    EntryCase{"version-independent ProgId only", {"VuriRirivIriZaZUD64.MMConnectExcel"}, -1},
                    EntryCase{"longer ProgId", {kOwn + "0"}, -1},
                    EntryCase{"no entries", {}, -1}));

// A failing Excel call ends the connection at that point with its HRESULT;
// what was done before stays done.
struct ConnectFault {
    const char* what;
    void (*arm)(excel::Application& app, excel::COMAddIn& entry);
    bool published;     // the entry's Object was set
    bool tookSelfRef;   // the add-in keeps itself alive
};

constexpr HRESULT kRefused = E_ACCESSDENIED;

class ConnectionFaults : public AddInSession, public testing::WithParamInterface<ConnectFault> {};

TEST_P(ConnectionFaults, EndTheConnectionWithTheCallsHresult) {
    const ConnectFault& c = GetParam();
    c.arm(*app.Get(), *entry.Get());
    const ULONG refsBefore = AddIn().RefCount();
    const HRESULT expected = std::string(c.what) == "_Application refused" ? E_NOINTERFACE : kRefused;

    EXPECT_EQ(AddIn().OnConnection(App(), ext_cm_AfterStartup, nullptr, nullptr), expected) << c.what;
    EXPECT_EQ(AddIn().Application(), App()) << c.what;
    EXPECT_EQ(AddIn().Controller(), nullptr) << c.what;
    EXPECT_EQ(AddIn().Listener(), nullptr) << c.what;
    EXPECT_EQ(AddIn().PublishedAddIn(), nullptr) << c.what;
    EXPECT_EQ(entry->ObjectRef().Get() != nullptr, c.published) << c.what;
    // The entry's own reference, and the add-in's reference on itself.
    const ULONG expectedRefs = refsBefore + (c.published ? 1 : 0) + (c.tookSelfRef ? 1 : 0);
    EXPECT_EQ(AddIn().RefCount(), expectedRefs) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    ExcelCalls, ConnectionFaults,
    testing::Values(
        ConnectFault{"_Application refused",
                     [](excel::Application& a, excel::COMAddIn&) { a.FailQuery(IID_ExcelApplication); }, false, false},
        ConnectFault{"COMAddIns", [](excel::Application& a, excel::COMAddIn&) { a.Fail("COMAddIns", kRefused); },
                     false, false},
        ConnectFault{"Count",
                     [](excel::Application&, excel::COMAddIn&) { excel::FailKindMember("COMAddIns", "Count", kRefused); },
                     false, false},
        ConnectFault{"Item",
                     [](excel::Application&, excel::COMAddIn&) { excel::FailKindMember("COMAddIns", "Item", kRefused); },
                     false, false},
        ConnectFault{"ProgId", [](excel::Application&, excel::COMAddIn& e) { e.Fail("ProgId", kRefused); }, false,
                     false},
        ConnectFault{"Object put", [](excel::Application&, excel::COMAddIn& e) { e.Fail("Object", kRefused); },
                     false, false},
        ConnectFault{"Object get",
                     [](excel::Application&, excel::COMAddIn& e) {
                         kit::FailOptions afterPut;
                         afterPut.after = 1;
                         e.Fail("Object", kRefused, afterPut);
                     },
                     true, true}));

TEST_F(Lifecycle, AnswersExactlyItsInterfaces) {
    struct {
        const char* name;
        IID iid;
        bool answered;
    } cases[] = {
        {"IUnknown", IID_IUnknown, true},
        {"IDispatch", IID_IDispatch, true},
        {"IMMConnectExcel", __uuidof(IMMConnectExcel), true},
        {"_IDTExtensibility2", __uuidof(_IDTExtensibility2), true},
        {"IRibbonExtensibility", __uuidof(IRibbonExtensibility), true},
        {"ISupportErrorInfo", IID_ISupportErrorInfo, true},
        {"IConnectionPointContainer", IID_IConnectionPointContainer, false},
        {"AppEvents", IID_ExcelAppEvents, false},
    };
    for (const auto& c : cases) {
        void* out = reinterpret_cast<void*>(0xdeadbeef);
        const HRESULT hr = addIn->QueryInterface(c.iid, &out);
        EXPECT_EQ(hr, c.answered ? S_OK : E_NOINTERFACE) << c.name;
        EXPECT_EQ(out != nullptr, c.answered) << c.name;
        if (out) static_cast<IUnknown*>(out)->Release();
    }
    // IDispatch is the automation interface's.
    ComPtr<IDispatch> dispatch = QueryAs<IDispatch>(addIn.Get());
    EXPECT_EQ(dispatch.Get(), static_cast<IDispatch*>(addIn.Get()));
    EXPECT_EQ(AddIn().InterfaceSupportsErrorInfo(__uuidof(IMMConnectExcel)), S_OK);
    EXPECT_EQ(AddIn().InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
}

TEST_F(Lifecycle, AFullSessionGivesBackEveryExcelReference) {
    const LONG locks = Module().GetLockCount();  // the fixture's add-in object holds one
    const ULONG appRefs = app->RefCount();
    const ULONG entryRefs = entry->RefCount();
    ASSERT_EQ(AddIn().OnConnection(App(), ext_cm_Startup, nullptr, nullptr), S_OK);
    ASSERT_EQ(AddIn().OnStartupComplete(nullptr), S_OK);
    ASSERT_EQ(HandOver(), S_OK);
    EXPECT_EQ(AddIn().OnBeginShutdown(nullptr), S_OK);
    EXPECT_EQ(AddIn().OnDisconnection(ext_dm_HostShutdown, nullptr), S_OK);
    EXPECT_EQ(app->RefCount(), appRefs);
    EXPECT_EQ(entry->RefCount(), entryRefs);
    // The published object stays alive for the process: the test's reference,
    // the entry's, its own extra reference and m_pAddIn.
    EXPECT_EQ(AddIn().RefCount(), 4u);
    // After disconnection the module still cannot unload: the object keeps
    // its lock, also without the test's reference, and the session took none.
    EXPECT_EQ(Module().GetLockCount(), locks);
    IMMConnectExcel* const object = addIn.Get();
    object->Release();
    EXPECT_EQ(Module().GetLockCount(), locks);
    EXPECT_EQ(Module().CanUnloadNow(), S_FALSE);
    object->AddRef();  // the fixture's reference again, for the tear-down
}

TEST_F(Lifecycle, AnObjectThatNeverPublishedItselfUnlocksTheModuleWhenReleased) {
    const LONG locks = Module().GetLockCount();
    ComPtr<IMMConnectExcel> other = NewAddIn();
    EXPECT_EQ(Module().GetLockCount(), locks + 1);
    // An Excel without the add-in's entry: nothing keeps the object alive.
    ComPtr<excel::Application> excel = excel::Application::Create();
    ASSERT_EQ(Impl(other).OnConnection(excel->Dispatch(), ext_cm_AfterStartup, nullptr, nullptr), S_OK);
    ASSERT_EQ(Impl(other).OnBeginShutdown(nullptr), S_OK);
    ASSERT_EQ(Impl(other).OnDisconnection(ext_dm_HostShutdown, nullptr), S_OK);
    EXPECT_EQ(Impl(other).RefCount(), 1u);
    EXPECT_EQ(Module().GetLockCount(), locks + 1);
    other = nullptr;
    EXPECT_EQ(Module().GetLockCount(), locks);
}

// Every connect mode but start-up completes the start-up at once; every
// remove mode but host shutdown shuts down before disconnecting.
class Modes : public AddInSession,
              public testing::WithParamInterface<std::tuple<ext_ConnectMode, ext_DisconnectMode>> {};

TEST_P(Modes, DecideWhoCompletesStartupAndShutdown) {
    const auto [connectMode, removeMode] = GetParam();
    ASSERT_EQ(AddIn().OnConnection(App(), connectMode, nullptr, nullptr), S_OK);
    ASSERT_NE(AddIn().Controller(), nullptr);
    const bool startedAtOnce = connectMode != ext_cm_Startup;
    EXPECT_EQ(AddIn().Listener() != nullptr, startedAtOnce);
    EXPECT_EQ(app->Events().Connections(), startedAtOnce ? 1u : 0u);
    if (!startedAtOnce) {
        ASSERT_EQ(AddIn().OnStartupComplete(nullptr), S_OK);
    }
    ASSERT_EQ(app->Events().Connections(), 1u);

    ASSERT_EQ(AddIn().OnDisconnection(removeMode, nullptr), S_OK);
    EXPECT_EQ(AddIn().Application(), nullptr);
    const bool shutDown = removeMode != ext_dm_HostShutdown;
    EXPECT_EQ(AddIn().Controller() == nullptr, shutDown);
    EXPECT_EQ(AddIn().Listener() == nullptr, shutDown);
    EXPECT_EQ(app->Events().Connections(), shutDown ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    AllModes, Modes,
    testing::Combine(testing::Values(ext_cm_AfterStartup, ext_cm_Startup, ext_cm_External, ext_cm_CommandLine,
                                     ext_cm_Solution, ext_cm_UISetup),
                     testing::Values(ext_dm_HostShutdown, ext_dm_UserClosed, ext_dm_UISetupComplete,
                                     ext_dm_SolutionClosed)));

TEST_F(Lifecycle, ASecondConnectionKeepsTheController) {
    Connect();
    CVelXl* controller = AddIn().Controller();
    ComPtr<excel::Application> other = excel::Application::Create();
    ASSERT_EQ(AddIn().OnConnection(other->Dispatch(), ext_cm_Startup, nullptr, nullptr), S_OK);
    EXPECT_EQ(AddIn().Application(), other->Dispatch());
    EXPECT_EQ(AddIn().Controller(), controller);
    AddIn().OnBeginShutdown(nullptr);
    AddIn().OnDisconnection(ext_dm_HostShutdown, nullptr);
}

}  // namespace
}  // namespace vx::test
