// Stand-ins that only the fuzzer needs: an object whose server is gone, a
// node that lets calls in while it waits, and an object that answers nothing
// but IUnknown. All are in the census (family "fuzz", each by its class's
// name as kind), so that a campaign can prove it got every one of them back.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include <functional>

#include "common/com_object.h"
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
class DeadObject final
    : public kit::ComObject<ISimNode, ISimNodeList, IRibbonControl, IRibbonUI, IConnectionPointContainer> {
public:
    static ComPtr<DeadObject> Create(HRESULT code, bool everythingCached);

    IDispatch* Dispatch() noexcept { return static_cast<ISimNode*>(this); }
    ISimNode* Node() noexcept { return this; }

    // IDispatch: one implementation for every base.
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
    ~DeadObject() override = default;

    // The interfaces the proxy holds already; any other query answers the
    // failure code.
    void* InterfaceFor(REFIID iid) noexcept override;
    HRESULT OnQuery(REFIID iid) noexcept override;

    HRESULT m_code;
    bool m_everythingCached;
};

// What a re-entering node and its list share: the real one behind it, and
// the type information of its IDispatch part, asked of the real one with
// nothing let in.
template <class Interface>
class Reentering : public kit::ComObject<Interface> {
public:
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override { return m_inner->GetTypeInfoCount(count); }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
        return m_inner->GetTypeInfo(index, locale, info);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override {
        return m_inner->GetIDsOfNames(iid, names, count, locale, ids);
    }

protected:
    Reentering(const char* kind, Interface* inner) noexcept : kit::ComObject<Interface>("fuzz", kind), m_inner(inner) {}

    ComPtr<Interface> m_inner;
};

// A node of the simulator's whose calls wait for the simulator's process, as
// every node call does: while the add-in waits, COM lets other calls from
// the simulator in. Each call may first run the re-entry that the campaign
// set (one at a time), then goes to the real node; the children and child
// lists it hands out are of the same kind.
class ReenteringNode final : public Reentering<ISimNode> {
public:
    static ComPtr<ReenteringNode> Create(ISimNode* inner);
    // Re-entering nodes and their lists alive.
    static long Live() noexcept;
    // What runs inside a node call; empty: nothing.
    static void SetReentry(std::function<void()> reentry);

    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception, UINT* argError) override {
        const ComPtr<ISimNode> self(this);
        // A read of the node's value (DISPID_VALUE, without arguments) is how
        // VariantChangeType converts an object argument, while the dispatcher
        // lays out a call to the add-in that it may still refuse; the add-in
        // never reads a node so. It lets nothing in, so that a refused call
        // runs none of the add-in's code and what it leaves is the
        // dispatcher's alone (see DispatcherKeeps).
        const bool readsValue = member == DISPID_VALUE && (flags & DISPATCH_PROPERTYGET) && params && !params->cArgs;
        if (!readsValue) Reenter();
        return m_inner->Invoke(member, iid, locale, flags, params, result, exception, argError);
    }

    HRESULT STDMETHODCALLTYPE GetName(VARIANT reserved, BSTR* name) override;
    HRESULT STDMETHODCALLTYPE GetValue(VARIANT reserved, VARIANT* value) override;
    HRESULT STDMETHODCALLTYPE PutValue(VARIANT reserved, VARIANT value) override;
    HRESULT STDMETHODCALLTYPE GetAttribute(LONG number, VARIANT reserved, VARIANT* value) override;
    HRESULT STDMETHODCALLTYPE GetChildren(ISimNodeList** children) override;
    HRESULT STDMETHODCALLTYPE FindChild(BSTR name, ISimNode** child) override;
    HRESULT STDMETHODCALLTYPE SetWriteFlag(LONG flag) override;

private:
    friend class ReenteringList;
    explicit ReenteringNode(ISimNode* inner) noexcept;
    ~ReenteringNode() override = default;
    static void Reenter();
    // The node or list an out parameter received, replaced by its wrapper.
    static void Wrap(HRESULT hr, ISimNode** node);
    static void Wrap(HRESULT hr, ISimNodeList** list);
};

// A child list of a ReenteringNode: the same for ISimNodeList.
class ReenteringList final : public Reentering<ISimNodeList> {
public:
    static ComPtr<ReenteringList> Create(ISimNodeList* inner);

    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception, UINT* argError) override;

    HRESULT STDMETHODCALLTYPE GetCount(LONG* count) override;
    HRESULT STDMETHODCALLTYPE GetItem(VARIANT location1, VARIANT location2, VARIANT location3, VARIANT location4,
                                      VARIANT location5, ISimNode** item) override;
    HRESULT STDMETHODCALLTYPE GetLabel(LONG dimension, LONG position, VARIANT reserved, BSTR* label) override;
    HRESULT STDMETHODCALLTYPE FindLabel(BSTR name, LONG dimension, LONG* position) override;
    HRESULT STDMETHODCALLTYPE DeleteRow(LONG dimension, LONG position) override;

private:
    explicit ReenteringList(ISimNodeList* inner) noexcept;
    ~ReenteringList() override = default;
};

// An object that answers IUnknown and nothing else.
class BareObject final : public kit::ComObject<IUnknown> {
public:
    static ComPtr<BareObject> Create();

private:
    BareObject() noexcept;
    ~BareObject() override = default;
};

}  // namespace vx::fuzz
