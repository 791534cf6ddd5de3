// Whether a call through a type-library-served IDispatch fits the method it
// names; see CheckArgumentsFit in typelib_dispatch.h. Kept apart from the
// loading of the type information, so that a test can supply its own.
#include "addin/typelib_dispatch.h"

#include <optional>

#include "platform/com_types.h"

namespace vx {
namespace {

// One method's description, given back to its type information at the end.
class FunctionDesc {
public:
    FunctionDesc(ITypeInfo* info, FUNCDESC* desc) noexcept : m_info(info), m_desc(desc) {}
    ~FunctionDesc() { m_info->ReleaseFuncDesc(m_desc); }
    FunctionDesc(const FunctionDesc&) = delete;
    FunctionDesc& operator=(const FunctionDesc&) = delete;
    const FUNCDESC& Get() const noexcept { return *m_desc; }

private:
    ITypeInfo* m_info;
    FUNCDESC* m_desc;
};

// The methods as the dispatcher calls them. For a dual interface that is the
// interface itself, reached from its dispinterface: the dispinterface's
// descriptions turn each [retval] parameter into the method's result, which
// the dispatcher does not when it lays out the arguments.
ComPtr<ITypeInfo> CallableTypeInfo(ITypeInfo* info) {
    TYPEATTR* attributes = nullptr;
    if (FAILED(info->GetTypeAttr(&attributes))) return ComPtr<ITypeInfo>(info);
    const bool dual = attributes->typekind == TKIND_DISPATCH && (attributes->wTypeFlags & TYPEFLAG_FDUAL);
    info->ReleaseTypeAttr(attributes);
    HREFTYPE reference = 0;
    ComPtr<ITypeInfo> vtable;
    if (dual && SUCCEEDED(info->GetRefTypeOfImplType(-1, &reference)) &&
        SUCCEEDED(info->GetRefTypeInfo(reference, vtable.Put())))
        return vtable;
    return ComPtr<ITypeInfo>(info);
}

// The method Invoke calls for member and flags, as it looks for it: the first
// of that DISPID whose kind the flags allow.
std::optional<FunctionDesc> FindFunction(ITypeInfo* info, DISPID member, WORD flags) {
    TYPEATTR* attributes = nullptr;
    if (FAILED(info->GetTypeAttr(&attributes))) return std::nullopt;
    const WORD functions = attributes->cFuncs;
    info->ReleaseTypeAttr(attributes);
    for (UINT i = 0; i < functions; ++i) {
        FUNCDESC* desc = nullptr;
        if (FAILED(info->GetFuncDesc(i, &desc))) continue;
        if (desc->memid == member && (flags & desc->invkind)) return std::optional<FunctionDesc>(std::in_place, info, desc);
        info->ReleaseFuncDesc(desc);
    }
    return std::nullopt;
}

// What a type named by a TYPEDESC of the user-defined kind is.
struct UserDefined {
    TYPEKIND kind;
    WORD flags;
    GUID guid;
};

std::optional<UserDefined> ResolveUserDefined(ITypeInfo* info, HREFTYPE reference) {
    ComPtr<ITypeInfo> referenced;
    if (FAILED(info->GetRefTypeInfo(reference, referenced.Put()))) return std::nullopt;
    TYPEATTR* attributes = nullptr;
    if (FAILED(referenced->GetTypeAttr(&attributes))) return std::nullopt;
    std::optional<UserDefined> result = UserDefined{attributes->typekind, attributes->wTypeFlags, attributes->guid};
    if (attributes->typekind == TKIND_ALIAS) {
        const TYPEDESC alias = attributes->tdescAlias;
        result = alias.vt == VT_USERDEFINED ? ResolveUserDefined(referenced.Get(), alias.hreftype) : std::nullopt;
    }
    referenced->ReleaseTypeAttr(attributes);
    return result;
}

// The VARIANT type in which the dispatcher hands a parameter to the method,
// and the interface an object parameter must answer.
struct ParamType {
    VARTYPE vt;
    std::optional<GUID> iface;
};

std::optional<ParamType> ParamTypeOf(ITypeInfo* info, const TYPEDESC& desc) {
    const bool pointer = desc.vt == VT_PTR;
    const TYPEDESC& target = pointer ? *desc.lptdesc : desc;
    // A pointer to an interface travels as the object itself; a pointer to
    // such a pointer by reference.
    const bool doubled = pointer && target.vt == VT_PTR && target.lptdesc->vt == VT_USERDEFINED;
    if (target.vt == VT_USERDEFINED || doubled) {
        std::optional<UserDefined> type = ResolveUserDefined(info, doubled ? target.lptdesc->hreftype : target.hreftype);
        if (!type) return std::nullopt;
        const VARTYPE byref = doubled ? VT_BYREF : 0;
        switch (type->kind) {
        case TKIND_ENUM: return ParamType{static_cast<VARTYPE>(VT_I4 | (pointer ? VT_BYREF : 0)), std::nullopt};
        case TKIND_INTERFACE:
            if (!pointer) return std::nullopt;
            return ParamType{static_cast<VARTYPE>(((type->flags & TYPEFLAG_FDISPATCHABLE) ? VT_DISPATCH : VT_UNKNOWN) | byref),
                             type->guid};
        case TKIND_DISPATCH:
        case TKIND_COCLASS:
            if (!pointer) return std::nullopt;
            return ParamType{static_cast<VARTYPE>(VT_DISPATCH | byref), type->guid};
        default: return std::nullopt;
        }
    }
    VARTYPE vt = target.vt;
    switch (target.vt) {
    case VT_PTR:
    case VT_VOID:
    case VT_CARRAY:
    case VT_LPSTR:
    case VT_LPWSTR: return std::nullopt;
    case VT_SAFEARRAY:
        if (target.lptdesc->vt == VT_USERDEFINED || target.lptdesc->vt == VT_PTR) return std::nullopt;
        vt = VT_ARRAY | target.lptdesc->vt;
        break;
    case VT_INT: vt = VT_I4; break;
    case VT_UINT: vt = VT_UI4; break;
    case VT_HRESULT: vt = VT_ERROR; break;
    default: break;
    }
    return ParamType{static_cast<VARTYPE>(vt | (pointer ? VT_BYREF : 0)), std::nullopt};
}

// Converts one argument as the dispatcher does, into a scratch copy that goes
// again at once; answers the conversion's result.
HRESULT TryConversion(const VARIANT& argument, const ParamType& type, bool in) {
    VARIANT& source = const_cast<VARIANT&>(argument);
    Variant scratch;
    HRESULT hr = S_OK;
    const VARTYPE given = V_VT(&argument);
    if (given != type.vt) {
        if (type.vt == VT_VARIANT || type.vt == (VT_VARIANT | VT_BYREF)) {
            if (in) hr = VariantCopy(scratch.Put(), &source);
        } else if ((type.vt & VT_BYREF) && !(given & VT_BYREF)) {
            if (in) hr = VariantChangeType(scratch.Put(), &source, 0, type.vt & ~VT_BYREF);
        } else {
            hr = VariantChangeType(scratch.Put(), &source, 0, type.vt);
        }
        if (FAILED(hr)) return hr;
    }
    if (!type.iface) return S_OK;
    const VARIANT& value = given == type.vt ? argument : scratch.Raw();
    if (V_VT(&value) != VT_DISPATCH && V_VT(&value) != VT_UNKNOWN) return S_OK;
    if (!V_UNKNOWN(&value)) return S_OK;
    ComPtr<IUnknown> asked;
    return V_UNKNOWN(&value)->QueryInterface(*type.iface, asked.PutVoid());
}

bool IsMissing(const VARIANT& argument) noexcept {
    return V_VT(&argument) == VT_ERROR && V_ERROR(&argument) == DISP_E_PARAMNOTFOUND;
}

}  // namespace

HRESULT CheckArgumentsFit(ITypeInfo* info, DISPID member, WORD flags, const DISPPARAMS& params, bool wantsResult,
                          UINT* argError) {
    if ((params.cArgs && !params.rgvarg) || (params.cNamedArgs && !params.rgdispidNamedArgs) ||
        params.cNamedArgs > params.cArgs)
        return E_INVALIDARG;
    const ComPtr<ITypeInfo> callable = CallableTypeInfo(info);
    info = callable.Get();
    std::optional<FunctionDesc> function = FindFunction(info, member, flags);
    if (!function) return S_OK;
    const FUNCDESC& desc = function->Get();
    const UINT positional = params.cArgs - params.cNamedArgs;
    UINT consumedPositional = 0, consumedNamed = 0;
    for (SHORT i = 0; i < desc.cParams; ++i) {
        const ELEMDESC& param = desc.lprgelemdescParam[i];
        const USHORT paramFlags = param.paramdesc.wParamFlags;
        if (paramFlags & PARAMFLAG_FLCID) continue;

        // The argument for the parameter: named, or the next positional one.
        std::optional<UINT> index;
        for (UINT j = 0; j < params.cNamedArgs; ++j) {
            const DISPID name = params.rgdispidNamedArgs[j];
            if (name == i || (i == desc.cParams - 1 && name == DISPID_PROPERTYPUT)) {
                index = j;
                ++consumedNamed;
                break;
            }
        }
        if (!index && consumedPositional < positional) index = params.cArgs - 1 - consumedPositional++;

        if (paramFlags & PARAMFLAG_FRETVAL) {
            const bool indexedGet = desc.cParams == 1 && wantsResult && (desc.invkind & INVOKE_PROPERTYGET);
            if ((index || static_cast<UINT>(i) < params.cArgs) && !indexedGet) return DISP_E_BADPARAMCOUNT;
            continue;
        }
        if (!index) {
            if (paramFlags & PARAMFLAG_FOPT) continue;
            return DISP_E_BADPARAMCOUNT;
        }
        const VARIANT& argument = params.rgvarg[*index];
        if ((paramFlags & PARAMFLAG_FOPT) && IsMissing(argument)) continue;
        std::optional<ParamType> type = ParamTypeOf(info, param.tdesc);
        // A parameter type that this check does not know is left to Invoke.
        if (!type) return S_OK;
        const HRESULT converted = TryConversion(argument, *type, (paramFlags & PARAMFLAG_FIN) != 0);
        if (FAILED(converted)) {
            if (argError) *argError = *index;
            return converted;
        }
    }
    if (consumedPositional < positional) return DISP_E_BADPARAMCOUNT;
    if (consumedNamed < params.cNamedArgs) return DISP_E_PARAMNOTFOUND;
    return S_OK;
}

}  // namespace vx
