#include "platform/com_types.h"

#include "platform/com_error.h"

#include <limits>
#include <new>

namespace vx {

std::string ToAnsi(std::wstring_view text) {
    if (text.empty()) return {};
    if (text.size() > static_cast<size_t>(std::numeric_limits<int>::max())) throw std::bad_alloc();
    const int wideLength = static_cast<int>(text.size());
    const int size = WideCharToMultiByte(CP_ACP, 0, text.data(), wideLength, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string result(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), wideLength, result.data(), size, nullptr, nullptr);
    return result;
}

std::string ToAnsi(BSTR text) {
    return text ? ToAnsi(std::wstring_view(text, SysStringLen(text))) : std::string();
}

std::wstring ToWide(std::string_view text) {
    if (text.empty()) return {};
    if (text.size() > static_cast<size_t>(std::numeric_limits<int>::max())) throw std::bad_alloc();
    const int narrowLength = static_cast<int>(text.size());
    const int size = MultiByteToWideChar(CP_ACP, 0, text.data(), narrowLength, nullptr, 0);
    if (size <= 0) return {};
    std::wstring result(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), narrowLength, result.data(), size);
    return result;
}

Bstr::Bstr(std::wstring_view text) {
    if (text.size() > std::numeric_limits<UINT>::max() / 4) throw std::bad_alloc();
    m_str = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (!m_str) throw std::bad_alloc();
}

Bstr Bstr::FromAnsi(std::string_view text) { return Bstr(ToWide(text)); }

Bstr::Bstr(const Bstr& other) {
    if (other.m_str) {
        m_str = SysAllocStringLen(other.m_str, other.Length());
        if (!m_str) throw std::bad_alloc();
    }
}

Variant::Variant(const Variant& other) {
    VariantInit(&m_v);
    HRESULT hr = VariantCopy(&m_v, const_cast<VARIANT*>(&other.m_v));
    if (hr == E_OUTOFMEMORY) throw std::bad_alloc();
    ThrowIfFailed(hr);
}

Variant::Variant(Variant&& other) noexcept : m_v(other.m_v) { VariantInit(&other.m_v); }

Variant Variant::I4(std::int32_t value) noexcept {
    Variant v;
    V_VT(&v.m_v) = VT_I4;
    V_I4(&v.m_v) = value;
    return v;
}

Variant Variant::UI4(std::uint32_t value) noexcept {
    Variant v;
    V_VT(&v.m_v) = VT_UI4;
    V_UI4(&v.m_v) = value;
    return v;
}

Variant Variant::Bool(bool value) noexcept {
    Variant v;
    V_VT(&v.m_v) = VT_BOOL;
    V_BOOL(&v.m_v) = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

Variant Variant::String(std::wstring_view text) {
    Variant v;
    Bstr owned(text);
    V_VT(&v.m_v) = VT_BSTR;
    V_BSTR(&v.m_v) = owned.Detach();
    return v;
}

Variant Variant::AnsiString(std::string_view text) { return String(ToWide(text)); }

Variant Variant::Dispatch(IDispatch* object) noexcept {
    Variant v;
    V_VT(&v.m_v) = VT_DISPATCH;
    V_DISPATCH(&v.m_v) = object;
    if (object) object->AddRef();
    return v;
}

Variant Variant::Missing() noexcept {
    Variant v;
    V_VT(&v.m_v) = VT_ERROR;
    V_ERROR(&v.m_v) = DISP_E_PARAMNOTFOUND;
    return v;
}

Variant Variant::CopyOf(const VARIANT& source) {
    Variant v;
    HRESULT hr = VariantCopyInd(&v.m_v, const_cast<VARIANT*>(&source));
    if (hr == E_OUTOFMEMORY) throw std::bad_alloc();
    ThrowIfFailed(hr);
    return v;
}

Variant Variant::Take(VARIANT& source) noexcept {
    Variant v;
    v.m_v = source;
    VariantInit(&source);
    return v;
}

void Variant::Detach(VARIANT* out) noexcept {
    *out = m_v;
    VariantInit(&m_v);
}

std::string Variant::TextOrEmpty() const {
    return V_VT(&m_v) == VT_BSTR ? ToAnsi(V_BSTR(&m_v)) : std::string();
}

IUnknown* Variant::ObjectOrNull() const noexcept {
    switch (V_VT(&m_v)) {
    case VT_DISPATCH: return V_DISPATCH(&m_v);
    case VT_UNKNOWN: return V_UNKNOWN(&m_v);
    default: return nullptr;
    }
}

}  // namespace vx
