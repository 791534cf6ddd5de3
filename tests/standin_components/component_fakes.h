// Small COM objects that the stand-in components' tests hand to them: an
// event sink that records what reaches it, a plain automation object with a
// visible reference count, and a window to own the wizard's dialog.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <functional>
#include <string>
#include <vector>

#include "common/com_object.h"
#include "platform/com_ptr.h"
#include "platform/com_types.h"
#include "platform/identities.h"

namespace vx::test {

// An IDispatch that answers IUnknown and IDispatch and nothing else.
class PlainObject final : public kit::ComObject<IDispatch> {
public:
    static ComPtr<PlainObject> Create() { return ComPtr<PlainObject>::Attach(new PlainObject()); }

    ULONG Refs() const { return RefCount(); }

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

private:
    PlainObject() : ComObject("test", "PlainObject") {}
    ~PlainObject() override = default;
};

// One event as the sink received it; args in declared order.
struct ReceivedEvent {
    DISPID id;
    std::vector<Variant> args;
    bool iidIsNull;
    WORD flags;
    bool namedArgs;
};

// An event sink. It answers IExcelAddinEvents unless told not to, records
// every Invoke, runs an optional reaction and answers a chosen HRESULT.
class RecordingSink final : public kit::ComObject<IDispatch> {
public:
    static ComPtr<RecordingSink> Create(bool answersEvents = true) {
        return ComPtr<RecordingSink>::Attach(new RecordingSink(answersEvents));
    }

    ULONG Refs() const { return RefCount(); }
    const std::vector<ReceivedEvent>& Events() const { return m_events; }
    std::vector<DISPID> Ids() const {
        std::vector<DISPID> ids;
        for (const ReceivedEvent& event : m_events) ids.push_back(event.id);
        return ids;
    }
    void Answer(HRESULT hr) { m_answer = hr; }
    void OnEvent(std::function<void(DISPID)> reaction) { m_reaction = std::move(reaction); }

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params, VARIANT*,
                                     EXCEPINFO*, UINT*) override {
        ReceivedEvent event{id, {}, IsEqualIID(iid, IID_NULL) != FALSE, flags, false};
        if (params) {
            event.namedArgs = params->cNamedArgs != 0;
            for (UINT i = params->cArgs; i > 0; --i) event.args.push_back(Variant::CopyOf(params->rgvarg[i - 1]));
        }
        m_events.push_back(std::move(event));
        if (m_reaction) m_reaction(id);
        return m_answer;
    }

private:
    explicit RecordingSink(bool answersEvents) : ComObject("test", "RecordingSink"), m_answersEvents(answersEvents) {}
    ~RecordingSink() override = default;

    void* InterfaceFor(REFIID iid) noexcept override {
        if (m_answersEvents && IsEqualIID(iid, IID_IExcelAddinEvents)) return static_cast<IDispatch*>(this);
        return ComObject::InterfaceFor(iid);
    }

    bool m_answersEvents;
    HRESULT m_answer = S_OK;
    std::vector<ReceivedEvent> m_events;
    std::function<void(DISPID)> m_reaction;
};

// A top-level window of the test thread, destroyed with the object.
class TestWindow {
public:
    TestWindow()
        : m_window(CreateWindowExW(0, L"STATIC", L"Excel", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr,
                                   nullptr)) {}
    ~TestWindow() {
        if (m_window && IsWindow(m_window)) DestroyWindow(m_window);
    }
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    HWND Handle() const { return m_window; }
    // The handle as Excel's Hwnd hands it over: a 32-bit number.
    LONG AsLong() const { return static_cast<LONG>(reinterpret_cast<LONG_PTR>(m_window)); }
    void Destroy() {
        DestroyWindow(m_window);
    }

private:
    HWND m_window;
};

}  // namespace vx::test
