// The one place where the benchmark chooses the add-in's road of fetching
// list elements (the vtable or IDispatch), to compare the two roads and to
// time each across the process boundary.
#pragma once

#include "platform/sim_node.h"

namespace vx::bench {

using NodeRoad = sim::NodeRoad;

// The road the add-in takes when nothing forces one.
inline NodeRoad DefaultNodeRoad() { return sim::CurrentNodeRoad(); }

inline NodeRoad OtherRoad(NodeRoad road) { return road == NodeRoad::Vtable ? NodeRoad::Dispatch : NodeRoad::Vtable; }

inline const char* RoadName(NodeRoad road) { return road == NodeRoad::Dispatch ? "dispatch" : "vtable"; }

// Forces a road for its scope.
class ForcedNodeRoad {
public:
    explicit ForcedNodeRoad(NodeRoad road) : m_before(sim::SetNodeRoad(road)) {}
    ~ForcedNodeRoad() { sim::SetNodeRoad(m_before); }
    ForcedNodeRoad(const ForcedNodeRoad&) = delete;
    ForcedNodeRoad& operator=(const ForcedNodeRoad&) = delete;

private:
    NodeRoad m_before;
};

}  // namespace vx::bench
