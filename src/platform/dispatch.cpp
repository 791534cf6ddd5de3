#include "platform/dispatch.h"

#include <new>
#include <vector>

namespace vx {
namespace {

// Frees what an Invoke left in the exception information and answers the
// code that the member raised.
SCODE ExceptionCode(EXCEPINFO& info) noexcept {
    if (info.pfnDeferredFillIn) info.pfnDeferredFillIn(&info);
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
    return info.scode;
}

}  // namespace

Invoked TryInvoke(IDispatch* object, DISPID member, WORD flags, std::span<const Variant> args, LCID locale) {
    Invoked call;
    if (!object) {
        call.hr = E_POINTER;
        return call;
    }

    // Invoke does not change [in] arguments, so the reversed array can share
    // the values that args owns.
    std::vector<VARIANTARG> reversed;
    reversed.reserve(args.size());
    for (auto it = args.rbegin(); it != args.rend(); ++it) reversed.push_back(it->Raw());

    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params{};
    params.rgvarg = reversed.empty() ? nullptr : reversed.data();
    params.cArgs = static_cast<UINT>(reversed.size());
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        params.rgdispidNamedArgs = &putId;
        params.cNamedArgs = 1;
    }

    EXCEPINFO info{};
    UINT argError = 0;
    call.hr = object->Invoke(member, IID_NULL, locale, flags, &params, call.result.Put(), &info, &argError);
    const SCODE raised = ExceptionCode(info);
    if (call.hr == DISP_E_EXCEPTION) call.exception = raised;
    return call;
}

std::optional<DISPID> MemberId(IDispatch* object, std::string_view name, LCID locale, HRESULT* hr) {
    HRESULT status = E_POINTER;
    DISPID id = DISPID_UNKNOWN;
    if (object) {
        std::wstring wideName = ToWide(name);
        LPOLESTR names[] = {wideName.data()};
        status = object->GetIDsOfNames(IID_NULL, names, 1, locale, &id);
    }
    if (hr) *hr = status;
    if (FAILED(status)) return std::nullopt;
    return id;
}

Invoked TryInvokeByName(IDispatch* object, std::string_view name, WORD flags, std::span<const Variant> args,
                        LCID locale) {
    Invoked call;
    const std::optional<DISPID> id = MemberId(object, name, locale, &call.hr);
    if (!id) return call;
    return TryInvoke(object, *id, flags, args, locale);
}

Variant InvokeMember(IDispatch* object, DISPID member, WORD flags, std::initializer_list<Variant> args,
                     const IID& errorIid, LCID locale) {
    if (!object) throw ComError(E_POINTER, errorIid);
    Invoked call = TryInvoke(object, member, flags, args, locale);
    if (FAILED(call.hr)) throw ComError(call.Code(), errorIid);
    return std::move(call.result);
}

ComPtr<IDispatch> ObjectResult(const Variant& value, const IID& errorIid) {
    switch (value.Type()) {
    case VT_EMPTY:
    case VT_NULL: return nullptr;
    case VT_DISPATCH: return ComPtr<IDispatch>(V_DISPATCH(&value.Raw()));
    case VT_UNKNOWN: {
        IUnknown* unknown = V_UNKNOWN(&value.Raw());
        if (!unknown) return nullptr;
        HRESULT hr = S_OK;
        ComPtr<IDispatch> object = QueryAs<IDispatch>(unknown, IID_IDispatch, &hr);
        if (!object) throw ComError(hr, errorIid);
        return object;
    }
    default: throw ComError(DISP_E_TYPEMISMATCH, errorIid);
    }
}

long LongResult(const Variant& value, const IID& errorIid) {
    Variant converted;
    HRESULT hr = VariantChangeType(converted.Put(), const_cast<VARIANT*>(&value.Raw()), 0, VT_I4);
    if (FAILED(hr)) throw ComError(hr, errorIid);
    return V_I4(&converted.Raw());
}

std::string TextResult(const Variant& value, const IID& errorIid) {
    if (value.Type() == VT_BSTR) return ToAnsi(V_BSTR(&value.Raw()));
    Variant converted;
    HRESULT hr = VariantChangeType(converted.Put(), const_cast<VARIANT*>(&value.Raw()), 0, VT_BSTR);
    if (hr == E_OUTOFMEMORY) throw std::bad_alloc();
    if (FAILED(hr)) throw ComError(hr, errorIid);
    return ToAnsi(V_BSTR(&converted.Raw()));
}

}  // namespace vx
