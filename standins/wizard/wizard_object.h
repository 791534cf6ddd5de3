// The stand-in wizard object and the connection point of its events.
//
// VarDefWizard answers IUnknown, IDispatch, IVarDefWizard and
// IConnectionPointContainer. It owns one WizardEventsPoint, which holds the
// advised sinks; the point keeps only a plain pointer back, cleared when the
// wizard goes, so that a wizard released with sinks still advised releases
// them. A caller that still holds the point after its wizard went holds an
// orphan that refuses new connections.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include <string>
#include <vector>

#include "common/com_object.h"
#include "platform/com_ptr.h"
#include "platform/wizard.h"

namespace vx::standin::wizard {

class VarDefWizard;

// Both are in the module's census as family "wizard" (kinds "VarDefWizard"
// and "WizardEventsPoint").
class WizardEventsPoint final : public kit::ComObject<IConnectionPoint> {
public:
    explicit WizardEventsPoint(VarDefWizard* container) noexcept;

    HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override;
    HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** container) override;
    HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override;
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override;
    HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** connections) override;

    // The sinks now, each with a reference of its own, so that a sink may
    // unadvise while it is called.
    std::vector<ComPtr<IDispatch>> Sinks() const;
    // The wizard goes: drop the link back and release every sink.
    void Orphan() noexcept;

private:
    ~WizardEventsPoint();
    void DropConnections() noexcept;

    struct Connection {
        DWORD cookie;
        ComPtr<IDispatch> sink;
    };
    VarDefWizard* m_container;
    DWORD m_nextCookie = 1;
    std::vector<Connection> m_connections;
};

class VarDefWizard final : public kit::ComObject<IVarDefWizard, IConnectionPointContainer> {
public:
    // The class object's create function.
    static HRESULT Create(REFIID iid, void** out) noexcept;

    // The wizard is driven through its vtable; it offers no type information
    // and no members by name.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override { return kit::NoTypeInfoCount(count); }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override { return kit::NoTypeInfo(info); }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid,
                                            DISPID* ids) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* info, UINT* argError) override;

    HRESULT STDMETHODCALLTYPE ShowWizard(VARIANT addIn, VARIANT mainNode, BSTR name, LONG parentWindow) override;
    HRESULT STDMETHODCALLTYPE CloseWizard() override;

    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** points) override;
    // The sinks connected to this wizard's events, for the probe.
    std::vector<ComPtr<IDispatch>> ConnectedSinks() const { return m_events->Sinks(); }
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

    // Invokes every sink of this wizard with the arguments in declared order;
    // answers the first failure, or S_OK.
    HRESULT Fire(DISPID id, const VARIANT* args, size_t count);
    // The dialog's OK (with the edit text) or Cancel: the dialog closes, then
    // OK raises event 4 with the text, and both raise event 3.
    void DialogFinished(bool ok, const std::wstring& text);

private:
    VarDefWizard();
    ~VarDefWizard();

    ComPtr<WizardEventsPoint> m_events;
};

}  // namespace vx::standin::wizard
