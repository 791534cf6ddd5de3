#include "arguments.h"

#include <climits>

namespace vx::fuzz {
namespace {

// One megabyte of text, made once.
const std::wstring& Megabyte() {
    static const std::wstring text = [] {
        std::wstring made(512 * 1024, L'M');
        for (size_t i = 0; i < made.size(); i += 97) made[i] = static_cast<wchar_t>(L'A' + i % 26);
        return made;
    }();
    return text;
}

VARIANT Empty() noexcept {
    VARIANT v;
    VariantInit(&v);
    return v;
}

}  // namespace

// ---- ArgumentFrame ---------------------------------------------------------------

ArgumentFrame::~ArgumentFrame() {
    for (VARIANT& v : m_args) VariantClear(&v);
    for (VARIANT& v : m_targets) VariantClear(&v);
}

VARIANT& ArgumentFrame::Add() { return m_args.emplace_back(Empty()); }

VARIANT& ArgumentFrame::Target() { return m_targets.emplace_back(Empty()); }

DISPPARAMS ArgumentFrame::Params(const std::vector<DISPID>& named) {
    // The arguments by pointer, so that whatever the callee changes in place
    // is what the frame clears.
    m_reversed.assign(m_args.rbegin(), m_args.rend());
    m_named = named;
    if (m_named.size() > m_reversed.size()) m_named.resize(m_reversed.size());
    return DISPPARAMS{m_reversed.empty() ? nullptr : m_reversed.data(), m_named.empty() ? nullptr : m_named.data(),
                      static_cast<UINT>(m_reversed.size()), static_cast<UINT>(m_named.size())};
}

std::vector<IUnknown*> ArgumentFrame::Objects() const {
    std::vector<IUnknown*> objects;
    for (const VARIANT& arg : m_args) {
        const VARIANT* value = &arg;
        if (V_VT(value) == (VT_VARIANT | VT_BYREF)) value = V_VARIANTREF(value);
        IUnknown* object = nullptr;
        switch (V_VT(value)) {
        case VT_DISPATCH: object = V_DISPATCH(value); break;
        case VT_UNKNOWN: object = V_UNKNOWN(value); break;
        case VT_DISPATCH | VT_BYREF: object = *V_DISPATCHREF(value); break;
        case VT_UNKNOWN | VT_BYREF: object = *V_UNKNOWNREF(value); break;
        default: break;
        }
        if (object) objects.push_back(object);
    }
    return objects;
}

// ---- ArgumentMaker ---------------------------------------------------------------

BSTR ArgumentMaker::NewText() {
    switch (m_rng.Weighted({6, 6, 50, 8, 10, 3, 1})) {
    case 0: return nullptr;
    case 1: return SysAllocString(L"");
    case 2: {
        if (m_pool.texts.empty()) return SysAllocString(L"FLOW1");
        const std::wstring& text = m_rng.Pick(m_pool.texts);
        return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    }
    case 3: {
        // Zeros inside: what is before them reads like a name.
        static const wchar_t withZeros[] = L"FLOW1\0TEMPS\0";
        return SysAllocStringLen(withZeros, m_rng.Pick({6u, 11u, 12u}));
    }
    case 4: {
        std::wstring random(1 + m_rng.Below(40), L' ');
        for (wchar_t& c : random) {
            switch (m_rng.Below(5)) {
            case 0: c = static_cast<wchar_t>(0x20 + m_rng.Below(0x5F)); break;      // ASCII
            case 1: c = static_cast<wchar_t>(0xA0 + m_rng.Below(0x60)); break;      // Latin-1
            case 2: c = static_cast<wchar_t>(0x400 + m_rng.Below(0x100)); break;    // not in the code page
            case 3: c = static_cast<wchar_t>(0xD800 + m_rng.Below(0x800)); break;   // lone surrogates
            default: c = static_cast<wchar_t>(m_rng.Below(0x20)); break;            // control characters
            }
        }
        return SysAllocStringLen(random.data(), static_cast<UINT>(random.size()));
    }
    case 5: {
        const std::wstring& long255 = m_pool.texts.empty() ? Megabyte() : m_rng.Pick(m_pool.texts);
        std::wstring text = long255 + std::wstring(m_rng.Pick({255u, 256u, 2000u}), L'x');
        return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    }
    default: return SysAllocStringLen(Megabyte().data(), static_cast<UINT>(Megabyte().size()));
    }
}

LONG ArgumentMaker::NewNumber() {
    switch (m_rng.Below(6)) {
    case 0: return 0;
    case 1: return -1;
    case 2: return m_rng.Pick({INT_MIN, INT_MAX, INT_MIN + 1, 0x7FFF, -0x8000, 0x10000});
    case 3: return m_rng.Int32();
    default: return static_cast<LONG>(m_rng.Below(12));
    }
}

IDispatch* ArgumentMaker::AnyObject() {
    if (m_pool.objects.empty() || m_rng.Chance(8)) return nullptr;
    return m_rng.Pick(m_pool.objects);
}

IUnknown* ArgumentMaker::AnyUnknown() {
    if (!m_pool.bare.empty() && m_rng.Chance(15)) return m_rng.Pick(m_pool.bare);
    return AnyObject();
}

void ArgumentMaker::Object(VARIANT& slot) {
    VariantClear(&slot);
    V_VT(&slot) = VT_DISPATCH;
    V_DISPATCH(&slot) = AnyObject();
    if (V_DISPATCH(&slot)) V_DISPATCH(&slot)->AddRef();
}

void ArgumentMaker::Text(VARIANT& slot) {
    VariantClear(&slot);
    V_VT(&slot) = VT_BSTR;
    V_BSTR(&slot) = NewText();
}

void ArgumentMaker::Number(VARIANT& slot) {
    VariantClear(&slot);
    V_VT(&slot) = VT_I4;
    V_I4(&slot) = NewNumber();
}

void ArgumentMaker::Array(VARIANT& slot) {
    const VARTYPE element = m_rng.Pick<VARTYPE>({VT_VARIANT, VT_BSTR, VT_I4, VT_DISPATCH});
    SAFEARRAYBOUND bound{m_rng.Below(4), static_cast<LONG>(m_rng.Below(3))};
    SAFEARRAY* array = SafeArrayCreate(element, 1, &bound);
    if (!array) return;
    for (ULONG i = 0; i < bound.cElements; ++i) {
        LONG index = bound.lLbound + static_cast<LONG>(i);
        switch (element) {
        case VT_BSTR: {
            BSTR text = NewText();
            SafeArrayPutElement(array, &index, text);  // copies
            SysFreeString(text);
            break;
        }
        case VT_I4: {
            LONG number = NewNumber();
            SafeArrayPutElement(array, &index, &number);
            break;
        }
        case VT_DISPATCH: SafeArrayPutElement(array, &index, AnyObject()); break;  // adds a reference
        default: {
            VARIANT value = Empty();
            m_rng.Chance(50) ? Object(value) : Text(value);
            SafeArrayPutElement(array, &index, &value);  // copies
            VariantClear(&value);
            break;
        }
        }
    }
    V_VT(&slot) = VT_ARRAY | element;
    V_ARRAY(&slot) = array;
}

void ArgumentMaker::ByReference(ArgumentFrame& frame, VARIANT& slot) {
    VARIANT& target = frame.Target();
    switch (m_rng.Below(7)) {
    case 0:
        Object(target);
        V_VT(&slot) = VT_DISPATCH | VT_BYREF;
        V_DISPATCHREF(&slot) = &V_DISPATCH(&target);
        break;
    case 1:
        V_VT(&target) = VT_UNKNOWN;
        V_UNKNOWN(&target) = AnyUnknown();
        if (V_UNKNOWN(&target)) V_UNKNOWN(&target)->AddRef();
        V_VT(&slot) = VT_UNKNOWN | VT_BYREF;
        V_UNKNOWNREF(&slot) = &V_UNKNOWN(&target);
        break;
    case 2:
        Text(target);
        V_VT(&slot) = VT_BSTR | VT_BYREF;
        V_BSTRREF(&slot) = &V_BSTR(&target);
        break;
    case 3:
        Number(target);
        V_VT(&slot) = VT_I4 | VT_BYREF;
        V_I4REF(&slot) = &V_I4(&target);
        break;
    case 4:
        V_VT(&target) = VT_BOOL;
        V_BOOL(&target) = m_rng.Pick<VARIANT_BOOL>({VARIANT_TRUE, VARIANT_FALSE, 1});
        V_VT(&slot) = VT_BOOL | VT_BYREF;
        V_BOOLREF(&slot) = &V_BOOL(&target);
        break;
    default: {
        // A VARIANT by reference holds any value of its own (no reference
        // inside a reference: automation allows one level).
        switch (m_rng.Below(4)) {
        case 0: Object(target); break;
        case 1: Text(target); break;
        case 2: Number(target); break;
        default: break;
        }
        V_VT(&slot) = VT_VARIANT | VT_BYREF;
        V_VARIANTREF(&slot) = &target;
        break;
    }
    }
}

void ArgumentMaker::Any(ArgumentFrame& frame, VARIANT& slot) {
    VariantClear(&slot);
    switch (m_rng.Weighted({4, 3, 4, 14, 2, 4, 16, 16, 5, 2, 4, 10, 2, 2})) {
    case 0: break;  // VT_EMPTY
    case 1: V_VT(&slot) = VT_NULL; break;
    case 2:  // an optional argument left out
        V_VT(&slot) = VT_ERROR;
        V_ERROR(&slot) = DISP_E_PARAMNOTFOUND;
        break;
    case 3: Number(slot); break;
    case 4:
        V_VT(&slot) = VT_I2;
        V_I2(&slot) = static_cast<SHORT>(NewNumber());
        break;
    case 5:
        V_VT(&slot) = VT_BOOL;
        V_BOOL(&slot) = m_rng.Pick<VARIANT_BOOL>({VARIANT_TRUE, VARIANT_FALSE, 1, 0x1234});
        break;
    case 6: Text(slot); break;
    case 7: Object(slot); break;
    case 8:
        V_VT(&slot) = VT_UNKNOWN;
        V_UNKNOWN(&slot) = AnyUnknown();
        if (V_UNKNOWN(&slot)) V_UNKNOWN(&slot)->AddRef();
        break;
    case 9:
        V_VT(&slot) = VT_R8;
        V_R8(&slot) = m_rng.Pick({0.5, -1e300, 1e300, 3.0, -0.0});
        break;
    case 10: Array(slot); break;
    case 11: ByReference(frame, slot); break;
    case 12:
        V_VT(&slot) = VT_ERROR;
        V_ERROR(&slot) = m_rng.Pick<SCODE>({E_FAIL, RPC_E_DISCONNECTED, S_OK});
        break;
    default:
        V_VT(&slot) = m_rng.Pick<VARTYPE>({VT_DATE, VT_CY, VT_UI1, VT_I8, VT_UI4});
        V_I8(&slot) = m_rng.Int32();
        break;
    }
}

}  // namespace vx::fuzz
