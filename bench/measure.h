// Node calls of one user action, as the node stand-in counts them: per
// operation, in all, and how many of them repeat a lookup made earlier in the
// same action (the same object, operation and argument).
#pragma once

#include <array>
#include <string_view>

#include "simnode/sim_node_standin.h"

namespace vx::bench {

// The operations of ISimNode and ISimNodeList, in the order the tables show them.
inline constexpr std::array<std::string_view, 12> kOperations = {
    "GetItem", "GetValue", "GetName", "GetLabel", "FindLabel", "GetCount",
    "GetChildren", "FindChild", "GetAttribute", "PutValue", "SetWriteFlag", "DeleteRow",
};

struct Calls {
    std::array<long, kOperations.size()> byOperation{};
    long total = 0;
    long repeats = 0;  // reads only: the writes are never counted as repeats
    long invokes = 0;  // IDispatch::Invoke calls on nodes and lists (the dispatch road)
};

// Runs action and counts its node calls.
template <class Action>
Calls Measure(Action&& action);

Calls CountCalls(const std::vector<simnode::CallRecord>& log);

template <class Action>
Calls Measure(Action&& action) {
    std::vector<simnode::CallRecord> log;
    simnode::ResetTally();
    simnode::SetCallLog(&log);
    action();
    simnode::SetCallLog(nullptr);
    return CountCalls(log);
}

}  // namespace vx::bench
