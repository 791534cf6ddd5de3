// The application events as a sink sees them: the connection point, and the
// argument layout of each event (reversed, Cancel by reference).
#include <gtest/gtest.h>

#include <ocidl.h>
#include <olectl.h>

#include "common/com_object.h"
#include "standin_fixture.h"

namespace vx::test {
namespace {

// A sink that records what reaches its Invoke. It lives on the stack; its
// count shows who holds it.
class RecordingSink final : public kit::ComObject<IDispatch> {
public:
    struct Received {
        DISPID id;
        std::vector<VARTYPE> types;       // in rgvarg order
        std::vector<IUnknown*> objects;   // read through references; null for other values
    };

    // A sink answers IUnknown and IDispatch; an events sink also the events
    // interface, which is what Excel asks for.
    explicit RecordingSink(bool answersEvents = true)
        : ComObject("test", "RecordingSink", kit::Lifetime::Unowned), m_answersEvents(answersEvents) {}

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        Received call{id, {}, {}};
        for (UINT i = 0; i < params->cArgs; ++i) {
            VARIANTARG& arg = params->rgvarg[i];
            call.types.push_back(V_VT(&arg));
            IUnknown* object = nullptr;
            if (V_VT(&arg) == VT_DISPATCH) object = V_DISPATCH(&arg);
            if (V_VT(&arg) == (VT_DISPATCH | VT_BYREF)) object = *V_DISPATCHREF(&arg);
            if (V_VT(&arg) == (VT_BOOL | VT_BYREF) && setCancel) *V_BOOLREF(&arg) = VARIANT_TRUE;
            call.objects.push_back(object);
        }
        received.push_back(call);
        return answer;
    }

    bool setCancel = false;
    HRESULT answer = S_OK;
    std::vector<Received> received;

private:
    void* InterfaceFor(REFIID iid) noexcept override {
        if (m_answersEvents && IsEqualIID(iid, IID_ExcelAppEvents)) return static_cast<IDispatch*>(this);
        return ComObject::InterfaceFor(iid);
    }

    bool m_answersEvents;
};

// The sinks outlive the application, which releases them when it goes.
class EventsTest : public StandInTest {
protected:
    RecordingSink sink;
    RecordingSink plainDispatch{false};

    ComPtr<IConnectionPoint> FindPoint(const IID& iid, HRESULT* hr = nullptr) {
        ComPtr<IConnectionPointContainer> container = QueryAs<IConnectionPointContainer>(app->Dispatch());
        ComPtr<IConnectionPoint> point;
        HRESULT found = container->FindConnectionPoint(iid, point.Put());
        if (hr) *hr = found;
        return point;
    }

    DWORD Advise(IUnknown* listener) {
        DWORD cookie = 0;
        EXPECT_EQ(FindPoint(IID_ExcelAppEvents)->Advise(listener, &cookie), S_OK);
        return cookie;
    }
};

// Excel asks the sink for the events interface; an IDispatch that does not
// answer it is refused.
TEST_F(EventsTest, AdviseHoldsTheSinksEventsInterfaceUntilUnadvise) {
    DWORD cookie = 0xdeadbeef;
    EXPECT_EQ(FindPoint(IID_ExcelAppEvents)->Advise(&plainDispatch, &cookie), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(cookie, 0u);

    cookie = Advise(&sink);
    EXPECT_EQ(sink.RefCount(), 2u);
    EXPECT_EQ(app->Events().Connections(), 1u);

    EXPECT_EQ(FindPoint(IID_ExcelAppEvents)->Unadvise(cookie), S_OK);
    EXPECT_EQ(sink.RefCount(), 1u);
    EXPECT_EQ(FindPoint(IID_ExcelAppEvents)->Unadvise(cookie), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(plainDispatch.RefCount(), 1u);
}

TEST_F(EventsTest, ThePointIsOfferedUnderTheChosenIdentifierOnly) {
    const struct {
        excel::EventsOffer offer;
        HRESULT standard;
        HRESULT alternative;
    } cases[] = {
        {excel::EventsOffer::Standard, S_OK, CONNECT_E_NOCONNECTION},
        {excel::EventsOffer::Alternative, CONNECT_E_NOCONNECTION, S_OK},
        {excel::EventsOffer::None, CONNECT_E_NOCONNECTION, CONNECT_E_NOCONNECTION},
    };
    for (const auto& c : cases) {
        app->OfferEvents(c.offer);
        HRESULT standard = E_FAIL, alternative = E_FAIL;
        FindPoint(IID_ExcelAppEvents, &standard);
        FindPoint(IID_ExcelAppEventsAlt, &alternative);
        EXPECT_EQ(standard, c.standard) << static_cast<int>(c.offer);
        EXPECT_EQ(alternative, c.alternative) << static_cast<int>(c.offer);
    }
}

// Arguments arrive reversed: the last declared argument is rgvarg[0].
TEST_F(EventsTest, EventsArriveInExcelsLayout) {
    Advise(&sink);
    auto window = excel::Window::Create();
    auto range = sheet->RangeObject("B2");

    EXPECT_EQ(app->FireWindowActivate(workbook, window), S_OK);
    EXPECT_EQ(app->FireSheetSelectionChange(sheet, range), S_OK);
    EXPECT_EQ(app->FireWorkbookActivate(workbook), S_OK);

    ASSERT_EQ(sink.received.size(), 3u);
    EXPECT_EQ(sink.received[0].id, dispid::appevents::WindowActivate);
    EXPECT_EQ(sink.received[0].objects, (std::vector<IUnknown*>{window->Dispatch(), workbook->Dispatch()}));
    EXPECT_EQ(sink.received[1].id, dispid::appevents::SheetSelectionChange);
    EXPECT_EQ(sink.received[1].objects, (std::vector<IUnknown*>{range->Dispatch(), sheet->Dispatch()}));
    EXPECT_EQ(sink.received[2].types, std::vector<VARTYPE>{VT_DISPATCH});
}

TEST_F(EventsTest, WorkbookBeforeCloseSendsCancelByReference) {
    sink.setCancel = true;
    Advise(&sink);
    bool cancel = false;

    EXPECT_EQ(app->FireWorkbookBeforeClose(workbook, &cancel), S_OK);

    ASSERT_EQ(sink.received.size(), 1u);
    EXPECT_EQ(sink.received[0].types, (std::vector<VARTYPE>{VT_BOOL | VT_BYREF, VT_DISPATCH}));
    EXPECT_TRUE(cancel);
}

// The raw Fire sends any count and kind, objects by reference when asked,
// and answers what the sink answered.
TEST_F(EventsTest, RawFireSendsWhatTheTestAsksAndAnswersTheSinksResult) {
    sink.answer = E_INVALIDARG;
    const DWORD cookie = Advise(&sink);

    const HRESULT hr = app->Fire(dispid::appevents::WorkbookBeforeClose,
                                 {Variant::Dispatch(workbook->Dispatch()), Variant::Bool(false), Variant::I4(3)},
                                 excel::ObjectPassing::ByReference);

    EXPECT_EQ(hr, E_INVALIDARG);
    ASSERT_EQ(sink.received.size(), 1u);
    EXPECT_EQ(sink.received[0].types, (std::vector<VARTYPE>{VT_I4, VT_BOOL, VT_DISPATCH | VT_BYREF}));
    EXPECT_EQ(sink.received[0].objects[2], workbook->Dispatch());
    FindPoint(IID_ExcelAppEvents)->Unadvise(cookie);
    EXPECT_EQ(app->FireNewWorkbook(workbook->Dispatch()), S_FALSE);  // nobody listens
}

}  // namespace
}  // namespace vx::test
