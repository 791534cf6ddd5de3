// The sink of the Variable Definition Wizard's events (IExcelAddinEvents):
// event 3 refreshes the ribbon, event 4 binds the new variable name that it
// carries to the active cell.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include "module/module.h"

namespace vx {

class CVelXl;

class CVarDefEvents final : public IDispatch {
public:
    // Event identifiers of IExcelAddinEvents that the add-in reacts to.
    static constexpr DISPID kWizardDone = 3;
    static constexpr DISPID kVarDefined = 4;

    explicit CVarDefEvents(CVelXl* controller) noexcept : m_pVelXl(controller) {}

    // The controller is going: later events are answered and do nothing.
    void Unbind() noexcept { m_pVelXl = nullptr; }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IDispatch: only Invoke is served; the events carry no type information.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                                            DISPID* ids) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception, UINT* argError) override;

private:
    ~CVarDefEvents() = default;

    void VarDefined(const DISPPARAMS& params);

    // Held while the sink lives: the wizard may keep it after the add-in
    // object is gone.
    ModuleLock m_moduleLock;
    ULONG m_nRefCount = 0;
    CVelXl* m_pVelXl;
};

}  // namespace vx
