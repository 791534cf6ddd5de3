// The add-in object that Excel creates from the class MMConnectExcel: Office's
// add-in lifecycle, the simulator's automation interface IMMConnectExcel and
// the ribbon callbacks, which it hands to the workbook controller.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <memory>

#include "addin/typelib_dispatch.h"
#include "module/module.h"
#include "platform/com_ptr.h"
#include "platform/identities.h"
#include "platform/office.h"

namespace vx {

class CVelXl;
class CAppEventListener;

// Office's calls of the ribbon callbacks, and the names it asks for, are
// answered without the type library, as the library answers them: loading
// the library is the greater part of what the names cost Office when it loads
// the ribbon, and its reading of GetImage's declared picture interface loads
// the OLE standard library's type information too. GetTypeInfo, and every
// call of another shape or member, stay the library's.
template <>
std::optional<DISPID> DispidDirectly<IMMConnectExcel>(const wchar_t* name);
template <>
std::optional<HRESULT> InvokeDirectly<IMMConnectExcel>(TypeLibDispatch<IMMConnectExcel>& dispatch,
                                                       const DispatchCall& call);

class CMMConnectExcel final : public TypeLibDispatch<IMMConnectExcel>,
                              public TypeLibDispatch<_IDTExtensibility2>,
                              public TypeLibDispatch<IRibbonExtensibility>,
                              public ISupportErrorInfo {
public:
    // Creates a new object and asks it for iid; the object is destroyed at
    // once when it does not answer. Used by the class object.
    static HRESULT CreateInstance(REFIID iid, void** object) noexcept;

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) noexcept override;
    ULONG STDMETHODCALLTYPE AddRef() noexcept override;
    ULONG STDMETHODCALLTYPE Release() noexcept override;

    // _IDTExtensibility2
    HRESULT STDMETHODCALLTYPE OnConnection(IDispatch* Application, ext_ConnectMode ConnectMode,
                                           IDispatch* AddInInst, SAFEARRAY** custom) noexcept override;
    HRESULT STDMETHODCALLTYPE OnDisconnection(ext_DisconnectMode RemoveMode, SAFEARRAY** custom) noexcept override;
    HRESULT STDMETHODCALLTYPE OnAddInsUpdate(SAFEARRAY** custom) noexcept override;
    HRESULT STDMETHODCALLTYPE OnStartupComplete(SAFEARRAY** custom) noexcept override;
    HRESULT STDMETHODCALLTYPE OnBeginShutdown(SAFEARRAY** custom) noexcept override;

    // IRibbonExtensibility
    HRESULT STDMETHODCALLTYPE GetCustomUI(BSTR RibbonID, BSTR* RibbonXml) noexcept override;

    // IMMConnectExcel: the simulator's methods
    HRESULT STDMETHODCALLTYPE CESetExcelBlockNodes(ISimNode* topnode, ISimNode* mainnode,
                                                   BSTR* bsName) noexcept override;
    HRESULT STDMETHODCALLTYPE GetBlockMainNode(BSTR bsName, ISimNode** pNode) noexcept override;
    HRESULT STDMETHODCALLTYPE SetNewVarName(BSTR bsName) noexcept override;
    HRESULT STDMETHODCALLTYPE UpdateExcel(BSTR bsBlockName, BSTR bsName, IUnknown* pRange,
                                          VARIANT_BOOL bToolBarUpdateOnly) noexcept override;
    HRESULT STDMETHODCALLTYPE CEReleasePointers() noexcept override;

    // IMMConnectExcel: the ribbon callbacks
    HRESULT STDMETHODCALLTYPE OnLoad(IDispatch* ribbonUI) noexcept override;
    HRESULT STDMETHODCALLTYPE ButtonClicked(IDispatch* ribbon) noexcept override;
    HRESULT STDMETHODCALLTYPE GetButtonLabel(IDispatch* ribbon, BSTR* bsLabel) noexcept override;
    HRESULT STDMETHODCALLTYPE GetEnabled(IDispatch* ribbon, VARIANT_BOOL* enabled) noexcept override;
    HRESULT STDMETHODCALLTYPE GetItemLabel(IDispatch* ribbon, LONG index, BSTR* label) noexcept override;
    HRESULT STDMETHODCALLTYPE GetItemCount(IDispatch* ribbon, LONG* count) noexcept override;
    HRESULT STDMETHODCALLTYPE GetText(IDispatch* ribbon, BSTR* label) noexcept override;
    HRESULT STDMETHODCALLTYPE OnChange(IDispatch* ribbon, BSTR bstext) noexcept override;
    HRESULT STDMETHODCALLTYPE GetScreenTip(IDispatch* ribbon, BSTR* bsLabel) noexcept override;
    HRESULT STDMETHODCALLTYPE GetSuperTip(IDispatch* ribbon, BSTR* bsLabel) noexcept override;
    HRESULT STDMETHODCALLTYPE GetImage(IDispatch* RibbonControl, IPictureDisp** ppdispImage) noexcept override;

    // ISupportErrorInfo
    HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID iid) noexcept override;

    // The state of the lifecycle, for the module and for tests.
    IDispatch* Application() const noexcept { return m_pApplication.Get(); }
    CVelXl* Controller() const noexcept { return m_pVelXl.get(); }
    CAppEventListener* Listener() const noexcept { return m_pAppEventListener.Get(); }
    IDispatch* PublishedAddIn() const noexcept { return m_pAddIn.Get(); }
    ULONG RefCount() const noexcept { return m_nRefCount; }

private:
    CMMConnectExcel() noexcept;
    ~CMMConnectExcel();
    CMMConnectExcel(const CMMConnectExcel&) = delete;
    CMMConnectExcel& operator=(const CMMConnectExcel&) = delete;

    void PublishToAddInEntry();
    template <class Answer>
    HRESULT AnswerText(BSTR* out, Answer&& answer);
    // The add-in goes without its listener and controller; each goes when the
    // last call that holds it returns.
    void LetGoOfListenerAndController() noexcept;

    // Held for the object's lifetime. Release holds a second lock while the
    // object is destroyed, so that an unload cannot start half-way: this
    // member goes before the base parts do.
    ModuleLock m_moduleLock;
    ULONG m_nRefCount = 0;

    ComPtr<IDispatch> m_pApplication;
    // Owned here; every call into the add-in that reaches it holds its own
    // reference for the call's length, so that a shutdown or release that
    // comes in meanwhile frees nothing under it.
    std::shared_ptr<CVelXl> m_pVelXl;
    ComPtr<CAppEventListener> m_pAppEventListener;
    ComPtr<IDispatch> m_pAddIn;
};

}  // namespace vx
