// The common part of every object of the Excel stand-in: per-member call
// counts, injected faults and the IDispatch plumbing (names, DISPIDs,
// argument layout, Excel's way of raising errors through EXCEPINFO). Its
// reference count and census entry come from kit::ComObject (family "excel").
//
// An object declares its members in one table. Invoke finds the member by
// DISPID, checks the call's shape the way a type-library dispatcher does
// (those refusals come back directly as DISP_E_* codes), counts the call,
// applies an armed fault and runs the member. Errors of the member itself are
// raised as Excel raises them: DISP_E_EXCEPTION with the code in
// EXCEPINFO.scode. Vtable methods (ribbon, connection points) go through the
// same counting and faults with VtableCall.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <climits>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/com_object.h"
#include "common/fault_table.h"
#include "platform/com_error.h"
#include "platform/com_ptr.h"
#include "platform/com_types.h"
#include "platform/identities.h"

namespace vx::excel {

// How a member is reached.
enum class Access {
    Get,     // property get (DISPATCH_METHOD is accepted as well)
    GetPut,  // property get and put
    Method,  // method (DISPATCH_PROPERTYGET is accepted as well)
    Vtable,  // reached only through the object's vtable, never by Invoke
};

struct Member {
    const wchar_t* name;
    DISPID id;      // DISPID_UNKNOWN for vtable-only members
    Access access;
    UINT maxArgs;   // positional arguments; a put's value is not counted
    // What a vtable method hands back through its out-parameter (VT_EMPTY:
    // nothing). Calls through Invoke record the type of their actual result.
    VARTYPE vtableResult = VT_EMPTY;
};

// What the stand-in does not model raises this, so that a test that reaches
// past the stand-in learns it at once.
inline constexpr HRESULT kNotStoodIn = E_NOTIMPL;

// Faults are armed as common/fault_table.h tells: on one object with its
// Fail and FailQuery, on every object of a kind with the two calls below;
// a FaultScope disarms them all.

// Arms a fault for a member of every object of one kind ("COMAddIns",
// "Names", ...) made from now on, as Fail would on each of them; Excel hands
// out collections anew on every read, so this is how a test reaches them.
// A member name the kind lacks is refused when such an object is made.
void FailKindMember(std::string_view kind, std::string_view member, HRESULT hr, kit::FailOptions options = {});
// Arms a fault for a member of every object of one kind, those alive now as
// well as those made later: it is looked up when a call arrives, and its
// after and once count the calls of all those objects together. A member
// name the kind lacks is never called.
void FailEveryMember(std::string_view kind, std::string_view member, HRESULT hr, kit::FailOptions options = {});
// Disarms the faults of both kinds at once, whatever scope they were armed
// in (what the fuzzer does now and then; a test ends its FaultScope).
void ClearKindFaults();

// Stand-in objects alive now, over all kinds; and a readable list of them
// ("Range 1, Worksheet 2") for failure messages. The census's view of family
// "excel" (common/census.h).
int LiveObjects();
std::string LiveObjectSummary();

// Case-insensitive identity of Excel's names (defined names, sheet and
// workbook names, ProgIDs).
bool SameText(std::wstring_view a, std::wstring_view b);
// Orders texts without regard to case.
int CompareText(std::wstring_view a, std::wstring_view b);

// A refusal of the dispatch layer (argument count, kind, named arguments):
// Invoke returns it directly, naming the argument through puArgErr.
class DispatchRefusal : public ComError {
public:
    explicit DispatchRefusal(HRESULT hr, UINT argument = UINT_MAX) noexcept : ComError(hr), m_argument(argument) {}
    UINT Argument() const noexcept { return m_argument; }

private:
    UINT m_argument;
};

// Raises an Excel error from inside a member.
[[noreturn]] void Raise(HRESULT hr);

// The arguments of one call in declared order, copied through VT_BYREF.
// An argument is "given" when it is present and not missing: a missing
// optional argument is VT_ERROR with DISP_E_PARAMNOTFOUND, or left off the
// end. Excel takes Empty (VT_EMPTY) for a value, not for a missing argument,
// and no member stood in here has a use for it: an Empty argument raises
// kExcelObjectError, as Names.Item does for an Empty Index. (The value of a
// property put is no argument: an Empty value is Nothing or an empty text.)
class CallArgs {
public:
    CallArgs(const DISPPARAMS& params, bool put);

    bool IsPut() const noexcept { return m_put; }
    size_t Count() const noexcept { return m_args.size(); }
    bool Given(size_t i) const noexcept;
    const VARIANT& At(size_t i) const;  // refuses DISP_E_PARAMNOTOPTIONAL when absent
    const VARIANT& Value() const;       // the value of a property put

    // Conversions as Excel coerces its arguments; an object, an array or Null
    // where a value is wanted is refused with DISP_E_TYPEMISMATCH.
    std::wstring TextAt(size_t i) const;
    long LongAt(size_t i) const;
    bool BoolAt(size_t i) const;
    std::wstring ValueText() const;
    long ValueLong() const;
    double ValueNumber() const;
    bool ValueBool() const;
    // An object value: VT_DISPATCH, VT_UNKNOWN (asked for IDispatch), or
    // Nothing (VT_EMPTY, VT_NULL, a null pointer).
    ComPtr<IDispatch> ValueObject() const;

private:
    UINT Position(size_t i) const noexcept;  // index into rgvarg, for puArgErr

    std::vector<Variant> m_args;
    Variant m_value;
    bool m_put;
    UINT m_named;
};

// The index of a collection's Item: a text, or a position from 1 (any
// number).
struct CollectionIndex {
    std::optional<std::wstring> text;
    long position = 0;
};
CollectionIndex IndexAt(const CallArgs& args, size_t i);

// A number result (VT_R8), as Excel answers colours.
Variant NumberValue(double value) noexcept;

// A result that is an object or Nothing (VT_DISPATCH with a null pointer, as
// Excel answers Nothing).
Variant ObjectValue(IDispatch* object) noexcept;
inline Variant ObjectValue(const ComPtr<IDispatch>& object) noexcept { return ObjectValue(object.Get()); }

template <class T>
Variant ObjectValue(const ComPtr<T>& object) noexcept {
    return ObjectValue(object ? object->Dispatch() : nullptr);
}

// One call that reached a member through Invoke (or, when the recorder asks
// for them, through the object's vtable), with the locale it passed.
struct RecordedCall {
    std::string kind;    // the object's kind: "Workbook", "Range", ...
    std::string member;  // the member's name in its table
    LCID locale;         // 0 for a vtable call
    bool vtable = false;
    // The type of what the member answered: VT_EMPTY for nothing (a put, a
    // method without a result, a failed call); for a vtable call the type of
    // its out-parameter.
    VARTYPE result = VT_EMPTY;
};

// Records every call that reaches a member of any stand-in object through
// Invoke while it lives, so that a test can check what a whole session
// passed (the locale of each call, for one), and with vtableCalls also the
// calls of vtable methods (ribbon, connection points). Recorders nest: the
// innermost one records.
class CallRecorder {
public:
    explicit CallRecorder(bool vtableCalls = false) noexcept;
    ~CallRecorder();
    CallRecorder(const CallRecorder&) = delete;
    CallRecorder& operator=(const CallRecorder&) = delete;

    const std::vector<RecordedCall>& Calls() const noexcept { return m_calls; }
    bool WantsVtableCalls() const noexcept { return m_vtableCalls; }
    // Records a call; answers its index, for the result to be filled in.
    size_t Record(const char* kind, const wchar_t* member, LCID locale, bool vtable = false,
                  VARTYPE result = VT_EMPTY);
    void SetResult(size_t index, VARTYPE result) noexcept;

private:
    std::vector<RecordedCall> m_calls;
    CallRecorder* m_outer;
    bool m_vtableCalls;
};

// What every object of the Excel stand-in keeps beside its IUnknown (which
// kit::ComObject gives it): its member table, call counts and faults, and the
// IDispatch plumbing over the table.
class StandInObject {
public:
    StandInObject(const StandInObject&) = delete;
    StandInObject& operator=(const StandInObject&) = delete;

    const char* Kind() const noexcept { return m_kind; }

    // Arms a fault for a member (by its name, case-insensitive, or DISPID).
    // An unknown name or DISPID raises std::invalid_argument.
    void Fail(std::string_view name, HRESULT hr, kit::FailOptions options = {});
    void Fail(DISPID id, HRESULT hr, kit::FailOptions options = {});
    // QueryInterface for iid answers hr (E_NOINTERFACE unless told).
    void FailQuery(const IID& iid, HRESULT hr = E_NOINTERFACE);
    // Disarms this object's faults, whatever scope they were armed in.
    void ClearFaults();

    // Calls that reached the member, failed ones included.
    int Calls(std::string_view name) const;
    int Calls(DISPID id) const;
    // The locale of the last call of a member reached through Invoke; none
    // before the first.
    std::optional<LCID> LastLocale(std::string_view name) const;

protected:
    StandInObject(const char* kind, std::span<const Member> members);
    virtual ~StandInObject();

    // What QueryInterface answers for iid before it looks: an armed
    // FailQuery, or S_OK.
    HRESULT QueryFault(REFIID iid) noexcept;
    HRESULT CoreGetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, DISPID* ids) noexcept;
    HRESULT CoreInvoke(DISPID id, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                       EXCEPINFO* info, UINT* argError) noexcept;

    // Runs one vtable method: counts the call, answers an armed fault, and
    // otherwise runs the body through the COM boundary.
    template <class Body>
    HRESULT VtableCall(std::string_view member, Body&& body) noexcept {
        HRESULT fault = S_OK;
        if (EnterVtableMember(member, fault)) return fault;
        return ComBoundary(std::forward<Body>(body));
    }

    // Runs a member reached through Invoke; raises with Raise or refuses with
    // DispatchRefusal.
    virtual Variant Run(const Member& member, const CallArgs& args);

private:
    size_t IndexOf(std::string_view name) const;
    size_t IndexOf(DISPID id) const;
    const Member* FindById(DISPID id) const noexcept;
    // Counts the call; the armed fault that strikes it, if any.
    std::optional<kit::Strike> Enter(size_t member) noexcept;
    // Counts and records a vtable call; true when it is answered at once: a
    // fault's code, or S_OK for a null result (every vtable method nulls its
    // out-parameter before it runs its body).
    bool EnterVtableMember(std::string_view member, HRESULT& hr) noexcept;
    HRESULT RaiseTo(EXCEPINFO* info, HRESULT hr, const Member& member) const noexcept;
    // The member's name as faults are armed by it.
    std::string FaultName(size_t member) const;

    const char* m_kind;
    std::span<const Member> m_members;
    std::vector<int> m_calls;
    std::vector<std::optional<LCID>> m_lastLocales;
    // The members' faults, and the refused queries under "QueryInterface"
    // and the IID.
    kit::FaultTable m_faults;
};

// An object of the Excel stand-in that implements Interfaces: counted in the
// census as family "excel" under its kind.
template <class... Interfaces>
class ExcelObject : public kit::ComObject<Interfaces...>, public StandInObject {
protected:
    ExcelObject(const char* kind, std::span<const Member> members)
        : kit::ComObject<Interfaces...>("excel", kind), StandInObject(kind, members) {}

    HRESULT OnQuery(REFIID iid) noexcept override { return QueryFault(iid); }
};

// The IDispatch of one stand-in object that implements Interface (IDispatch
// itself or a dual interface derived from it) and answers IUnknown,
// IDispatch and its primary IID with it, and the More interfaces by their
// own IIDs.
template <class Interface, class... More>
class Dispatchable : public ExcelObject<Interface, More...> {
public:
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override { return kit::NoTypeInfoCount(count); }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override { return kit::NoTypeInfo(info); }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID,
                                            DISPID* ids) override {
        return this->CoreGetIDsOfNames(riid, names, count, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* info, UINT* argError) override {
        return this->CoreInvoke(id, riid, locale, flags, params, result, info, argError);
    }

    // The object as the IDispatch that Excel hands out.
    IDispatch* Dispatch() noexcept { return static_cast<Interface*>(this); }

protected:
    Dispatchable(const char* kind, const IID& primary, std::span<const Member> members)
        : ExcelObject<Interface, More...>(kind, members), m_primary(primary) {}

    void* InterfaceFor(REFIID iid) noexcept override {
        if (IsEqualIID(iid, m_primary)) return static_cast<Interface*>(this);
        return ExcelObject<Interface, More...>::InterfaceFor(iid);
    }

private:
    IID m_primary;
};

// An object argument of the test API: a raw IDispatch, a ComPtr to a
// stand-in object or to any IDispatch, or null. It holds no reference.
class ObjectArg {
public:
    ObjectArg(IDispatch* object) noexcept : m_object(object) {}
    ObjectArg(const ComPtr<IDispatch>& object) noexcept : m_object(object.Get()) {}
    template <class T>
    ObjectArg(const ComPtr<T>& object) noexcept : m_object(object ? object->Dispatch() : nullptr) {}

    IDispatch* Get() const noexcept { return m_object; }

private:
    IDispatch* m_object;
};

// Creates a stand-in object with its first reference.
template <class T, class... Args>
ComPtr<T> MakeObject(Args&&... args) {
    return ComPtr<T>::Attach(new T(std::forward<Args>(args)...));
}

}  // namespace vx::excel
