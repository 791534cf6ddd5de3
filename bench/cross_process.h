// The user actions across the process boundary, as in real use: the block is
// served by the simulator program (simulator.exe beside the benchmark) from
// its own process and handed over to the add-in's published object; every
// node call is then a round trip into that process. Each action is timed.
#pragma once

#include <string>
#include <vector>

#include "block_generator.h"
#include "node_road.h"
#include "world.h"

namespace vx::bench {

struct TimedRun {
    std::vector<double> ms;  // per action, in the order of UserActions
    WorldState state;        // after the last action
    std::string error;       // empty when the run went through
};

// The type libraries that marshal the node interfaces and IMMConnectExcel,
// registered for the scope as the installers register them, unless they are
// registered already.
class MarshallingLibraries {
public:
    MarshallingLibraries();
    ~MarshallingLibraries();
    MarshallingLibraries(const MarshallingLibraries&) = delete;
    MarshallingLibraries& operator=(const MarshallingLibraries&) = delete;

    // Empty when both are registered; else what failed.
    const std::string& Error() const { return m_error; }

private:
    std::vector<ComPtr<ITypeLib>> m_registered;
    std::string m_error;
};

// folder: where the block and the simulator's script are written.
TimedRun RunAcrossProcesses(const GeneratedBlock& block, Side side, NodeRoad road, const std::string& folder);

}  // namespace vx::bench
