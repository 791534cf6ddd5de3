// The simulator's automation nodes, standing in process for the ones that
// live in the simulator's own process. CSimNode answers ISimNode and
// CSimNodeList answers ISimNodeList; their IDispatch parts are not served
// (GetTypeInfoCount gives 0, the other three E_NOTIMPL).
//
// What the stand-in adds for tests:
// - Census: every node and list is in the kit's census (family "simnode",
//   kinds "SimNode" and "SimNodeList") with its references, and
//   LiveObjects() and LiveReferences() count over all of them, so a test can
//   prove that the code under test released what it took.
// - Call counts: every call of an operation is counted on its object and in a
//   process-wide tally by operation name ("GetValue", "GetItem", ...,
//   "QueryInterface"). In real use each call is a round trip into another
//   process.
// - Faults (common/fault_table.h): Fail(operation, hr) makes every later
//   call of that operation on that object answer hr, with the kit's options
//   (after, once, a null result: S_OK with no node, no list, an Empty value,
//   a null name or label, a count of 0 or position -1, and a write does
//   nothing); S_OK disarms it, and so does the end of the FaultScope it was
//   armed in. Fail("QueryInterface", hr) makes the object refuse its own
//   interface (ISimNode or ISimNodeList) while it still answers IUnknown and
//   IDispatch, like an automation object that is no node. The operations
//   are those of both interfaces, "QueryInterface" and the four of
//   IDispatch; another name raises std::invalid_argument.
// - Records: PutValue and SetWriteFlag are recorded in call order.
// - Call log: SetCallLog records every node operation with its object and
//   argument, so that a measurement can find reads that were made twice.
// - Proxies: in real use every pointer that an operation hands out reaches the
//   caller's process as a proxy. The proxy comes with the first pointer to its
//   object and answers AddRef, Release and a query for an interface it has
//   already been handed by itself; a query for any other interface and its
//   last Release are round trips. The stand-in keeps that account per object
//   and counts the two as "RemoteQuery" and "LastRelease" (tally, call log,
//   RoundTrips). Pointers the stand-in hands out from inside Invoke are
//   handed over as IDispatch, as a VARIANT carries them.
//
// Behaviour as the simulator answers:
// - Names and labels are compared exactly, letter case included.
// - The parameters that callers must pass empty (the reserved VARIANTs and the
//   four trailing locations of GetItem) are checked: anything but VT_EMPTY is
//   refused with E_INVALIDARG. A dimension other than 0 is refused too.
// - FindChild of an absent name answers DISP_E_MEMBERNOTFOUND.
// - GetItem takes a name (VT_BSTR) or a 0-based position (VT_I4 or VT_I2);
//   other types answer DISP_E_TYPEMISMATCH. An absent item answers, per list,
//   a failure code (default E_INVALIDARG) or S_OK with a null node.
// - GetLabel and DeleteRow with a position out of range answer DISP_E_BADINDEX.
// - GetAttribute of an attribute never set answers VT_EMPTY with S_OK.
//
// Single-threaded, as the apartment the add-in runs in.
#pragma once

#include <windows.h>

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/census.h"
#include "common/com_object.h"
#include "common/fault_table.h"
#include "platform/com_ptr.h"
#include "platform/com_types.h"
#include "platform/identities.h"

namespace simnode {

// ---- census and tally -------------------------------------------------------

// Nodes and lists alive, and the sum of their reference counts: the census's
// view of family "simnode" (common/census.h).
using Census = vx::kit::Count;
Census TakeCensus();
long LiveObjects();
long LiveReferences();

// Calls of one operation over all objects, since the last ResetTally.
long Tally(std::string_view operation);
// Calls of all ISimNode and ISimNodeList operations (not QueryInterface or
// the IDispatch part), since the last ResetTally.
long TotalCalls();
// The node operations and the round trips of the proxies: TotalCalls plus
// "RemoteQuery" and "LastRelease".
long RoundTrips();
void ResetTally();

// One call of an ISimNode or ISimNodeList operation: the object, the
// operation and its argument (a name, a position, an attribute number or a
// written value; empty for operations without one). A proxy's round trips
// are recorded too: "RemoteQuery" with the interface's name, "LastRelease".
// An operation that hands an object out names it as its result.
class StandinObject;
struct CallRecord {
    const StandinObject* object;
    std::string operation;
    std::string argument;
    const StandinObject* result = nullptr;  // the object the operation handed out, if any
    bool newProxy = false;                   // the caller had no proxy of that object before
};
// Records every later node operation in log, in call order; null stops.
void SetCallLog(std::vector<CallRecord>* log);

// A call on a node or list that would cross into the simulator's process,
// where the caller waits and COM lets other calls into its thread: every
// ISimNode and ISimNodeList operation, the IDispatch part's Invoke (the
// operation it serves is no further call), and every Release (which the
// proxy of the last reference sends on). The hook runs as the call starts,
// before its fault is answered or its count dropped.
using CallHook = std::function<void(const StandinObject& object, std::string_view operation)>;
// Calls hook at every such call; empty: none. Returns the previous hook.
CallHook SetCallHook(CallHook hook);

// What every stand-in object keeps beside its IUnknown: call counts, faults
// and the account of the caller's proxy.
class StandinObject {
public:
    StandinObject(const StandinObject&) = delete;
    StandinObject& operator=(const StandinObject&) = delete;

    virtual ULONG RefCount() const noexcept = 0;
    long Calls(std::string_view operation) const;
    long TotalCalls() const;
    void ResetCalls() { m_mapCalls.clear(); }

    void Fail(std::string_view operation, HRESULT hr, vx::kit::FailOptions options = {});
    // Disarms this object's faults, whatever scope they were armed in.
    void ClearFaults() noexcept { m_faults.Clear(); }

    // Whether a call log is set, so that a call's argument is worth its text.
    static bool Logging();

    // Whether a caller holds a proxy of this object (see the proxies above).
    bool HasProxy() const noexcept { return m_proxy.alive; }
    // The tree lets go of its own reference (the object leaves its list):
    // the proxy's account no longer counts it.
    void OwnerReferenceGone() noexcept;
    // A pointer to this object, typed as iid and with its reference added,
    // goes to a caller (the stand-in's operations call it).
    void HandOut(REFIID iid);

protected:
    StandinObject() = default;
    virtual ~StandinObject() = default;

    // Counts one call and answers the fault that strikes it: its failure, or
    // a success code other than S_OK for a null result (S_OK when none
    // strikes). The argument goes to the call log only.
    HRESULT Enter(const char* operation, std::string_view argument = {});
    // A caller's QueryInterface for iid, of an object whose own interface is
    // own: counted, a round trip when the caller holds a proxy that has not
    // been handed iid; an armed fault refuses own. Answers the refusal, or
    // S_OK.
    HRESULT Queried(REFIID iid, REFIID own) noexcept;
    // The query was answered.
    void QueryAnswered(REFIID iid) noexcept;
    // A caller's Release starts: the call hook's door.
    void ReleaseStarts();
    // A Release left remaining references: the proxy's last Release is a
    // round trip.
    void Released(ULONG remaining) noexcept;
    vx::kit::FaultTable& Faults() noexcept { return m_faults; }
    // While Invoke runs, pointers are handed over as IDispatch, and the
    // operations it reaches are part of the same call: no caller's.
    static bool InsideInvoke();
    class InvokeScope {
    public:
        InvokeScope();
        ~InvokeScope();
        InvokeScope(const InvokeScope&) = delete;
        InvokeScope& operator=(const InvokeScope&) = delete;
    };

private:
    struct Proxy {
        bool alive = false;
        ULONG base = 0;  // the references that are not the caller's
        std::vector<IID> interfaces;
    };
    void CountRoundTrip(const char* operation, std::string_view argument);

    Proxy m_proxy;
    std::map<std::string, long, std::less<>> m_mapCalls;
    vx::kit::FaultTable m_faults;
};

// The IUnknown and IDispatch of a node (Interface ISimNode) or a list
// (ISimNodeList): the kit's reference count and census entry (family
// "simnode"), with the stand-in's counts, faults and proxy account, and the
// IDispatch part served from the node type library.
template <class Interface>
class NodeObject : public vx::kit::ComObject<Interface>, public StandinObject {
public:
    ULONG RefCount() const noexcept override { return vx::kit::ComObjectRoot::RefCount(); }
    STDMETHODIMP_(ULONG) Release() noexcept override;
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT index, LCID, ITypeInfo** info) override;
    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
    STDMETHODIMP Invoke(DISPID member, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* exception, UINT* argumentError) override;

protected:
    explicit NodeObject(const char* kind) noexcept : vx::kit::ComObject<Interface>("simnode", kind) {}

    HRESULT OnQuery(REFIID iid) noexcept override { return Queried(iid, __uuidof(Interface)); }
    void OnAnswered(REFIID iid) noexcept override { QueryAnswered(iid); }
    void OnReleased(ULONG remaining) noexcept override { Released(remaining); }
};

class CSimNodeList;

// ---- node -------------------------------------------------------------------

class CSimNode final : public NodeObject<ISimNode> {
public:
    static vx::ComPtr<CSimNode> Create(std::string name, vx::Variant value = {});

    // One recorded write: "PutValue" with the value stored, or "SetWriteFlag"
    // with the flag as VT_I4.
    struct Write {
        std::string operation;
        vx::Variant value;
    };

    // ---- building and reading (not counted, never failing) ----
    const std::string& Name() const { return m_strName; }
    void Rename(std::string name) { m_strName = std::move(name); }
    const vx::Variant& Value() const { return m_value; }
    void SetValue(vx::Variant value) { m_value = std::move(value); }
    // The attribute, or null when it was never set.
    const vx::Variant* Attribute(long number) const;
    void SetAttribute(long number, vx::Variant value);
    void RemoveAttribute(long number) { m_mapAttributes.erase(number); }

    CSimNodeList& Children() const { return *m_pChildren.Get(); }
    // Appends a child and returns it; it lives as long as it is in the tree.
    // The child's own list answers absent items as this node's list does.
    CSimNode& Add(std::string name, vx::Variant value = {});
    // The first child of that name, or null. Borrowed: valid while in the tree.
    CSimNode* Child(std::string_view name) const;
    bool Remove(std::string_view name);

    const std::vector<Write>& Writes() const { return m_vecWrites; }
    void ClearWrites() { m_vecWrites.clear(); }

    // ---- ISimNode ----
    STDMETHODIMP GetName(VARIANT reserved, BSTR* name) override;
    STDMETHODIMP GetValue(VARIANT reserved, VARIANT* value) override;
    STDMETHODIMP PutValue(VARIANT reserved, VARIANT value) override;
    STDMETHODIMP GetAttribute(LONG number, VARIANT reserved, VARIANT* value) override;
    STDMETHODIMP GetChildren(ISimNodeList** children) override;
    STDMETHODIMP FindChild(BSTR name, ISimNode** child) override;
    STDMETHODIMP SetWriteFlag(LONG flag) override;

private:
    CSimNode(std::string name, vx::Variant value);
    ~CSimNode() override = default;

    std::string m_strName;
    vx::Variant m_value;
    std::map<long, vx::Variant> m_mapAttributes;
    vx::ComPtr<CSimNodeList> m_pChildren;
    std::vector<Write> m_vecWrites;
};

// ---- child list -------------------------------------------------------------

// How a list answers GetItem for an item it does not have.
enum class AbsentItem {
    Failure,   // the list's failure code
    NullNode,  // S_OK with a null node
};

class CSimNodeList final : public NodeObject<ISimNodeList> {
public:
    static vx::ComPtr<CSimNodeList> Create();

    // ---- building and reading ----
    size_t Size() const { return m_vecChildren.size(); }
    // Borrowed; null when out of range.
    CSimNode* At(size_t position) const;
    CSimNode* Find(std::string_view name) const;
    CSimNode& Append(vx::ComPtr<CSimNode> child);
    bool Remove(std::string_view name);
    std::vector<std::string> Labels() const;

    void SetAbsentItem(AbsentItem how, HRESULT failure = E_INVALIDARG);
    AbsentItem AbsentItemMode() const { return m_absent; }
    HRESULT AbsentItemFailure() const { return m_hrAbsent; }
    // GetItem by that position answers hr, or S_OK with a null node when hr is
    // S_OK, whatever the list holds there: a fault of the list's own table
    // (disarmed as every fault is), under "GetItem" and the position.
    void FailItemAt(long position, HRESULT hr);
    // FindLabel compares ignoring letter case, as a simulator may; every
    // other lookup stays exact.
    void SetLabelSearchIgnoresCase(bool ignores) { m_bSearchIgnoresCase = ignores; }
    // GetItem by name, and FindChild of the node whose children these are,
    // compare ignoring letter case, as a simulator may: the first child whose
    // name matches in any case answers.
    void SetItemLookupIgnoresCase(bool ignores) { m_bLookupIgnoresCase = ignores; }
    bool ItemLookupIgnoresCase() const { return m_bLookupIgnoresCase; }
    bool LabelSearchIgnoresCase() const { return m_bSearchIgnoresCase; }
    // The child that GetItem by that name answers (counted nowhere); null
    // when none.
    CSimNode* LookUp(std::string_view name) const;

    // ---- ISimNodeList ----
    STDMETHODIMP GetCount(LONG* count) override;
    STDMETHODIMP GetItem(VARIANT location1, VARIANT location2, VARIANT location3, VARIANT location4,
                         VARIANT location5, ISimNode** item) override;
    STDMETHODIMP GetLabel(LONG dimension, LONG position, VARIANT reserved, BSTR* label) override;
    STDMETHODIMP FindLabel(BSTR name, LONG dimension, LONG* position) override;
    STDMETHODIMP DeleteRow(LONG dimension, LONG position) override;

private:
    CSimNodeList();
    ~CSimNodeList() override = default;

    HRESULT AnswerAbsent(ISimNode** item) const;
    // The fault armed by FailItemAt for a position, if any.
    std::optional<vx::kit::Strike> ItemFault(long position) noexcept;
    std::ptrdiff_t PositionOf(std::string_view name) const;
    std::ptrdiff_t PositionIgnoringCase(std::string_view name) const;

    std::vector<vx::ComPtr<CSimNode>> m_vecChildren;
    AbsentItem m_absent = AbsentItem::Failure;
    HRESULT m_hrAbsent = E_INVALIDARG;
    bool m_bSearchIgnoresCase = false;
    bool m_bLookupIgnoresCase = false;
};

}  // namespace simnode
