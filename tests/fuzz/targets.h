// The entry points that a campaign calls. Each Target makes one call with
// random arguments against the world and answers the call's HRESULT, or
// nothing when the entry point does not exist in the world's state (a sink
// before anyone created it).
//
// A new entry point is one more Target in MakeTargets(). An IDispatch event
// sink needs no class of its own: a DispatchSinkTarget with a function that
// finds the sink in the world and the DISPIDs it reacts to, as the
// application event sink and the wizard's event sink have it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "rng.h"
#include "world.h"

namespace vx::fuzz {

class Target {
public:
    Target(const char* name, unsigned weight) noexcept : m_name(name), m_weight(weight) {}
    virtual ~Target() = default;
    const char* Name() const noexcept { return m_name; }
    unsigned Weight() const noexcept { return m_weight; }
    // One call; names it with NoteCall before making it.
    virtual std::optional<HRESULT> Call(World& world, Rng& rng) = 0;

private:
    const char* m_name;
    unsigned m_weight;
};

// Any IDispatch sink: Invoke with its own DISPIDs (more often) and others,
// any flags, argument lists of any length and kind, null pointers where the
// interface allows them; and the rest of IDispatch and IUnknown.
class DispatchSinkTarget final : public Target {
public:
    using SinkOf = std::function<ComPtr<IDispatch>(World&)>;
    DispatchSinkTarget(const char* name, unsigned weight, SinkOf sink, std::vector<DISPID> dispids);
    std::optional<HRESULT> Call(World& world, Rng& rng) override;

private:
    SinkOf m_sink;
    std::vector<DISPID> m_dispids;
};

// The add-in object (IMMConnectExcel, _IDTExtensibility2 and
// IRibbonExtensibility by vtable, and through IDispatch), the application
// event sink (called directly and through Excel's connection point), the
// wizard's event sink (directly and through the wizard) and the class object.
std::vector<std::unique_ptr<Target>> MakeTargets();

// What ITypeInfo::Invoke keeps of the calls to the add-in's IDispatch that
// it refuses. Wine's does not free the copies it made of the arguments: an
// object argument that it had to copy (passed as VT_UNKNOWN where the method
// takes an IDispatch, as VT_DISPATCH where it takes an IUnknown, by
// reference, or inside a VARIANT by reference) keeps one reference for ever.
// A refused call never reaches the add-in's method, so what its object
// arguments gained is the dispatcher's: within the allowance (perArgument
// for each argument that holds the object) it is counted and given back,
// as the dispatcher should have given it; beyond it, and any reference lost,
// it is a violation. The campaign sets perArgument from the probe
// (ReferencesKeptByARefusedCall): 1 under Wine, 0 where the dispatcher frees
// its copies.
struct DispatcherKeeps {
    std::uint64_t refused = 0;     // calls refused before they reached the method
    std::uint64_t keeping = 0;     // those of them that kept references
    std::uint64_t references = 0;  // the references they kept, given back
};
void AllowKeptByTheDispatcher(long perArgument) noexcept;
DispatcherKeeps KeptByTheDispatcher() noexcept;

// One call of the simulator's (CESetExcelBlockNodes, GetBlockMainNode,
// SetNewVarName, UpdateExcel, CEReleasePointers by vtable): the calls that
// arrive from the simulator's process while Excel waits in a message box,
// whose modal loop lets COM deliver them.
HRESULT CallAsTheSimulator(World& world, Rng& rng);

}  // namespace vx::fuzz
