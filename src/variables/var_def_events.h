// The sink of the Variable Definition Wizard's events (IExcelAddinEvents):
// event 3 refreshes the ribbon, event 4 binds the new variable name that it
// carries to the active cell.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <memory>
#include <string>

#include "module/module.h"

namespace vx {

class CVelXl;

class CVarDefEvents final : public IDispatch {
public:
    // Event identifiers of IExcelAddinEvents that the add-in reacts to.
    static constexpr DISPID kWizardDone = 3;
    static constexpr DISPID kVarDefined = 4;

    // What the controller does on the two events.
    struct Reactions {
        void (*wizardDone)(CVelXl& controller);
        void (*varDefined)(CVelXl& controller, const std::string& name);
    };

    // The sink reaches the controller through a weak reference, and holds a
    // strong one for the length of each event: a shutdown or release that
    // comes in while the event is handled frees nothing under it.
    CVarDefEvents(std::weak_ptr<CVelXl> controller, Reactions reactions) noexcept
        : m_pVelXl(std::move(controller)), m_reactions(reactions) {}

    // The controller is done with the wizard: later events are answered and
    // do nothing.
    void Unbind() noexcept { m_pVelXl.reset(); }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) noexcept override;
    ULONG STDMETHODCALLTYPE AddRef() noexcept override;
    ULONG STDMETHODCALLTYPE Release() noexcept override;

    // IDispatch: only Invoke is served; the events carry no type information.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) noexcept override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) noexcept override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                                            DISPID* ids) noexcept override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception, UINT* argError) noexcept override;

private:
    ~CVarDefEvents() = default;

    // Held while the sink lives: the wizard may keep it after the add-in
    // object is gone.
    ModuleLock m_moduleLock;
    ULONG m_nRefCount = 0;
    std::weak_ptr<CVelXl> m_pVelXl;
    Reactions m_reactions;
};

}  // namespace vx
