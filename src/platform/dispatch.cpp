#include "platform/dispatch.h"

#include <new>
#include <vector>

namespace vx {
namespace {

// Frees what an Invoke left in the exception information and answers the
// HRESULT that best says what failed.
HRESULT ExceptionCode(HRESULT hr, EXCEPINFO& info) {
    if (info.pfnDeferredFillIn) info.pfnDeferredFillIn(&info);
    HRESULT code = hr;
    if (hr == DISP_E_EXCEPTION && FAILED(info.scode)) code = info.scode;
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
    return code;
}

}  // namespace

Variant InvokeMember(IDispatch* object, DISPID member, WORD flags, std::initializer_list<Variant> args,
                     const IID& errorIid, LCID locale) {
    if (!object) throw ComError(E_POINTER, errorIid);

    // Invoke does not change [in] arguments, so the reversed array can share
    // the values that args owns.
    std::vector<VARIANTARG> reversed;
    reversed.reserve(args.size());
    for (auto it = args.end(); it != args.begin();) {
        --it;
        reversed.push_back(it->Raw());
    }

    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params{};
    params.rgvarg = reversed.empty() ? nullptr : reversed.data();
    params.cArgs = static_cast<UINT>(reversed.size());
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        params.rgdispidNamedArgs = &putId;
        params.cNamedArgs = 1;
    }

    Variant result;
    EXCEPINFO info{};
    UINT argError = 0;
    HRESULT hr = object->Invoke(member, IID_NULL, locale, flags, &params, result.Put(), &info, &argError);
    if (FAILED(hr)) throw ComError(ExceptionCode(hr, info), errorIid);
    return result;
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
