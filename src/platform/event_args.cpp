#include "platform/event_args.h"

#include <new>
#include <utility>

namespace vx {

const VARIANT* EventArguments::At(UINT position) const noexcept {
    if (position >= m_params.cArgs || !m_params.rgvarg) return nullptr;
    return &m_params.rgvarg[m_params.cArgs - 1 - position];
}

std::optional<VARTYPE> EventArguments::ValueType(UINT position) const noexcept {
    const VARIANT* argument = At(position);
    if (!argument) return std::nullopt;
    const VARTYPE type = V_VT(argument);
    if (!(type & VT_BYREF)) return type;
    // A reference to nothing is no value (DispGetParam would read through it
    // on Windows).
    if (!V_BYREF(argument)) return std::nullopt;
    if (type != (VT_VARIANT | VT_BYREF)) return static_cast<VARTYPE>(type & ~VT_BYREF);
    // Automation allows one level of reference.
    const VARTYPE inner = V_VT(V_VARIANTREF(argument));
    if (inner & VT_BYREF) return std::nullopt;
    return inner;
}

std::optional<Variant> EventArguments::Take(UINT position, VARTYPE type) const {
    // Asked for the type it already has, DispGetParam only copies: no
    // conversion, no call into an object.
    if (ValueType(position) != type) return std::nullopt;
    // Without names, DispGetParam counts every element by its place, as Wine
    // does anyway; Windows would first set the named ones apart.
    DISPPARAMS positional{m_params.rgvarg, nullptr, m_params.cArgs, 0};
    Variant value;
    UINT argError = 0;
    const HRESULT hr = DispGetParam(&positional, position, type, value.Put(), &argError);
    if (hr == E_OUTOFMEMORY) throw std::bad_alloc();
    if (FAILED(hr)) return std::nullopt;
    return value;
}

ComPtr<IUnknown> EventArguments::Object(UINT position) const {
    const std::optional<VARTYPE> type = ValueType(position);
    if (type != VT_DISPATCH && type != VT_UNKNOWN) return nullptr;
    const std::optional<Variant> value = Take(position, *type);
    return value ? ComPtr<IUnknown>(value->ObjectOrNull()) : nullptr;
}

std::optional<Bstr> EventArguments::Text(UINT position) const {
    std::optional<Variant> value = Take(position, VT_BSTR);
    if (!value) return std::nullopt;
    return Bstr::Attach(std::exchange(V_BSTR(&value->Raw()), nullptr));
}

VARIANT_BOOL* EventArguments::BoolReference(UINT position) const noexcept {
    const VARIANT* argument = At(position);
    if (!argument) return nullptr;
    if (V_VT(argument) == (VT_BOOL | VT_BYREF)) return V_BOOLREF(argument);
    if (V_VT(argument) == (VT_VARIANT | VT_BYREF) && V_VARIANTREF(argument) &&
        V_VT(V_VARIANTREF(argument)) == VT_BOOL)
        return &V_BOOL(V_VARIANTREF(argument));
    return nullptr;
}

}  // namespace vx
