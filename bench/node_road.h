// The add-in's roads of fetching list elements (the vtable or IDispatch), as
// the benchmark names them: it runs the product on each road (a world is made
// for one road) to compare the two and to time each across the process
// boundary.
#pragma once

#include "platform/sim_node.h"

namespace vx::bench {

using NodeRoad = sim::NodeRoad;

// The road the add-in takes when nothing forces one.
inline constexpr NodeRoad DefaultNodeRoad() { return sim::kDefaultNodeRoad; }

inline NodeRoad OtherRoad(NodeRoad road) { return road == NodeRoad::Vtable ? NodeRoad::Dispatch : NodeRoad::Vtable; }

inline const char* RoadName(NodeRoad road) { return road == NodeRoad::Dispatch ? "dispatch" : "vtable"; }

}  // namespace vx::bench
