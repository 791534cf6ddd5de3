// RAII owners for BSTR and VARIANT, and the text conversions of the add-in.
//
// The add-in's own strings are narrow strings in the process's ANSI code page;
// every conversion to and from BSTR goes through the functions here. A null
// BSTR is empty text.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace vx {

std::string ToAnsi(std::wstring_view text);
std::string ToAnsi(BSTR text);  // a null BSTR is empty text
// A wide literal is no BSTR (it has no length prefix): say std::wstring_view.
std::string ToAnsi(const wchar_t* text) = delete;
std::wstring ToWide(std::string_view text);

// Owns one BSTR.
class Bstr {
public:
    Bstr() noexcept = default;
    // Allocates a copy; raises std::bad_alloc when the string cannot be had.
    explicit Bstr(std::wstring_view text);
    explicit Bstr(const wchar_t* text) : Bstr(std::wstring_view(text ? text : L"")) {}
    // Converts narrow ANSI text.
    static Bstr FromAnsi(std::string_view text);
    // Takes over a BSTR that the caller owns.
    static Bstr Attach(BSTR text) noexcept {
        Bstr result;
        result.m_str = text;
        return result;
    }

    Bstr(const Bstr& other);
    Bstr(Bstr&& other) noexcept : m_str(std::exchange(other.m_str, nullptr)) {}
    Bstr& operator=(Bstr other) noexcept {
        std::swap(m_str, other.m_str);
        return *this;
    }
    ~Bstr() { Reset(); }

    void Reset() noexcept {
        if (BSTR s = std::exchange(m_str, nullptr)) SysFreeString(s);
    }
    BSTR* Put() noexcept {
        Reset();
        return &m_str;
    }
    [[nodiscard]] BSTR Detach() noexcept { return std::exchange(m_str, nullptr); }

    BSTR Get() const noexcept { return m_str; }
    UINT Length() const noexcept { return SysStringLen(m_str); }
    bool Empty() const noexcept { return Length() == 0; }
    std::string Ansi() const { return ToAnsi(m_str); }

private:
    BSTR m_str = nullptr;
};

// Owns one VARIANT; cleared on destruction.
class Variant {
public:
    Variant() noexcept { VariantInit(&m_v); }
    Variant(const Variant& other);
    Variant(Variant&& other) noexcept;
    Variant& operator=(Variant other) noexcept {
        std::swap(m_v, other.m_v);
        return *this;
    }
    ~Variant() { VariantClear(&m_v); }

    static Variant I4(std::int32_t value) noexcept;
    static Variant UI4(std::uint32_t value) noexcept;
    static Variant Bool(bool value) noexcept;
    static Variant String(std::wstring_view text);
    static Variant AnsiString(std::string_view text);
    // Holds an added reference to the object; null gives VT_DISPATCH null.
    static Variant Dispatch(IDispatch* object) noexcept;
    // An optional argument left out, as automation spells it.
    static Variant Missing() noexcept;
    // Copies a VARIANT that someone else owns (reading through VT_BYREF).
    static Variant CopyOf(const VARIANT& source);
    // Takes over a VARIANT the caller owns; the source is left VT_EMPTY.
    static Variant Take(VARIANT& source) noexcept;

    VARIANT* Put() noexcept {
        VariantClear(&m_v);
        return &m_v;
    }
    VARIANT& Raw() noexcept { return m_v; }
    const VARIANT& Raw() const noexcept { return m_v; }
    VARTYPE Type() const noexcept { return V_VT(&m_v); }
    // Hands the value to the caller, leaving this one empty.
    void Detach(VARIANT* out) noexcept;

    // The value as text: a BSTR is converted, anything else is empty text.
    std::string TextOrEmpty() const;
    // The object held as VT_DISPATCH or VT_UNKNOWN, or null.
    IUnknown* ObjectOrNull() const noexcept;

private:
    VARIANT m_v;
};

}  // namespace vx
