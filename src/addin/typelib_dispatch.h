// Serves the IDispatch part of a dual interface from its type library.
//
// An object with several dual interfaces derives from one TypeLibDispatch per
// interface; each keeps the IDispatch slots of its own interface, so every
// interface answers from its own type library. The most derived class
// implements IUnknown once for all of them.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <optional>
#include <string>

#include "platform/com_error.h"
#include "platform/com_ptr.h"

namespace vx {

// Where a dual interface's type information comes from.
struct TypeLibSource {
    const GUID& libid;
    WORD major;
    WORD minor;
    // The locale the library is registered under.
    LCID lcid;
    // When the library is not registered, load it from this module's own file
    // (its TYPELIB resource); used for the add-in's own library only.
    bool fallBackToModule;
};

// Loads the type information of one interface; raises ComError when neither
// the registered library nor the fallback has it.
ComPtr<ITypeInfo> LoadInterfaceTypeInfo(const TypeLibSource& source, const IID& iid);

// Whether an argument array holds together: a count with its array, names
// for the named arguments, no more names than arguments. Wine's dispatcher
// reads past such an array and crashes.
//
// Whether a call fits the method it names is the dispatcher's to judge, as
// it is for every other automation object. Wine's ITypeInfo::Invoke does not
// free the copies it made of the arguments when it then refuses a call: an
// object passed as VT_UNKNOWN, by reference or inside a VARIANT by reference
// keeps one reference of its copy for ever. That is Wine's fault, shown on an
// object of the fuzzer's own (tests/fuzz/invoke_probe_test.cpp), and the
// fuzzer's census accounts for it. Office never sends such calls.
inline bool ArgumentsHoldTogether(const DISPPARAMS& params) noexcept {
    return (!params.cArgs || params.rgvarg) && (!params.cNamedArgs || params.rgdispidNamedArgs) &&
           params.cNamedArgs <= params.cArgs;
}

// The call in hand, as IDispatch::Invoke received it.
struct DispatchCall {
    DISPID member;
    WORD flags;
    DISPPARAMS* params;
    VARIANT* result;
    EXCEPINFO* exception;
    UINT* argError;
};

template <class Interface>
class TypeLibDispatch;

// A name that the object resolves itself, without its type library, to the
// DISPID that the library gives it; empty (none, unless an interface's own
// declaration says otherwise) lets the library resolve it.
template <class Interface>
std::optional<DISPID> DispidDirectly(const wchar_t*) {
    return std::nullopt;
}

// A call that the object answers itself, without its type library, exactly
// as the library's dispatcher would answer it: for methods whose handling
// through the library costs more than the call. Empty (none, unless an
// interface's own declaration says otherwise) lets the library answer, which
// it does for every call that does not fit exactly. A method that answers
// other than S_OK has its answer turned into the dispatcher's by the library
// (InvokeThroughLibrary with an object that gives the same answer), so the
// call is never made twice.
template <class Interface>
std::optional<HRESULT> InvokeDirectly(TypeLibDispatch<Interface>&, const DispatchCall&) {
    return std::nullopt;
}

template <class Interface>
class TypeLibDispatch : public Interface {
public:
    explicit TypeLibDispatch(const TypeLibSource& source) noexcept : m_source(source) {}

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) noexcept override {
        if (!count) return E_POINTER;
        *count = 1;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** info) noexcept override {
        if (!info) return E_POINTER;
        *info = nullptr;
        if (index != 0) return DISP_E_BADINDEX;
        return ComBoundary([&] {
            TypeInfo().CopyTo(info);
            return S_OK;
        });
    }

    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID,
                                            DISPID* ids) noexcept override {
        if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
        if (!names || !ids) return E_POINTER;
        if (count == 1 && names[0]) {
            if (std::optional<DISPID> id = DispidDirectly<Interface>(names[0])) {
                ids[0] = *id;
                return S_OK;
            }
        }
        return ComBoundary([&] { return TypeInfo()->GetIDsOfNames(names, count, ids); });
    }

    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID iid, LCID, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception, UINT* argError) noexcept override {
        if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
        if (!params) return E_POINTER;
        if (!ArgumentsHoldTogether(*params)) return E_INVALIDARG;
        return ComBoundary([&] {
            const DispatchCall call{member, flags, params, result, exception, argError};
            if (std::optional<HRESULT> direct = InvokeDirectly<Interface>(*this, call)) return *direct;
            return InvokeThroughLibrary(*this, call);
        });
    }

    // The type library's dispatcher for the call, on target (this object, or
    // one that answers in its place).
    HRESULT InvokeThroughLibrary(Interface& target, const DispatchCall& call) {
        return TypeInfo()->Invoke(&target, call.member, call.flags, call.params, call.result, call.exception,
                                  call.argError);
    }

private:
    const ComPtr<ITypeInfo>& TypeInfo() {
        if (!m_typeInfo) m_typeInfo = LoadInterfaceTypeInfo(m_source, __uuidof(Interface));
        return m_typeInfo;
    }

    TypeLibSource m_source;
    ComPtr<ITypeInfo> m_typeInfo;
};

}  // namespace vx
