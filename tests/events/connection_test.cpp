// The listener on Excel's event connection point: which identifiers it
// tries, who holds it, what it answers, and the workbook list without a
// connection point.
#include <gtest/gtest.h>

#include <olectl.h>

#include <string>

#include "common/com_object.h"
#include "event_session.h"

namespace vx::test {
namespace {

struct OfferCase {
    const char* what;
    void (*arm)(excel::Application&);
    bool holdsPoint;     // m_pConnectionPoint is set
    size_t connections;  // sinks advised on Excel's point
    int finds;           // FindConnectionPoint calls
};

void PrintTo(const OfferCase& c, std::ostream* out) { *out << c.what; }

class Offers : public EventSession, public testing::WithParamInterface<OfferCase> {};

TEST_P(Offers, DecideWhetherTheListenerIsAttached) {
    const OfferCase& c = GetParam();
    c.arm(*app.Get());
    const ULONG pointRefs = app->Events().RefCount();
    DebugCapture debug;
    Connect();

    EXPECT_TRUE(debug.Has("CAppEventListener::AttachToSource\n"));
    CAppEventListener& listener = Listener();
    EXPECT_EQ(static_cast<bool>(listener.m_pConnectionPoint), c.holdsPoint);
    EXPECT_EQ(app->Events().Connections(), c.connections);
    EXPECT_EQ(app->Calls("FindConnectionPoint"), c.finds);
    // The add-in's reference, and the connection point's while advised.
    EXPECT_EQ(listener.m_nRefCount, 1 + static_cast<LONG>(c.connections));
    EXPECT_EQ(app->Events().RefCount(), pointRefs + (c.holdsPoint ? 1 : 0));
    if (c.connections) {
        EXPECT_NE(listener.m_dwCookie, 0u);
    }
    // Excel's answer when nobody listens is S_FALSE.
    EXPECT_EQ(app->FireWorkbookActivate(workbook), c.connections ? S_OK : S_FALSE);

    debug.Clear();
    listener.DetachFromSource();
    EXPECT_EQ(debug.Lines(), std::vector<std::string>{"CAppEventListener::DetachFromSource\n"});
    EXPECT_FALSE(listener.m_pConnectionPoint);
    EXPECT_EQ(app->Events().Calls("Unadvise"), c.holdsPoint ? 1 : 0);
    EXPECT_EQ(app->Events().Connections(), 0u);
    EXPECT_EQ(listener.m_nRefCount, 1);
    EXPECT_EQ(app->Events().RefCount(), pointRefs);

    // Detaching again finds nothing to let go.
    listener.DetachFromSource();
    EXPECT_EQ(app->Events().Calls("Unadvise"), c.holdsPoint ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Excel, Offers,
    testing::Values(OfferCase{"AppEvents", [](excel::Application&) {}, true, 1, 1},
                    OfferCase{"the alternative identifier only",
                              [](excel::Application& a) { a.OfferEvents(excel::EventsOffer::Alternative); }, true, 1,
                              2},
                    OfferCase{"no connection point",
                              [](excel::Application& a) { a.OfferEvents(excel::EventsOffer::None); }, false, 0, 2},
                    OfferCase{"no connection point container",
                              [](excel::Application& a) { a.FailQuery(IID_IConnectionPointContainer); }, false, 0, 0},
                    OfferCase{"Advise refused",
                              [](excel::Application& a) { a.Events().Fail("Advise", CONNECT_E_CANNOTCONNECT); },
                              true, 0, 1}));

class NoConnectionPoint : public EventSession {};

// Unattached, the listener still keeps the workbook list for the simulator.
TEST_F(NoConnectionPoint, TheMapsStillServeTheSimulator) {
    app->OfferEvents(excel::EventsOffer::None);
    Connect();
    ASSERT_FALSE(Listener().m_pConnectionPoint);

    ASSERT_EQ(HandOver(), S_OK);
    EXPECT_EQ(Listener().m_mapMainNodes.at(kWorkbookPath).Get(), block.MainNode());
    EXPECT_EQ(Listener().m_mapTopNodes.at(kWorkbookPath).Get(), block.TopNode());
    EXPECT_EQ(AttachedOf(Controller()).main, block.MainNode());
    EXPECT_EQ(Enabled(Controller()), 1);

    ComPtr<ISimNode> found;
    Bstr name = Bstr::FromAnsi(kWorkbookPath);
    ASSERT_EQ(addIn->GetBlockMainNode(name.Get(), found.Put()), S_OK);
    EXPECT_EQ(found.Get(), block.MainNode());

    // Excel's closing does not reach it; the simulator's null main node does.
    EXPECT_EQ(app->FireWorkbookBeforeClose(workbook, nullptr), S_FALSE);
    EXPECT_EQ(Listener().SavedWorkBks(), 1u);
    BSTR raw = name.Get();
    ASSERT_EQ(addIn->CESetExcelBlockNodes(nullptr, nullptr, &raw), S_OK);
    EXPECT_EQ(Listener().SavedWorkBks(), 0u);
    EXPECT_TRUE(Listener().m_mapTopNodes.empty());
}

class ListenerObject : public EventSession {};

TEST_F(ListenerObject, AnswersExactlyTheEventInterfaces) {
    Connect();
    IDispatch* self = static_cast<IDispatch*>(&Listener());
    const struct {
        const char* name;
        IID iid;
        bool answered;
    } cases[] = {
        {"IUnknown", IID_IUnknown, true},
        {"IDispatch", IID_IDispatch, true},
        {"AppEvents", IID_ExcelAppEvents, true},
        {"the alternative identifier", IID_ExcelAppEventsAlt, true},
        {"_Application", IID_ExcelApplication, false},
        {"IConnectionPoint", IID_IConnectionPoint, false},
        {"IMMConnectExcel", __uuidof(IMMConnectExcel), false},
    };
    for (const auto& c : cases) {
        void* out = reinterpret_cast<void*>(0xdeadbeef);
        EXPECT_EQ(self->QueryInterface(c.iid, &out), c.answered ? S_OK : E_NOINTERFACE) << c.name;
        EXPECT_EQ(out, c.answered ? self : nullptr) << c.name;
        EXPECT_EQ(Listener().m_nRefCount, c.answered ? 3 : 2) << c.name;
        if (out) self->Release();
    }

    UINT count = 7;
    EXPECT_EQ(self->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
    ITypeInfo* info = reinterpret_cast<ITypeInfo*>(0xdeadbeef);
    EXPECT_EQ(self->GetTypeInfo(0, 0, &info), E_NOTIMPL);
    LPOLESTR names[] = {const_cast<LPOLESTR>(L"WorkbookActivate")};
    DISPID id = 0x1234;
    EXPECT_EQ(self->GetIDsOfNames(IID_NULL, names, 1, 0, &id), E_NOTIMPL);
}

// An event keeps the listener alive while it is handled and gives its
// reference back afterwards.
TEST_F(ListenerObject, EventsLeaveItsReferenceCountAsItWas) {
    Connect();
    List(Listing::Both);
    const LONG refs = Listener().m_nRefCount;
    ASSERT_EQ(app->FireWorkbookActivate(workbook), S_OK);
    ASSERT_EQ(app->FireWorkbookBeforeClose(other, nullptr), S_OK);
    ASSERT_EQ(Raise(dispid::appevents::SheetSelectionChange, Obj::Sheet1, Obj::DutyCell), S_OK);
    EXPECT_EQ(Listener().m_nRefCount, refs);
}

}  // namespace
}  // namespace vx::test

namespace vx::test {
namespace {

// A failed Unadvise leaves Excel holding the listener after the add-in shut
// down: the events that still arrive find no controller and stop there.
class ListenerAfterShutdown : public EventSession {};

TEST_F(ListenerAfterShutdown, EventsThatStillArriveNeverReachTheGoneController) {
    Connect();
    List(Listing::Both);
    LoadRibbon();
    app->Events().Fail("Unadvise", E_FAIL);
    ComPtr<CAppEventListener> kept(&Listener());
    ASSERT_EQ(addIn->CEReleasePointers(), S_OK);
    ASSERT_EQ(AddIn().Controller(), nullptr);
    ASSERT_EQ(app->Events().Connections(), 1u);
    EXPECT_TRUE(kept->m_pVelXl.expired());
    const int refreshes = Refreshes();

    namespace ev = dispid::appevents;
    const struct {
        DISPID event;
        Obj first;
        Obj second;
        std::vector<std::string> lines;
    } events[] = {
        {ev::WorkbookActivate, Obj::Calc, Obj::Nothing, {kWorkbookActivate, kNoController}},
        {ev::SheetActivate, Obj::Sheet1, Obj::Nothing, {kSheetActivate}},
        {ev::SheetSelectionChange, Obj::Sheet1, Obj::DutyCell, {kSelectionChange}},
        {ev::WindowActivate, Obj::Calc, Obj::Window, {kWindowActivate}},
        {ev::WorkbookBeforeClose, Obj::Other, Obj::Nothing,
         {kBeforeClose, kRemove, "Workbook FullName C:\\data\\Other.xlsx\n", kRemoveByName,
          "Removed Workbook C:\\data\\Other.xlsx found in the collection\n"}},
        {ev::WorkbookBeforeClose, Obj::Calc, Obj::Nothing,
         {kBeforeClose, kRemove, "Workbook FullName C:\\blocks\\Calc.xlsx\n", kRemoveByName,
          "Removed Workbook C:\\blocks\\Calc.xlsx found in the collection\n"}},
    };
    for (const auto& e : events) {
        DebugCapture debug;
        EXPECT_EQ(Raise(e.event, e.first, e.second), S_OK) << e.event;
        EXPECT_EQ(NormalisedLines(debug), e.lines) << e.event;
    }
    EXPECT_EQ(Refreshes(), refreshes);
    EXPECT_EQ(kept->SavedWorkBks(), 0u);
}

// A workbook of the test's own whose FullName lets the simulator's
// CEReleasePointers in while the add-in waits for the answer, as a call that
// waits on another process lets incoming calls in.
// It lives on the stack; its count shows who holds it.
class ReenteringWorkbook final : public kit::ComObject<IDispatch> {
public:
    ReenteringWorkbook(IMMConnectExcel& addIn, std::string fullName)
        : ComObject("test", "ReenteringWorkbook", kit::Lifetime::Unowned),
          m_addIn(addIn),
          m_fullName(std::move(fullName)) {}

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                                     UINT*) override {
        if (id != dispid::workbook::FullName) return DISP_E_MEMBERNOTFOUND;
        if (!released) {
            released = true;
            releaseResult = m_addIn.CEReleasePointers();
        }
        if (result) Variant::AnsiString(m_fullName).Detach(result);
        return S_OK;
    }

    bool released = false;
    HRESULT releaseResult = E_FAIL;

private:
    void* InterfaceFor(REFIID iid) noexcept override {
        if (IsEqualIID(iid, IID_ExcelWorkbook)) return static_cast<IDispatch*>(this);
        return ComObject::InterfaceFor(iid);
    }

    IMMConnectExcel& m_addIn;
    std::string m_fullName;
};

// The last of the listed workbooks closes, and the add-in shuts down while
// the handler still runs: the handler finds no controller to release.
TEST_F(ListenerAfterShutdown, AHandlerThatOutlivesTheControllerFindsItGone) {
    Connect();
    List(Listing::Calc);
    ComPtr<CAppEventListener> kept(&Listener());
    ReenteringWorkbook closing(*addIn.Get(), kWorkbookPath);
    DebugCapture debug;

    EXPECT_EQ(app->FireWorkbookBeforeClose(&closing, nullptr), S_OK);

    EXPECT_TRUE(closing.released);
    EXPECT_EQ(closing.releaseResult, S_OK);
    EXPECT_EQ(AddIn().Controller(), nullptr);
    EXPECT_TRUE(kept->m_pVelXl.expired());
    EXPECT_EQ(kept->SavedWorkBks(), 0u);
    EXPECT_TRUE(debug.Has("Removed Workbook C:\\blocks\\Calc.xlsx found in the collection\n"));
    EXPECT_EQ(app->Events().Connections(), 0u);
    EXPECT_EQ(closing.RefCount(), 1u);
}

}  // namespace
}  // namespace vx::test
