// Late-bound calls through IDispatch::Invoke by DISPID. This is the only
// place that builds DISPPARAMS for the add-in's outgoing calls; the typed
// wrappers of excel.h sit on top of it.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>

#include "platform/com_error.h"
#include "platform/com_ptr.h"
#include "platform/com_types.h"

namespace vx {

// What one Invoke answered, for a caller that judges a failure itself.
struct Invoked {
    HRESULT hr = S_OK;
    // With DISP_E_EXCEPTION: the code that the member raised (after the
    // deferred fill-in), S_OK when it gave none.
    SCODE exception = S_OK;
    Variant result;

    // The HRESULT that best says what failed: the member's own code when it
    // raised one, else Invoke's.
    HRESULT Code() const noexcept { return hr == DISP_E_EXCEPTION && FAILED(exception) ? exception : hr; }
};

// Calls one member and answers what Invoke did; args in the member's
// declared order, as InvokeMember takes them. A null object answers
// E_POINTER. Raises nothing but std::bad_alloc.
Invoked TryInvoke(IDispatch* object, DISPID member, WORD flags, std::span<const Variant> args, LCID locale = 0);
inline Invoked TryInvoke(IDispatch* object, DISPID member, WORD flags, std::initializer_list<Variant> args,
                         LCID locale = 0) {
    return TryInvoke(object, member, flags, std::span<const Variant>(args.begin(), args.size()), locale);
}

// The DISPID of a member by name (GetIDsOfNames with that one name); empty
// when the object does not know it, with GetIDsOfNames's answer in hr.
std::optional<DISPID> MemberId(IDispatch* object, std::string_view name, LCID locale, HRESULT* hr = nullptr);

// Looks the member up by name and calls it; a name that the object does not
// know answers the lookup's failure and calls nothing.
Invoked TryInvokeByName(IDispatch* object, std::string_view name, WORD flags, std::span<const Variant> args,
                        LCID locale = 0);

// Calls one member. args are given in the member's declared order and are
// handed to Invoke reversed, as automation lays them out. A property put
// passes its value as the last argument, named DISPID_PROPERTYPUT. A failed
// call (or a null object) raises ComError with the HRESULT and errorIid.
Variant InvokeMember(IDispatch* object, DISPID member, WORD flags, std::initializer_list<Variant> args,
                     const IID& errorIid, LCID locale = 0);

inline Variant GetProperty(IDispatch* object, DISPID member, const IID& errorIid,
                           std::initializer_list<Variant> args = {}) {
    return InvokeMember(object, member, DISPATCH_PROPERTYGET, args, errorIid);
}

inline void PutProperty(IDispatch* object, DISPID member, const Variant& value, const IID& errorIid) {
    InvokeMember(object, member, DISPATCH_PROPERTYPUT, {value}, errorIid);
}

inline Variant CallMethod(IDispatch* object, DISPID member, const IID& errorIid,
                          std::initializer_list<Variant> args = {}) {
    return InvokeMember(object, member, DISPATCH_METHOD, args, errorIid);
}

// Result conversions. An object result that is empty, VT_NULL or a null
// pointer is "none"; a value of another kind raises DISP_E_TYPEMISMATCH.
ComPtr<IDispatch> ObjectResult(const Variant& value, const IID& errorIid);
long LongResult(const Variant& value, const IID& errorIid);
std::string TextResult(const Variant& value, const IID& errorIid);

}  // namespace vx
