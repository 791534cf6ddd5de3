// Late-bound calls through IDispatch::Invoke by DISPID. This is the only
// place that builds DISPPARAMS for the add-in's outgoing calls; the typed
// wrappers of excel.h sit on top of it.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <initializer_list>

#include "platform/com_error.h"
#include "platform/com_ptr.h"
#include "platform/com_types.h"

namespace vx {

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
