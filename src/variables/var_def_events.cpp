#include "variables/var_def_events.h"

#include "controller/controller_calls.h"
#include "controller/VelXl.h"
#include "platform/com_error.h"
#include "platform/com_types.h"
#include "platform/identities.h"

namespace vx {

HRESULT CVarDefEvents::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (iid != IID_IUnknown && iid != IID_IDispatch && iid != IID_IExcelAddinEvents) return E_NOINTERFACE;
    *object = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
}

ULONG CVarDefEvents::AddRef() { return ++m_nRefCount; }

ULONG CVarDefEvents::Release() {
    const ULONG count = --m_nRefCount;
    if (count == 0) delete this;
    return count;
}

HRESULT CVarDefEvents::GetTypeInfoCount(UINT*) { return E_NOTIMPL; }

HRESULT CVarDefEvents::GetTypeInfo(UINT, LCID, ITypeInfo**) { return E_NOTIMPL; }

HRESULT CVarDefEvents::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }

// Every event is answered S_OK: what the add-in does with it is no concern of
// the wizard's.
HRESULT CVarDefEvents::Invoke(DISPID member, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                              UINT*) {
    if (!m_pVelXl) return S_OK;
    // The handler may end the wizard's connection, and with it the last
    // reference to this sink; the controller stays until it is done.
    ComPtr<IDispatch> self(this);
    const ControllerCall call;
    const HRESULT hr = ComBoundary([&] {
        SwallowComError([&] {
            if (member == kWizardDone)
                m_pVelXl->InvalidateRibbon();
            else if (member == kVarDefined && params)
                VarDefined(*params);
        });
        return S_OK;
    });
    return hr == E_OUTOFMEMORY ? hr : S_OK;
}

// The new variable's name is the first element of the argument array, as a
// BSTR (also by reference). Anything else, and an empty name, is no name:
// binding an empty name would only drop the active cell's binding.
void CVarDefEvents::VarDefined(const DISPPARAMS& params) {
    if (params.cArgs == 0 || !params.rgvarg) return;
    const VARIANT& first = params.rgvarg[0];
    BSTR name = nullptr;
    if (V_VT(&first) == VT_BSTR)
        name = V_BSTR(&first);
    else if (V_VT(&first) == (VT_BSTR | VT_BYREF) && V_BSTRREF(&first))
        name = *V_BSTRREF(&first);
    else
        return;
    if (SysStringLen(name) == 0) return;
    m_pVelXl->DefineVarAtActiveCell(ToAnsi(name));
}

}  // namespace vx
