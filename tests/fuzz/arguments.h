// The arguments of one fuzzed call: random VARIANTs of every kind automation
// knows (nulls, texts from empty to one megabyte and with embedded zeros,
// numbers at their edges, objects of the right and the wrong interface,
// released-looking objects, arrays, references), and the frame that owns them
// and whatever they point into until the call is over.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <deque>
#include <string>
#include <vector>

#include "rng.h"

namespace vx::fuzz {

// What arguments are made of: the world's objects and texts, borrowed for
// the call.
struct ArgumentPool {
    std::vector<IDispatch*> objects;  // every stand-in an argument can be
    std::vector<IUnknown*> bare;      // objects that answer IUnknown only
    std::vector<std::wstring> texts;  // names, keys, control ids, ...
};

// Owns the arguments of one Invoke call and every target of a by-reference
// argument; clears them all (whatever the callee left in them) when it goes.
class ArgumentFrame {
public:
    ArgumentFrame() = default;
    ~ArgumentFrame();
    ArgumentFrame(const ArgumentFrame&) = delete;
    ArgumentFrame& operator=(const ArgumentFrame&) = delete;

    // A new argument, empty, after the ones before it in declared order.
    VARIANT& Add();
    VARIANT& At(size_t i) { return m_args[i]; }
    void RemoveLast() {
        VariantClear(&m_args.back());
        m_args.pop_back();
    }
    // A VARIANT that outlives the call, for a by-reference argument to point
    // into.
    VARIANT& Target();
    // The arguments, laid out as Invoke receives them (the last declared
    // first); named adds names for the first count of them (DISPPARAMS
    // puts the named ones first).
    DISPPARAMS Params(const std::vector<DISPID>& named = {});
    size_t Count() const noexcept { return m_args.size(); }
    // The objects the arguments hold, one entry for each argument that holds
    // one: as VT_DISPATCH or VT_UNKNOWN, by reference, or inside a VARIANT by
    // reference (not the elements of an array).
    std::vector<IUnknown*> Objects() const;

private:
    std::deque<VARIANT> m_args;     // declared order
    std::deque<VARIANT> m_targets;  // stable addresses
    std::vector<VARIANT> m_reversed;
    std::vector<DISPID> m_named;
};

// Makes random values.
class ArgumentMaker {
public:
    ArgumentMaker(Rng& rng, const ArgumentPool& pool) noexcept : m_rng(rng), m_pool(pool) {}

    // Any VARIANT, into slot; storage it points into comes from frame.
    void Any(ArgumentFrame& frame, VARIANT& slot);
    // A value that is likely to mean something to the callee of that kind.
    void Object(VARIANT& slot);   // VT_DISPATCH of a pool object (or null)
    void Text(VARIANT& slot);     // VT_BSTR
    void Number(VARIANT& slot);   // VT_I4

    // A new BSTR the caller owns: null, empty, a pool text, one with zeros
    // inside, a random one, or one megabyte long.
    BSTR NewText();
    // A 32-bit number at an edge or small.
    LONG NewNumber();
    // A pool object, or null now and then.
    IDispatch* AnyObject();
    // A pool object or a bare one, or null.
    IUnknown* AnyUnknown();

private:
    void ByReference(ArgumentFrame& frame, VARIANT& slot);
    void Array(VARIANT& slot);

    Rng& m_rng;
    const ArgumentPool& m_pool;
};

}  // namespace vx::fuzz
