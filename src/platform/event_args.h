// The arguments of an incoming event, as the add-in's event sinks read them.
//
// Events are called by position: the argument at declared position i is
// element cArgs - 1 - i of the argument array. Named-argument ids are not
// looked at (the sinks publish no parameter names), so every element counts
// by its place, on Wine as on Windows.
//
// One policy for every sink: an argument is taken only in the form that the
// reader asks for, by value or through one reference (its own type by
// reference, or a VARIANT by reference that holds it). DispGetParam then
// copies it out, with its own reference or string. Nothing is converted: a
// number is never read as text, and an object is never asked for its value.
// Anything else is absent: a position past the last argument, an argument
// array that is missing, another type, a null reference, or a reference to a
// reference. Only a copy that fails for lack of memory raises (std::bad_alloc).
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <optional>

#include "platform/com_ptr.h"
#include "platform/com_types.h"

namespace vx {

class EventArguments {
public:
    // The arguments stay the caller's; params must outlive this reader.
    explicit EventArguments(const DISPPARAMS& params) noexcept : m_params(params) {}

    UINT Count() const noexcept { return m_params.cArgs; }

    // The object at a declared position, as it was passed (VT_DISPATCH or
    // VT_UNKNOWN), with a reference of its own; none for a null object or
    // anything that is no object.
    ComPtr<IUnknown> Object(UINT position) const;
    // The text at a declared position when it is a BSTR (a null BSTR is empty
    // text); empty for anything else.
    std::optional<Bstr> Text(UINT position) const;
    // The boolean that the caller passed by reference, to be written through
    // (VT_BOOL by reference, or a VARIANT by reference that holds a VT_BOOL);
    // null for anything else, a boolean by value included.
    VARIANT_BOOL* BoolReference(UINT position) const noexcept;

private:
    // The argument at a declared position; null when there is none.
    const VARIANT* At(UINT position) const noexcept;
    // The type of the value at a declared position, read through one
    // reference; empty when there is no readable value.
    std::optional<VARTYPE> ValueType(UINT position) const noexcept;
    // The value at a declared position when its type is type; empty otherwise.
    std::optional<Variant> Take(UINT position, VARTYPE type) const;

    const DISPPARAMS& m_params;
};

}  // namespace vx
