// The add-in's automation object as the simulator calls it: through
// IMMConnectExcel when that interface crosses the process boundary (the
// proxy comes from the add-in's registered type library), otherwise late
// bound, by name, through IDispatch, as an automation client without the type
// library does. Both reach the same methods of the add-in.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <string>

#include "platform/com_ptr.h"
#include "platform/identities.h"

namespace vx::simulator {

class AddInLink {
public:
    // Takes the object that COMAddIns.Item(...).Object answered; queryResult
    // is what the query for IMMConnectExcel answered (S_OK and no query when
    // lateBound asks for calls through IDispatch only).
    void Reach(ComPtr<IDispatch> object, bool lateBound, HRESULT& queryResult);
    bool Reached() const noexcept { return static_cast<bool>(m_dispatch); }
    bool EarlyBound() const noexcept { return static_cast<bool>(m_addIn); }
    void Reset() noexcept {
        m_addIn = nullptr;
        m_dispatch = nullptr;
    }

    HRESULT CESetExcelBlockNodes(ISimNode* topNode, ISimNode* mainNode, const std::string& name);
    // The node comes back as IUnknown, whichever way it was asked for.
    HRESULT GetBlockMainNode(const std::string& name, ComPtr<IUnknown>& node);
    HRESULT SetNewVarName(const std::string& name);
    HRESULT UpdateExcel(const std::string& blockName, const std::string& name, IUnknown* range, VARIANT_BOOL mode);
    HRESULT CEReleasePointers();

private:
    // A late-bound call: the method by name, the arguments in declared order.
    HRESULT Call(const wchar_t* method, std::initializer_list<VARIANT> args, VARIANT* result);

    ComPtr<IMMConnectExcel> m_addIn;
    ComPtr<IDispatch> m_dispatch;
};

}  // namespace vx::simulator
