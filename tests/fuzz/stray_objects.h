// Stand-ins that only the fuzzer needs: an object whose server is gone, and
// an object that answers nothing but IUnknown. Both count themselves, so that
// a campaign can prove it got every one of them back.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include "platform/com_ptr.h"
#include "platform/identities.h"
#include "platform/office.h"

namespace vx::fuzz {

// An object whose server is gone, as a proxy to it behaves: every call
// answers one failure code, RPC_E_DISCONNECTED for a process that died or
// kExcelObjectDisconnected for an Excel object of a closed workbook. Out
// parameters are emptied, as a proxy empties them. QueryInterface answers
// IUnknown and IDispatch, which the proxy holds already; with
// everythingCached it also answers the node, ribbon, connection point and
// Excel interfaces (each one's calls fail the same way), otherwise it
// refuses them with the code, as a proxy asking its dead server does.
class DeadObject final : public ISimNode,
                         public ISimNodeList,
                         public IRibbonControl,
                         public IRibbonUI,
                         public IConnectionPointContainer {
public:
    static ComPtr<DeadObject> Create(HRESULT code, bool everythingCached);
    static long Live() noexcept;

    IDispatch* Dispatch() noexcept { return static_cast<ISimNode*>(this); }
    ISimNode* Node() noexcept { return this; }
    ULONG RefCount() const noexcept { return m_refs; }

    // IUnknown, IDispatch: one implementation for every base.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID, DISPID* ids) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                                     UINT*) override;

    // ISimNode
    HRESULT STDMETHODCALLTYPE GetName(VARIANT, BSTR* name) override;
    HRESULT STDMETHODCALLTYPE GetValue(VARIANT, VARIANT* value) override;
    HRESULT STDMETHODCALLTYPE PutValue(VARIANT, VARIANT) override { return m_code; }
    HRESULT STDMETHODCALLTYPE GetAttribute(LONG, VARIANT, VARIANT* value) override;
    HRESULT STDMETHODCALLTYPE GetChildren(ISimNodeList** children) override;
    HRESULT STDMETHODCALLTYPE FindChild(BSTR, ISimNode** child) override;
    HRESULT STDMETHODCALLTYPE SetWriteFlag(LONG) override { return m_code; }

    // ISimNodeList
    HRESULT STDMETHODCALLTYPE GetCount(LONG* count) override;
    HRESULT STDMETHODCALLTYPE GetItem(VARIANT, VARIANT, VARIANT, VARIANT, VARIANT, ISimNode** item) override;
    HRESULT STDMETHODCALLTYPE GetLabel(LONG, LONG, VARIANT, BSTR* label) override;
    HRESULT STDMETHODCALLTYPE FindLabel(BSTR, LONG, LONG* position) override;
    HRESULT STDMETHODCALLTYPE DeleteRow(LONG, LONG) override { return m_code; }

    // IRibbonControl
    HRESULT STDMETHODCALLTYPE get_Id(BSTR* id) override;
    HRESULT STDMETHODCALLTYPE get_Context(IDispatch** context) override;
    HRESULT STDMETHODCALLTYPE get_Tag(BSTR* tag) override;

    // IRibbonUI
    HRESULT STDMETHODCALLTYPE Invalidate() override { return m_code; }
    HRESULT STDMETHODCALLTYPE InvalidateControl(BSTR) override { return m_code; }

    // IConnectionPointContainer
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** points) override;
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID, IConnectionPoint** point) override;

private:
    DeadObject(HRESULT code, bool everythingCached) noexcept;
    ~DeadObject();

    ULONG m_refs = 1;
    HRESULT m_code;
    bool m_everythingCached;
};

// An object that answers IUnknown and nothing else.
class BareObject final : public IUnknown {
public:
    static ComPtr<BareObject> Create();
    static long Live() noexcept;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override;

private:
    BareObject() noexcept;
    ~BareObject();

    ULONG m_refs = 1;
};

}  // namespace vx::fuzz
