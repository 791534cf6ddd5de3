#include "stray_objects.h"

#include "common/census.h"

namespace vx::fuzz {
namespace {

// The Excel interfaces that the add-in reaches through IDispatch only.
bool IsExcelInterface(REFIID iid) noexcept {
    const IID* excel[] = {&IID_ExcelApplication, &IID_ExcelWorkbook, &IID_ExcelWorksheet, &IID_ExcelRange,
                          &IID_ExcelWorkbooks,   &IID_ExcelSheets,   &IID_ExcelNames,     &IID_ExcelName,
                          &IID_ExcelWindow,      &IID_ExcelBorders,  &IID_ExcelFont,      &IID_ExcelComment,
                          &IID_ExcelChart,       &IID_OfficeCOMAddIns, &IID_OfficeCOMAddIn};
    for (const IID* known : excel) {
        if (IsEqualIID(iid, *known)) return true;
    }
    return false;
}

template <class T>
void Empty(T** out) noexcept {
    if (out) *out = nullptr;
}

}  // namespace

ComPtr<DeadObject> DeadObject::Create(HRESULT code, bool everythingCached) {
    return ComPtr<DeadObject>::Attach(new DeadObject(code, everythingCached));
}

DeadObject::DeadObject(HRESULT code, bool everythingCached) noexcept
    : ComObject("fuzz", "DeadObject"), m_code(code), m_everythingCached(everythingCached) {}

void* DeadObject::InterfaceFor(REFIID iid) noexcept {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch)) return Dispatch();
    if (!m_everythingCached) return nullptr;
    if (IsExcelInterface(iid)) return Dispatch();
    return ComObject::InterfaceFor(iid);
}

HRESULT DeadObject::OnQuery(REFIID iid) noexcept { return InterfaceFor(iid) ? S_OK : m_code; }

HRESULT DeadObject::GetTypeInfoCount(UINT* count) {
    if (count) *count = 0;
    return m_code;
}

HRESULT DeadObject::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
    Empty(info);
    return m_code;
}

HRESULT DeadObject::GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID, DISPID* ids) {
    for (UINT i = 0; ids && i < count; ++i) ids[i] = DISPID_UNKNOWN;
    return m_code;
}

HRESULT DeadObject::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) {
    if (result) VariantInit(result);
    return m_code;
}

HRESULT DeadObject::GetName(VARIANT, BSTR* name) {
    Empty(name);
    return m_code;
}

HRESULT DeadObject::GetValue(VARIANT, VARIANT* value) {
    if (value) VariantInit(value);
    return m_code;
}

HRESULT DeadObject::GetAttribute(LONG, VARIANT, VARIANT* value) {
    if (value) VariantInit(value);
    return m_code;
}

HRESULT DeadObject::GetChildren(ISimNodeList** children) {
    Empty(children);
    return m_code;
}

HRESULT DeadObject::FindChild(BSTR, ISimNode** child) {
    Empty(child);
    return m_code;
}

HRESULT DeadObject::GetCount(LONG* count) {
    if (count) *count = 0;
    return m_code;
}

HRESULT DeadObject::GetItem(VARIANT, VARIANT, VARIANT, VARIANT, VARIANT, ISimNode** item) {
    Empty(item);
    return m_code;
}

HRESULT DeadObject::GetLabel(LONG, LONG, VARIANT, BSTR* label) {
    Empty(label);
    return m_code;
}

HRESULT DeadObject::FindLabel(BSTR, LONG, LONG* position) {
    if (position) *position = -1;
    return m_code;
}

HRESULT DeadObject::get_Id(BSTR* id) {
    Empty(id);
    return m_code;
}

HRESULT DeadObject::get_Context(IDispatch** context) {
    Empty(context);
    return m_code;
}

HRESULT DeadObject::get_Tag(BSTR* tag) {
    Empty(tag);
    return m_code;
}

HRESULT DeadObject::EnumConnectionPoints(IEnumConnectionPoints** points) {
    Empty(points);
    return m_code;
}

HRESULT DeadObject::FindConnectionPoint(REFIID, IConnectionPoint** point) {
    Empty(point);
    return m_code;
}

// ---- ReenteringNode ---------------------------------------------------------------

namespace {
std::function<void()> g_reentry;
bool g_reentering = false;
}  // namespace

ComPtr<ReenteringNode> ReenteringNode::Create(ISimNode* inner) {
    return ComPtr<ReenteringNode>::Attach(new ReenteringNode(inner));
}

ReenteringNode::ReenteringNode(ISimNode* inner) noexcept : Reentering("ReenteringNode", inner) {}

long ReenteringNode::Live() noexcept {
    return kit::CensusOf("fuzz", "ReenteringNode").objects + kit::CensusOf("fuzz", "ReenteringList").objects;
}

void ReenteringNode::SetReentry(std::function<void()> reentry) { g_reentry = std::move(reentry); }

void ReenteringNode::Reenter() {
    if (!g_reentry || g_reentering) return;
    g_reentering = true;
    g_reentry();
    g_reentering = false;
}

// Each call holds the wrapper while the re-entry runs, as a proxy stays
// alive for a call that is under way: the re-entry may drop the caller's
// last reference.
HRESULT ReenteringNode::GetName(VARIANT reserved, BSTR* name) {
    const ComPtr<ISimNode> self(this);
    Reenter();
    return m_inner->GetName(reserved, name);
}

HRESULT ReenteringNode::GetValue(VARIANT reserved, VARIANT* value) {
    const ComPtr<ISimNode> self(this);
    Reenter();
    return m_inner->GetValue(reserved, value);
}

HRESULT ReenteringNode::PutValue(VARIANT reserved, VARIANT value) {
    const ComPtr<ISimNode> self(this);
    Reenter();
    return m_inner->PutValue(reserved, value);
}

HRESULT ReenteringNode::GetAttribute(LONG number, VARIANT reserved, VARIANT* value) {
    const ComPtr<ISimNode> self(this);
    Reenter();
    return m_inner->GetAttribute(number, reserved, value);
}

void ReenteringNode::Wrap(HRESULT hr, ISimNode** node) {
    if (FAILED(hr) || !node || !*node) return;
    ComPtr<ISimNode> inner = ComPtr<ISimNode>::Attach(*node);
    *node = Create(inner.Get()).Detach();
}

void ReenteringNode::Wrap(HRESULT hr, ISimNodeList** list) {
    if (FAILED(hr) || !list || !*list) return;
    ComPtr<ISimNodeList> inner = ComPtr<ISimNodeList>::Attach(*list);
    *list = ReenteringList::Create(inner.Get()).Detach();
}

HRESULT ReenteringNode::GetChildren(ISimNodeList** children) {
    const ComPtr<ISimNode> self(this);
    Reenter();
    const HRESULT hr = m_inner->GetChildren(children);
    Wrap(hr, children);
    return hr;
}

HRESULT ReenteringNode::FindChild(BSTR name, ISimNode** child) {
    const ComPtr<ISimNode> self(this);
    Reenter();
    const HRESULT hr = m_inner->FindChild(name, child);
    Wrap(hr, child);
    return hr;
}

// ---- ReenteringList ---------------------------------------------------------------

ComPtr<ReenteringList> ReenteringList::Create(ISimNodeList* inner) {
    return ComPtr<ReenteringList>::Attach(new ReenteringList(inner));
}

ReenteringList::ReenteringList(ISimNodeList* inner) noexcept : Reentering("ReenteringList", inner) {}

HRESULT ReenteringList::Invoke(DISPID member, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                               VARIANT* result, EXCEPINFO* exception, UINT* argError) {
    const ComPtr<ISimNodeList> self(this);
    ReenteringNode::Reenter();
    return m_inner->Invoke(member, iid, locale, flags, params, result, exception, argError);
}

HRESULT ReenteringList::GetCount(LONG* count) {
    const ComPtr<ISimNodeList> self(this);
    ReenteringNode::Reenter();
    return m_inner->GetCount(count);
}

HRESULT ReenteringList::GetItem(VARIANT location1, VARIANT location2, VARIANT location3, VARIANT location4,
                                VARIANT location5, ISimNode** item) {
    const ComPtr<ISimNodeList> self(this);
    ReenteringNode::Reenter();
    const HRESULT hr = m_inner->GetItem(location1, location2, location3, location4, location5, item);
    ReenteringNode::Wrap(hr, item);
    return hr;
}

HRESULT ReenteringList::GetLabel(LONG dimension, LONG position, VARIANT reserved, BSTR* label) {
    const ComPtr<ISimNodeList> self(this);
    ReenteringNode::Reenter();
    return m_inner->GetLabel(dimension, position, reserved, label);
}

HRESULT ReenteringList::FindLabel(BSTR name, LONG dimension, LONG* position) {
    const ComPtr<ISimNodeList> self(this);
    ReenteringNode::Reenter();
    return m_inner->FindLabel(name, dimension, position);
}

HRESULT ReenteringList::DeleteRow(LONG dimension, LONG position) {
    const ComPtr<ISimNodeList> self(this);
    ReenteringNode::Reenter();
    return m_inner->DeleteRow(dimension, position);
}

HRESULT ReenteringNode::SetWriteFlag(LONG flag) {
    const ComPtr<ISimNode> self(this);
    Reenter();
    return m_inner->SetWriteFlag(flag);
}

// ---- BareObject ----------------------------------------------------------------

ComPtr<BareObject> BareObject::Create() { return ComPtr<BareObject>::Attach(new BareObject()); }

BareObject::BareObject() noexcept : ComObject("fuzz", "BareObject") {}

}  // namespace vx::fuzz
