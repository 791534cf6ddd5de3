#include "simulator/addin_link.h"

#include <oleauto.h>

#include <algorithm>
#include <vector>

#include "platform/com_types.h"

namespace vx::simulator {
namespace {

VARIANT DispatchArg(IDispatch* object) {
    VARIANT value;
    VariantInit(&value);
    V_VT(&value) = VT_DISPATCH;
    V_DISPATCH(&value) = object;
    return value;
}

VARIANT UnknownArg(IUnknown* object) {
    VARIANT value;
    VariantInit(&value);
    V_VT(&value) = VT_UNKNOWN;
    V_UNKNOWN(&value) = object;
    return value;
}

VARIANT TextArg(BSTR text) {
    VARIANT value;
    VariantInit(&value);
    V_VT(&value) = VT_BSTR;
    V_BSTR(&value) = text;
    return value;
}

}  // namespace

void AddInLink::Reach(ComPtr<IDispatch> object, bool lateBound, HRESULT& queryResult) {
    m_dispatch = std::move(object);
    m_addIn = nullptr;
    queryResult = S_OK;
    if (!lateBound) m_addIn = QueryAs<IMMConnectExcel>(m_dispatch.Get(), __uuidof(IMMConnectExcel), &queryResult);
}

HRESULT AddInLink::Call(const wchar_t* method, std::initializer_list<VARIANT> args, VARIANT* result) {
    if (!m_dispatch) return E_POINTER;
    Bstr name(method);
    LPOLESTR names[] = {name.Get()};
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = m_dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) return hr;
    // The arguments are borrowed: Invoke leaves [in] arguments alone.
    std::vector<VARIANTARG> reversed(args.begin(), args.end());
    std::reverse(reversed.begin(), reversed.end());
    DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    EXCEPINFO info{};
    UINT argError = 0;
    hr = m_dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result, &info, &argError);
    // A method that answers a failure comes back as an exception carrying it.
    if (hr == DISP_E_EXCEPTION && FAILED(info.scode)) hr = info.scode;
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
    return hr;
}

HRESULT AddInLink::CESetExcelBlockNodes(ISimNode* topNode, ISimNode* mainNode, const std::string& name) {
    Bstr text = Bstr::FromAnsi(name);
    BSTR raw = text.Get();
    if (m_addIn) return m_addIn->CESetExcelBlockNodes(topNode, mainNode, &raw);
    VARIANT byReference;
    VariantInit(&byReference);
    V_VT(&byReference) = VT_BSTR | VT_BYREF;
    V_BSTRREF(&byReference) = &raw;
    return Call(L"CESetExcelBlockNodes", {DispatchArg(topNode), DispatchArg(mainNode), byReference}, nullptr);
}

HRESULT AddInLink::GetBlockMainNode(const std::string& name, ComPtr<IUnknown>& node) {
    node = nullptr;
    Bstr text = Bstr::FromAnsi(name);
    if (m_addIn) {
        ComPtr<ISimNode> found;
        const HRESULT hr = m_addIn->GetBlockMainNode(text.Get(), found.Put());
        if (found) node = QueryAs<IUnknown>(found.Get(), IID_IUnknown);
        return hr;
    }
    Variant result;
    const HRESULT hr = Call(L"GetBlockMainNode", {TextArg(text.Get())}, result.Put());
    if (IUnknown* object = result.ObjectOrNull()) node = QueryAs<IUnknown>(object, IID_IUnknown);
    return hr;
}

HRESULT AddInLink::SetNewVarName(const std::string& name) {
    Bstr text = Bstr::FromAnsi(name);
    if (m_addIn) return m_addIn->SetNewVarName(text.Get());
    return Call(L"SetNewVarName", {TextArg(text.Get())}, nullptr);
}

HRESULT AddInLink::UpdateExcel(const std::string& blockName, const std::string& name, IUnknown* range,
                               VARIANT_BOOL mode) {
    Bstr block = Bstr::FromAnsi(blockName);
    Bstr variable = Bstr::FromAnsi(name);
    if (m_addIn) return m_addIn->UpdateExcel(block.Get(), variable.Get(), range, mode);
    VARIANT flag;
    VariantInit(&flag);
    V_VT(&flag) = VT_BOOL;
    V_BOOL(&flag) = mode;
    return Call(L"UpdateExcel", {TextArg(block.Get()), TextArg(variable.Get()), UnknownArg(range), flag}, nullptr);
}

HRESULT AddInLink::CEReleasePointers() {
    if (m_addIn) return m_addIn->CEReleasePointers();
    return Call(L"CEReleasePointers", {}, nullptr);
}

}  // namespace vx::simulator
