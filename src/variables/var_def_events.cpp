#include "variables/var_def_events.h"

#include <optional>

#include "platform/com_error.h"
#include "platform/com_ptr.h"
#include "platform/com_types.h"
#include "platform/event_args.h"
#include "platform/identities.h"

namespace vx {
namespace {

// The new variable's name is the first element of the argument array (the
// last one declared), taken only as a BSTR (also by reference). Anything
// else, and an empty name, is no name: binding an empty name would only drop
// the active cell's binding.
std::optional<std::string> DefinedName(const DISPPARAMS& params) {
    const EventArguments args(params);
    if (args.Count() == 0) return std::nullopt;
    const std::optional<Bstr> name = args.Text(args.Count() - 1);
    if (!name || name->Empty()) return std::nullopt;
    return name->Ansi();
}

}  // namespace

HRESULT CVarDefEvents::QueryInterface(REFIID iid, void** object) noexcept {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (iid != IID_IUnknown && iid != IID_IDispatch && iid != IID_IExcelAddinEvents) return E_NOINTERFACE;
    *object = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
}

ULONG CVarDefEvents::AddRef() noexcept { return ++m_nRefCount; }

ULONG CVarDefEvents::Release() noexcept {
    const ULONG count = --m_nRefCount;
    if (count == 0) delete this;
    return count;
}

HRESULT CVarDefEvents::GetTypeInfoCount(UINT*) noexcept { return E_NOTIMPL; }

HRESULT CVarDefEvents::GetTypeInfo(UINT, LCID, ITypeInfo**) noexcept { return E_NOTIMPL; }

HRESULT CVarDefEvents::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) noexcept { return E_NOTIMPL; }

// Every event is answered S_OK: what the add-in does with it is no concern of
// the wizard's.
HRESULT CVarDefEvents::Invoke(DISPID member, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                              UINT*) noexcept {
    // The handler may end the wizard's connection, and with it the last
    // reference to this sink; the controller stays until it is done.
    ComPtr<IDispatch> self(this);
    const std::shared_ptr<CVelXl> controller = m_pVelXl.lock();
    if (!controller) return S_OK;
    const HRESULT hr = ComBoundary([&] {
        SwallowComError([&] {
            if (member == kWizardDone) {
                m_reactions.wizardDone(*controller);
            } else if (member == kVarDefined && params) {
                if (std::optional<std::string> name = DefinedName(*params)) m_reactions.varDefined(*controller, *name);
            }
        });
        return S_OK;
    });
    return hr == E_OUTOFMEMORY ? hr : S_OK;
}

}  // namespace vx
