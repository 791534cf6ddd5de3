#include "excel/standin_object.h"

#include <cmath>
#include <map>
#include <new>
#include <stdexcept>

#include "common/census.h"

namespace vx::excel {
namespace {

// Compares a member name of the table with a vtable method's name (plain
// ASCII on both sides) without allocating.
bool IsMemberName(const wchar_t* name, std::string_view wanted) noexcept {
    size_t i = 0;
    for (; name[i] != L'\0'; ++i) {
        if (i >= wanted.size() || name[i] != static_cast<unsigned char>(wanted[i])) return false;
    }
    return i == wanted.size();
}

bool IsMissing(const VARIANT& v) noexcept { return V_VT(&v) == VT_ERROR && V_ERROR(&v) == DISP_E_PARAMNOTFOUND; }

// Copies one argument, reading through VT_BYREF; a reference without a
// target is refused rather than followed.
Variant CopyArgument(const VARIANT& source, UINT position) {
    if ((V_VT(&source) & VT_BYREF) && !V_BYREF(&source)) throw DispatchRefusal(DISP_E_TYPEMISMATCH, position);
    try {
        return Variant::CopyOf(source);
    } catch (const ComError& error) {
        throw DispatchRefusal(error.Code(), position);
    }
}

// Objects, arrays, records and Null have no value that Excel would coerce
// here; converting an object would call its default member.
void RefuseNonValue(const VARIANT& v, UINT position) {
    const VARTYPE type = V_VT(&v);
    if (type == VT_DISPATCH || type == VT_UNKNOWN || type == VT_NULL || type == VT_RECORD || (type & VT_ARRAY) ||
        type == VT_ERROR) {
        throw DispatchRefusal(DISP_E_TYPEMISMATCH, position);
    }
}

Variant Converted(const VARIANT& v, VARTYPE type, UINT position) {
    RefuseNonValue(v, position);
    Variant result;
    HRESULT hr = VariantChangeTypeEx(result.Put(), const_cast<VARIANT*>(&v), 0x409, 0, type);
    if (hr == E_OUTOFMEMORY) throw std::bad_alloc();
    if (FAILED(hr)) throw DispatchRefusal(hr, position);
    return result;
}

std::wstring TextOf(const VARIANT& v, UINT position) {
    if (V_VT(&v) == VT_BSTR) {
        BSTR text = V_BSTR(&v);
        return text ? std::wstring(text, SysStringLen(text)) : std::wstring();
    }
    if (V_VT(&v) == VT_EMPTY) return {};
    Variant converted = Converted(v, VT_BSTR, position);
    BSTR text = V_BSTR(&converted.Raw());
    return text ? std::wstring(text, SysStringLen(text)) : std::wstring();
}

}  // namespace

int LiveObjects() { return static_cast<int>(kit::CensusOf("excel").objects); }

std::string LiveObjectSummary() { return kit::CensusSummary("excel"); }

bool SameText(std::wstring_view a, std::wstring_view b) { return CompareText(a, b) == 0; }

int CompareText(std::wstring_view a, std::wstring_view b) {
    const int result = CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                            static_cast<int>(b.size()), TRUE);
    return result - CSTR_EQUAL;
}

void Raise(HRESULT hr) { throw ComError(hr); }

Variant ObjectValue(IDispatch* object) noexcept { return Variant::Dispatch(object); }

Variant NumberValue(double value) noexcept {
    Variant v;
    V_VT(&v.Raw()) = VT_R8;
    V_R8(&v.Raw()) = value;
    return v;
}

CollectionIndex IndexAt(const CallArgs& args, size_t i) {
    CollectionIndex index;
    if (V_VT(&args.At(i)) == VT_BSTR) {
        index.text = args.TextAt(i);
    } else {
        index.position = args.LongAt(i);
    }
    return index;
}

// ---- CallArgs ---------------------------------------------------------------

CallArgs::CallArgs(const DISPPARAMS& params, bool put) : m_put(put), m_named(params.cNamedArgs) {
    const UINT positional = params.cArgs - params.cNamedArgs;
    m_args.reserve(positional);
    for (UINT i = 0; i < positional; ++i) {
        const UINT position = params.cArgs - 1 - i;
        m_args.push_back(CopyArgument(params.rgvarg[position], position));
        if (m_args.back().Type() == VT_EMPTY) Raise(kExcelObjectError);
    }
    if (put) m_value = CopyArgument(params.rgvarg[0], 0);
}

bool CallArgs::Given(size_t i) const noexcept { return i < m_args.size() && !IsMissing(m_args[i].Raw()); }

const VARIANT& CallArgs::At(size_t i) const {
    if (!Given(i)) throw DispatchRefusal(DISP_E_PARAMNOTOPTIONAL, Position(i));
    return m_args[i].Raw();
}

const VARIANT& CallArgs::Value() const { return m_value.Raw(); }

UINT CallArgs::Position(size_t i) const noexcept {
    if (i >= m_args.size()) return UINT_MAX;
    return m_named + static_cast<UINT>(m_args.size() - 1 - i);
}

std::wstring CallArgs::TextAt(size_t i) const { return TextOf(At(i), Position(i)); }

long CallArgs::LongAt(size_t i) const { return V_I4(&Converted(At(i), VT_I4, Position(i)).Raw()); }

bool CallArgs::BoolAt(size_t i) const { return V_BOOL(&Converted(At(i), VT_BOOL, Position(i)).Raw()) != VARIANT_FALSE; }

std::wstring CallArgs::ValueText() const { return TextOf(m_value.Raw(), 0); }

long CallArgs::ValueLong() const { return V_I4(&Converted(m_value.Raw(), VT_I4, 0).Raw()); }

double CallArgs::ValueNumber() const { return V_R8(&Converted(m_value.Raw(), VT_R8, 0).Raw()); }

bool CallArgs::ValueBool() const { return V_BOOL(&Converted(m_value.Raw(), VT_BOOL, 0).Raw()) != VARIANT_FALSE; }

ComPtr<IDispatch> CallArgs::ValueObject() const {
    const VARIANT& v = m_value.Raw();
    switch (V_VT(&v)) {
    case VT_EMPTY:
    case VT_NULL: return nullptr;
    case VT_DISPATCH: return ComPtr<IDispatch>(V_DISPATCH(&v));
    case VT_UNKNOWN: {
        if (!V_UNKNOWN(&v)) return nullptr;
        HRESULT hr = S_OK;
        ComPtr<IDispatch> object = QueryAs<IDispatch>(V_UNKNOWN(&v), IID_IDispatch, &hr);
        if (!object) throw DispatchRefusal(DISP_E_TYPEMISMATCH, 0);
        return object;
    }
    default: throw DispatchRefusal(DISP_E_TYPEMISMATCH, 0);
    }
}

// ---- CallRecorder -------------------------------------------------------------

namespace {

CallRecorder*& InnermostRecorder() noexcept {
    static CallRecorder* recorder = nullptr;
    return recorder;
}

}  // namespace

CallRecorder::CallRecorder(bool vtableCalls) noexcept : m_outer(InnermostRecorder()), m_vtableCalls(vtableCalls) {
    InnermostRecorder() = this;
}

CallRecorder::~CallRecorder() { InnermostRecorder() = m_outer; }

size_t CallRecorder::Record(const char* kind, const wchar_t* member, LCID locale, bool vtable, VARTYPE result) {
    m_calls.push_back({kind, ToAnsi(std::wstring_view(member)), locale, vtable, result});
    return m_calls.size() - 1;
}

void CallRecorder::SetResult(size_t index, VARTYPE result) noexcept {
    if (index < m_calls.size()) m_calls[index].result = result;
}

// ---- StandInObject ------------------------------------------------------------

namespace {

// One fault table per kind.
using KindTables = std::map<std::string, kit::FaultTable, std::less<>>;

// The faults of FailKindMember, armed on each object made.
KindTables& KindFaults() {
    static KindTables faults;
    return faults;
}

// The faults of FailEveryMember, looked up at every call.
KindTables& EveryMemberFaults() {
    static KindTables faults;
    return faults;
}

// The name under which a refused query is armed: "QueryInterface {IID}",
// written into a buffer of the caller's so that a query allocates nothing.
std::wstring_view QueryFaultName(REFIID iid, wchar_t (&buffer)[64]) noexcept {
    constexpr std::wstring_view prefix = L"QueryInterface ";
    std::copy(prefix.begin(), prefix.end(), buffer);
    const int length = StringFromGUID2(iid, buffer + prefix.size(), static_cast<int>(std::size(buffer) - prefix.size()));
    return std::wstring_view(buffer, prefix.size() + (length > 0 ? static_cast<size_t>(length) - 1 : 0));
}

// The null result of a type, as a null-result fault answers it.
Variant NullOf(VARTYPE type) noexcept {
    Variant value;
    switch (type) {
    case VT_DISPATCH:
    case VT_UNKNOWN:
    case VT_BSTR:
        V_VT(&value.Raw()) = type;
        V_BYREF(&value.Raw()) = nullptr;
        break;
    default: break;
    }
    return value;
}

}  // namespace

void FailKindMember(std::string_view kind, std::string_view member, HRESULT hr, kit::FailOptions options) {
    KindFaults()[std::string(kind)].Arm(member, hr, options);
}

void FailEveryMember(std::string_view kind, std::string_view member, HRESULT hr, kit::FailOptions options) {
    EveryMemberFaults()[std::string(kind)].Arm(member, hr, options);
}

void ClearKindFaults() {
    for (auto& [kind, faults] : KindFaults()) faults.Clear();
    for (auto& [kind, faults] : EveryMemberFaults()) faults.Clear();
}

StandInObject::StandInObject(const char* kind, std::span<const Member> members)
    : m_kind(kind), m_members(members), m_calls(members.size(), 0), m_lastLocales(members.size()) {
    auto later = KindFaults().find(std::string_view(m_kind));
    if (later == KindFaults().end()) return;
    for (kit::FaultTable::Fault fault : later->second.Faults()) {
        fault.member = FaultName(IndexOf(fault.member));
        m_faults.Arm(fault);
    }
}

StandInObject::~StandInObject() = default;

void StandInObject::Fail(std::string_view name, HRESULT hr, kit::FailOptions options) {
    m_faults.Arm(FaultName(IndexOf(name)), hr, options);
}

void StandInObject::Fail(DISPID id, HRESULT hr, kit::FailOptions options) {
    m_faults.Arm(FaultName(IndexOf(id)), hr, options);
}

void StandInObject::FailQuery(const IID& iid, HRESULT hr) {
    wchar_t buffer[64];
    m_faults.Arm(ToAnsi(QueryFaultName(iid, buffer)), hr);
}

void StandInObject::ClearFaults() { m_faults.Clear(); }

std::string StandInObject::FaultName(size_t member) const { return ToAnsi(std::wstring_view(m_members[member].name)); }

int StandInObject::Calls(std::string_view name) const { return m_calls[IndexOf(name)]; }

int StandInObject::Calls(DISPID id) const { return m_calls[IndexOf(id)]; }

std::optional<LCID> StandInObject::LastLocale(std::string_view name) const { return m_lastLocales[IndexOf(name)]; }

size_t StandInObject::IndexOf(std::string_view name) const {
    const std::wstring wide = ToWide(name);
    for (size_t i = 0; i < m_members.size(); ++i) {
        if (SameText(m_members[i].name, wide)) return i;
    }
    throw std::invalid_argument(std::string(m_kind) + " has no member " + std::string(name));
}

size_t StandInObject::IndexOf(DISPID id) const {
    for (size_t i = 0; i < m_members.size(); ++i) {
        if (m_members[i].id == id && m_members[i].access != Access::Vtable) return i;
    }
    throw std::invalid_argument(std::string(m_kind) + " has no member with DISPID " + std::to_string(id));
}

const Member* StandInObject::FindById(DISPID id) const noexcept {
    for (const Member& member : m_members) {
        if (member.id == id && member.access != Access::Vtable) return &member;
    }
    return nullptr;
}

std::optional<kit::Strike> StandInObject::Enter(size_t member) noexcept {
    ++m_calls[member];
    const std::wstring_view name = m_members[member].name;
    if (std::optional<kit::Strike> strike = m_faults.Enter(name)) return strike;
    auto every = EveryMemberFaults().find(std::string_view(m_kind));
    if (every == EveryMemberFaults().end()) return std::nullopt;
    return every->second.Enter(name);
}

bool StandInObject::EnterVtableMember(std::string_view member, HRESULT& hr) noexcept {
    for (size_t i = 0; i < m_members.size(); ++i) {
        if (!IsMemberName(m_members[i].name, member)) continue;
        try {
            CallRecorder* recorder = InnermostRecorder();
            if (recorder && recorder->WantsVtableCalls())
                recorder->Record(m_kind, m_members[i].name, 0, true, m_members[i].vtableResult);
            const std::optional<kit::Strike> strike = Enter(i);
            if (!strike) return false;
            hr = strike->Answer();
        } catch (...) {
            hr = E_OUTOFMEMORY;
        }
        return true;
    }
    hr = E_UNEXPECTED;  // a stand-in method missing from its own table
    return true;
}

HRESULT StandInObject::QueryFault(REFIID iid) noexcept {
    if (m_faults.Empty()) return S_OK;
    wchar_t buffer[64];
    const std::optional<kit::Strike> strike = m_faults.Enter(QueryFaultName(iid, buffer));
    return strike ? strike->hr : S_OK;
}

HRESULT StandInObject::CoreGetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, DISPID* ids) noexcept {
    if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    if (count == 0) return S_OK;
    if (!names || !ids) return E_POINTER;
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    if (!names[0]) return DISP_E_UNKNOWNNAME;
    for (const Member& member : m_members) {
        if (member.access != Access::Vtable && SameText(member.name, names[0])) {
            ids[0] = member.id;
            // Named parameters are not stood in.
            return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
        }
    }
    return DISP_E_UNKNOWNNAME;
}

HRESULT StandInObject::CoreInvoke(DISPID id, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params,
                                  VARIANT* result, EXCEPINFO* info, UINT* argError) noexcept {
    if (result) VariantInit(result);
    if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    if (!params) return E_INVALIDARG;
    if ((params->cArgs && !params->rgvarg) || (params->cNamedArgs && !params->rgdispidNamedArgs) ||
        params->cNamedArgs > params->cArgs) {
        return E_INVALIDARG;
    }
    const Member* member = FindById(id);
    if (!member) return DISP_E_MEMBERNOTFOUND;
    const size_t index = static_cast<size_t>(member - m_members.data());
    m_lastLocales[index] = locale;
    CallRecorder* recorder = InnermostRecorder();
    size_t recorded = 0;
    std::optional<kit::Strike> strike;
    try {
        if (recorder) recorded = recorder->Record(m_kind, member->name, locale);
        strike = Enter(index);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    // A property put has no result to answer null: it runs as usual.
    const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    if (strike && strike->nullOf && put) strike.reset();
    if (strike && strike->nullOf) {
        if (!result) return S_OK;
        NullOf(*strike->nullOf).Detach(result);
        if (recorder) recorder->SetResult(recorded, V_VT(result));
        return S_OK;
    }
    if (strike) return strike->returned ? strike->hr : RaiseTo(info, strike->hr, *member);

    if (put) {
        if (member->access != Access::GetPut) return DISP_E_MEMBERNOTFOUND;
        if (params->cNamedArgs != 1 || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT) {
            return DISP_E_PARAMNOTOPTIONAL;
        }
    } else {
        if (!(flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD))) return DISP_E_MEMBERNOTFOUND;
        if (params->cNamedArgs != 0) return DISP_E_NONAMEDARGS;
    }
    if (params->cArgs - params->cNamedArgs > member->maxArgs) return DISP_E_BADPARAMCOUNT;

    try {
        CallArgs args(*params, put);
        Variant value = Run(*member, args);
        if (recorder && !put) recorder->SetResult(recorded, value.Type());
        if (result && !put) value.Detach(result);
        return S_OK;
    } catch (const DispatchRefusal& refusal) {
        if (argError && refusal.Argument() != UINT_MAX) *argError = refusal.Argument();
        return refusal.Code();
    } catch (const ComError& error) {
        return RaiseTo(info, error.Code(), *member);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

Variant StandInObject::Run(const Member&, const CallArgs&) { throw DispatchRefusal(DISP_E_MEMBERNOTFOUND); }

// Excel reports a failing member as an exception: DISP_E_EXCEPTION with the
// error in scode.
HRESULT StandInObject::RaiseTo(EXCEPINFO* info, HRESULT hr, const Member& member) const noexcept {
    if (info) {
        *info = EXCEPINFO{};
        info->scode = hr;
        info->bstrSource = SysAllocString(L"Microsoft Excel");
        try {
            const std::wstring description = ToWide(m_kind) + L"." + member.name + L" failed";
            info->bstrDescription = SysAllocString(description.c_str());
        } catch (...) {
            // The code alone still says what failed.
        }
    }
    return DISP_E_EXCEPTION;
}

}  // namespace vx::excel
