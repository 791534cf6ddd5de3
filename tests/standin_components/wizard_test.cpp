// The stand-in Variable Definition Wizard, driven as the add-in drives it:
// created by its ProgID, shown with the add-in object and a main node, its
// dialog answered, its events received on a sink of the test's own.
#include <gtest/gtest.h>

#include <objbase.h>
#include <olectl.h>

#include <string>
#include <vector>

#include "addin/MMConnectExcel.h"
#include "common/fault_table.h"
#include "component_fakes.h"
#include "platform/com_types.h"
#include "platform/identities.h"
#include "platform/wizard.h"
#include "wizard/wizard_probe.h"

namespace vx::test {
namespace {

namespace wizard = standin::wizard;

ComPtr<IDispatch> NewAddInObject() {
    ComPtr<IDispatch> addIn;
    EXPECT_EQ(CMMConnectExcel::CreateInstance(IID_IDispatch, addIn.PutVoid()), S_OK);
    return addIn;
}

void* Identity(IUnknown* object) { return QueryAs<IUnknown>(object, IID_IUnknown).Get(); }

class WizardTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(wizard::LiveObjects(), 0) << "an earlier test left wizard objects alive";
        wizard::ForgetCalls();
        ASSERT_TRUE(wizard::Register());
    }

    void TearDown() override {
        point = nullptr;
        object = nullptr;
        EXPECT_EQ(wizard::LiveObjects(), 0);
        EXPECT_EQ(wizard::ConnectedSinks(), 0);
        EXPECT_EQ(wizard::Dialog(), nullptr);
        wizard::Unregister();
    }

    // As the add-in creates it: the CLSID from the ProgID, then in process.
    static HRESULT CreateWizard(ComPtr<IVarDefWizard>& out) {
        CLSID clsid{};
        const HRESULT hr = CLSIDFromProgID(kWizardProgId, &clsid);
        if (FAILED(hr)) return hr;
        return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IVarDefWizard), out.PutVoid());
    }

    void CreateAndConnect() {
        ASSERT_EQ(CreateWizard(object), S_OK);
        ComPtr<IConnectionPointContainer> container = QueryAs<IConnectionPointContainer>(object.Get());
        ASSERT_TRUE(container);
        ASSERT_EQ(container->FindConnectionPoint(IID_IExcelAddinEvents, point.Put()), S_OK);
        ASSERT_EQ(point->Advise(sink.Get(), &cookie), S_OK);
        EXPECT_NE(cookie, 0u);
    }

    HRESULT Show(IDispatch* addIn, IDispatch* mainNode, std::wstring_view name, LONG parent) {
        Bstr text(name);
        return object->ShowWizard(Variant::Dispatch(addIn).Raw(), Variant::Dispatch(mainNode).Raw(), text.Get(),
                                  parent);
    }

    // Whatever a test arms is disarmed when the fixture goes.
    kit::FaultScope faultScope;
    ComPtr<RecordingSink> sink = RecordingSink::Create();
    ComPtr<IVarDefWizard> object;
    ComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
};

TEST_F(WizardTest, IsFoundByItsProgIdAndGoneOnceUnregistered) {
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(kWizardProgId, &clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, wizard::CLSID_VelWizard));

    ASSERT_EQ(CreateWizard(object), S_OK);
    EXPECT_EQ(wizard::LiveObjects(), 2);  // the wizard and its connection point
    EXPECT_TRUE(QueryAs<IDispatch>(object.Get(), IID_IDispatch));
    EXPECT_FALSE(QueryAs<IUnknown>(object.Get(), IID_IConnectionPoint));
    object = nullptr;
    EXPECT_EQ(wizard::LiveObjects(), 0);

    wizard::Unregister();
    EXPECT_EQ(CLSIDFromProgID(kWizardProgId, &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(CoCreateInstance(wizard::CLSID_VelWizard, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IVarDefWizard),
                               object.PutVoid()),
              REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(object);
}

TEST_F(WizardTest, ShowWizardRecordsItsArgumentsAndOpensAnOwnedDialog) {
    ASSERT_EQ(CreateWizard(object), S_OK);
    ComPtr<IDispatch> addIn = NewAddInObject();
    ComPtr<PlainObject> node = PlainObject::Create();
    TestWindow excel;
    ASSERT_TRUE(excel.Handle());

    ASSERT_EQ(Show(addIn.Get(), node.Get(), L"B7C", excel.AsLong()), S_OK);
    EXPECT_EQ(node->Refs(), 1u) << "the wizard keeps no reference on the main node";

    std::vector<wizard::ShowCall> calls = wizard::ShowCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].addInType, VT_DISPATCH);
    EXPECT_TRUE(calls[0].addInAnswersMMConnectExcel);
    EXPECT_EQ(calls[0].addInIdentity, Identity(addIn.Get()));
    EXPECT_EQ(calls[0].mainNodeType, VT_DISPATCH);
    EXPECT_FALSE(calls[0].mainNodeIsNull);
    EXPECT_EQ(calls[0].mainNodeIdentity, Identity(node.Get()));
    EXPECT_EQ(calls[0].name, "B7C");
    EXPECT_EQ(calls[0].parentWindow, excel.AsLong());

    HWND dialog = wizard::Dialog();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(IsWindow(dialog));
    EXPECT_EQ(wizard::DialogOwner(), excel.Handle());
    EXPECT_EQ(wizard::DialogText(), "B7C");

    // A second launch refreshes the open dialog.
    ASSERT_EQ(Show(addIn.Get(), node.Get(), L"FLOW1", excel.AsLong()), S_OK);
    EXPECT_EQ(wizard::Dialog(), dialog);
    EXPECT_EQ(wizard::DialogText(), "FLOW1");
    EXPECT_EQ(wizard::ShowCalls().size(), 2u);

    EXPECT_EQ(object->CloseWizard(), S_OK);
    EXPECT_EQ(wizard::CloseCalls(), 1);
    EXPECT_EQ(wizard::Dialog(), nullptr);
    EXPECT_FALSE(IsWindow(dialog));
}

TEST_F(WizardTest, ArgumentsOfOtherShapesAreRecordedAsTheyCame) {
    ASSERT_EQ(CreateWizard(object), S_OK);
    ComPtr<PlainObject> plain = PlainObject::Create();
    struct Case {
        const char* what;
        Variant addIn;
        Variant mainNode;
        LONG parent;
        HRESULT expected;
        bool nodeIsNull;
    };
    const Case cases[] = {
        {"no block attached", Variant::Dispatch(plain.Get()), Variant::Dispatch(nullptr), 0, S_OK, true},
        {"empty main node", Variant::Dispatch(plain.Get()), Variant(), 0x7FFF1234, S_OK, true},
        {"add-in as text", Variant::String(L"addin"), Variant(), 0, DISP_E_TYPEMISMATCH, true},
        {"main node as number", Variant::Dispatch(plain.Get()), Variant::I4(7), 0, DISP_E_TYPEMISMATCH, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wizard::ForgetCalls();
        EXPECT_EQ(object->ShowWizard(c.addIn.Raw(), c.mainNode.Raw(), nullptr, c.parent), c.expected);
        std::vector<wizard::ShowCall> calls = wizard::ShowCalls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].addInType, c.addIn.Type());
        EXPECT_FALSE(calls[0].addInAnswersMMConnectExcel);
        EXPECT_EQ(calls[0].mainNodeType, c.mainNode.Type());
        EXPECT_EQ(calls[0].mainNodeIsNull, c.nodeIsNull);
        EXPECT_EQ(calls[0].mainNodeIdentity, nullptr);
        EXPECT_EQ(calls[0].name, "");
        EXPECT_EQ(calls[0].parentWindow, c.parent);
        // A handle that is no window leaves the dialog unowned.
        EXPECT_EQ(wizard::Dialog() != nullptr, SUCCEEDED(c.expected));
        EXPECT_EQ(wizard::DialogOwner(), nullptr);
        object->CloseWizard();
    }
}

TEST_F(WizardTest, OkRaisesTheNewNameThenTheEndAndCancelOnlyTheEnd) {
    CreateAndConnect();
    TestWindow excel;
    std::vector<bool> dialogOpenDuringEvent;
    sink->OnEvent([&](DISPID) { dialogOpenDuringEvent.push_back(wizard::Dialog() != nullptr); });

    ASSERT_EQ(Show(nullptr, nullptr, L"B7C", excel.AsLong()), S_OK);
    ASSERT_TRUE(wizard::PressOk("FLOW2"));
    ASSERT_EQ(sink->Ids(), (std::vector<DISPID>{4, 3}));
    const ReceivedEvent& defined = sink->Events()[0];
    ASSERT_EQ(defined.args.size(), 1u);
    EXPECT_EQ(defined.args[0].Type(), VT_BSTR);
    EXPECT_EQ(defined.args[0].TextOrEmpty(), "FLOW2");
    EXPECT_TRUE(sink->Events()[1].args.empty());
    for (const ReceivedEvent& event : sink->Events()) {
        EXPECT_TRUE(event.iidIsNull);
        EXPECT_EQ(event.flags, DISPATCH_METHOD);
        EXPECT_FALSE(event.namedArgs);
    }
    // The dialog is closed before the add-in hears of it.
    EXPECT_EQ(dialogOpenDuringEvent, (std::vector<bool>{false, false}));
    EXPECT_EQ(wizard::Dialog(), nullptr);
    EXPECT_FALSE(wizard::PressOk("AGAIN"));

    ASSERT_EQ(Show(nullptr, nullptr, L"C4", 0), S_OK);
    ASSERT_TRUE(wizard::PressCancel());
    EXPECT_EQ(sink->Ids(), (std::vector<DISPID>{4, 3, 3}));
    EXPECT_FALSE(wizard::PressCancel());

    EXPECT_EQ(point->Unadvise(cookie), S_OK);
}

TEST_F(WizardTest, RaiseEventReachesEverySinkWithTheArgumentsReversed) {
    CreateAndConnect();
    ComPtr<RecordingSink> second = RecordingSink::Create();
    DWORD secondCookie = 0;
    ASSERT_EQ(point->Advise(second.Get(), &secondCookie), S_OK);
    EXPECT_NE(secondCookie, cookie);
    EXPECT_EQ(wizard::ConnectedSinks(), 2);

    Variant number = Variant::I4(17);
    Variant text = Variant::String(L"x1");
    EXPECT_EQ(wizard::RaiseEvent(9, {number.Raw(), text.Raw()}), S_OK);
    for (RecordingSink* s : {sink.Get(), second.Get()}) {
        ASSERT_EQ(s->Events().size(), 1u);
        const ReceivedEvent& event = s->Events()[0];
        EXPECT_EQ(event.id, 9);
        ASSERT_EQ(event.args.size(), 2u);
        EXPECT_EQ(event.args[0].Type(), VT_I4);
        EXPECT_EQ(V_I4(&event.args[0].Raw()), 17);
        EXPECT_EQ(event.args[1].TextOrEmpty(), "x1");
    }

    // An event 4 without arguments is the test's to send.
    second->Answer(E_ACCESSDENIED);
    EXPECT_EQ(wizard::RaiseEvent(4, {}), E_ACCESSDENIED);
    EXPECT_TRUE(sink->Events()[1].args.empty());
    EXPECT_EQ(sink->Events().size(), 2u);

    EXPECT_EQ(point->Unadvise(secondCookie), S_OK);
    EXPECT_EQ(second->Refs(), 1u);
    EXPECT_EQ(point->Unadvise(secondCookie), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(wizard::ConnectedSinks(), 1);
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
    EXPECT_EQ(wizard::RaiseEvent(3, {}), S_OK);
    EXPECT_EQ(sink->Events().size(), 2u);
}

TEST_F(WizardTest, ConnectionPointRefusesWhatARealOneRefuses) {
    ASSERT_EQ(CreateWizard(object), S_OK);
    ComPtr<IConnectionPointContainer> container = QueryAs<IConnectionPointContainer>(object.Get());
    ASSERT_TRUE(container);
    ComPtr<IConnectionPoint> other;
    EXPECT_EQ(container->FindConnectionPoint(IID_IDispatch, other.Put()), CONNECT_E_NOCONNECTION);
    EXPECT_FALSE(other);
    ASSERT_EQ(container->FindConnectionPoint(IID_IExcelAddinEvents, point.Put()), S_OK);

    IID iid{};
    EXPECT_EQ(point->GetConnectionInterface(&iid), S_OK);
    EXPECT_TRUE(IsEqualIID(iid, IID_IExcelAddinEvents));
    ComPtr<IConnectionPointContainer> back;
    EXPECT_EQ(point->GetConnectionPointContainer(back.Put()), S_OK);
    EXPECT_EQ(Identity(back.Get()), Identity(object.Get()));

    // A sink that answers only IDispatch is no sink of these events.
    ComPtr<RecordingSink> dispatchOnly = RecordingSink::Create(false);
    DWORD refused = 0xdeadbeef;
    EXPECT_EQ(point->Advise(dispatchOnly.Get(), &refused), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(refused, 0u);
    EXPECT_EQ(dispatchOnly->Refs(), 1u);
    EXPECT_EQ(point->Unadvise(12345), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(wizard::ConnectedSinks(), 0);

    ASSERT_EQ(point->Advise(sink.Get(), &cookie), S_OK);
    EXPECT_EQ(sink->Refs(), 2u);
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
    EXPECT_EQ(sink->Refs(), 1u);
}

TEST_F(WizardTest, AWizardReleasedWithSinksConnectedReleasesThem) {
    CreateAndConnect();
    TestWindow excel;
    ASSERT_EQ(Show(nullptr, nullptr, L"B7C", excel.AsLong()), S_OK);
    ASSERT_EQ(sink->Refs(), 2u);

    // The caller still holds the connection point: the wizard goes, the
    // point stays as an orphan without sinks.
    object = nullptr;
    EXPECT_EQ(wizard::Dialog(), nullptr);
    EXPECT_EQ(wizard::ConnectedSinks(), 0);
    EXPECT_EQ(sink->Refs(), 1u);
    EXPECT_EQ(wizard::LiveObjects(), 1);
    EXPECT_EQ(wizard::LiveConnectionPoints(), 1);
    DWORD late = 0;
    EXPECT_EQ(point->Advise(sink.Get(), &late), E_UNEXPECTED);
    ComPtr<IConnectionPointContainer> back;
    EXPECT_EQ(point->GetConnectionPointContainer(back.Put()), E_UNEXPECTED);
    point = nullptr;
    EXPECT_EQ(wizard::LiveObjects(), 0);
    EXPECT_TRUE(sink->Events().empty());
}

TEST_F(WizardTest, ASinkMayLetGoOfTheWizardWhileItIsCalled) {
    CreateAndConnect();
    point = nullptr;
    sink->OnEvent([&](DISPID id) {
        if (id == 4) object = nullptr;  // the add-in's last reference
    });
    ASSERT_EQ(Show(nullptr, nullptr, L"B7C", 0), S_OK);
    ASSERT_TRUE(wizard::PressOk("FLOW3"));
    EXPECT_EQ(sink->Ids(), (std::vector<DISPID>{4, 3}));
    EXPECT_EQ(wizard::LiveObjects(), 0);
    EXPECT_EQ(sink->Refs(), 1u);
}

TEST_F(WizardTest, TheDialogGoesWithItsOwner) {
    ASSERT_EQ(CreateWizard(object), S_OK);
    TestWindow excel;
    ASSERT_EQ(Show(nullptr, nullptr, L"B7C", excel.AsLong()), S_OK);
    HWND dialog = wizard::Dialog();
    ASSERT_TRUE(dialog);
    excel.Destroy();
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(wizard::Dialog(), nullptr);
    EXPECT_FALSE(wizard::PressOk("X"));

    // Another owner: a new dialog.
    TestWindow other;
    ASSERT_EQ(Show(nullptr, nullptr, L"D4C", other.AsLong()), S_OK);
    EXPECT_EQ(wizard::DialogOwner(), other.Handle());
    ASSERT_EQ(Show(nullptr, nullptr, L"D4C", 0), S_OK);
    EXPECT_EQ(wizard::DialogOwner(), nullptr);
    EXPECT_EQ(object->CloseWizard(), S_OK);
}

TEST_F(WizardTest, ArmedFaultsAnswerUntilTheirScopeEnds) {
    CreateAndConnect();
    TestWindow excel;
    const HRESULT fault = E_ACCESSDENIED;

    {
        kit::FaultScope faults;
        wizard::Fail("ShowWizard", fault);
        EXPECT_EQ(Show(nullptr, nullptr, L"B7C", excel.AsLong()), fault);
        EXPECT_EQ(wizard::ShowCalls().size(), 1u);
        EXPECT_EQ(wizard::Dialog(), nullptr);
    }

    wizard::ForgetCalls();
    ASSERT_EQ(Show(nullptr, nullptr, L"B7C", excel.AsLong()), S_OK);
    kit::FaultScope faults;
    wizard::Fail("CloseWizard", fault);
    EXPECT_EQ(object->CloseWizard(), fault);
    EXPECT_EQ(wizard::CloseCalls(), 1);
    EXPECT_NE(wizard::Dialog(), nullptr);

    wizard::Fail("FindConnectionPoint", fault);
    ComPtr<IConnectionPointContainer> container = QueryAs<IConnectionPointContainer>(object.Get());
    ComPtr<IConnectionPoint> found;
    EXPECT_EQ(container->FindConnectionPoint(IID_IExcelAddinEvents, found.Put()), fault);
    EXPECT_FALSE(found);

    wizard::Fail("Advise", fault);
    ComPtr<RecordingSink> second = RecordingSink::Create();
    DWORD secondCookie = 0xdeadbeef;
    EXPECT_EQ(point->Advise(second.Get(), &secondCookie), fault);
    EXPECT_EQ(secondCookie, 0u);
    EXPECT_EQ(second->Refs(), 1u);

    wizard::Fail("Unadvise", fault);
    EXPECT_EQ(point->Unadvise(cookie), fault);
    EXPECT_EQ(wizard::ConnectedSinks(), 1);

    wizard::Fail("CreateInstance", fault);
    ComPtr<IVarDefWizard> another;
    EXPECT_EQ(CreateWizard(another), fault);
    EXPECT_FALSE(another);

    EXPECT_THROW(wizard::Fail("Launch", fault), std::invalid_argument);
    EXPECT_THROW(wizard::Fail("ShowWizard", fault, {.nullOf = VT_EMPTY}), std::invalid_argument);

    faults.End();
    EXPECT_EQ(object->CloseWizard(), S_OK);
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
    EXPECT_EQ(CreateWizard(another), S_OK);
}

}  // namespace
}  // namespace vx::test
