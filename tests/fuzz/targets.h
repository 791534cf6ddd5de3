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

// One call of the simulator's (CESetExcelBlockNodes, GetBlockMainNode,
// SetNewVarName, UpdateExcel, CEReleasePointers by vtable): the calls that
// arrive from the simulator's process while Excel waits in a message box,
// whose modal loop lets COM deliver them.
HRESULT CallAsTheSimulator(World& world, Rng& rng);

}  // namespace vx::fuzz
