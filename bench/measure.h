// Round trips of one user action, as the node stand-in counts them: the node
// calls per operation, a proxy's queries for interfaces it was not handed
// and its last Release; in all; and how many of them repeat a lookup made
// earlier in the same action (the same object, operation and argument).
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "simnode/sim_node_standin.h"

namespace vx::bench {

// The operations of ISimNode and ISimNodeList and the two round trips of a
// proxy, in the order the tables show them.
inline constexpr std::array<std::string_view, 14> kOperations = {
    "GetItem",      "GetValue", "GetName",      "GetLabel",  "FindLabel",   "GetCount",    "GetChildren",
    "FindChild",    "GetAttribute", "PutValue", "SetWriteFlag", "DeleteRow", "RemoteQuery", "LastRelease",
};

// Whether an operation writes (never a repeat, never left out of a floor).
bool IsWrite(std::string_view operation);

struct Calls {
    std::array<long, kOperations.size()> byOperation{};
    long total = 0;
    long repeats = 0;  // reads only: the writes and a proxy's round trips are never counted as repeats
    long invokes = 0;  // IDispatch::Invoke calls on nodes and lists (the dispatch road)
    std::vector<simnode::CallRecord> log;  // every round trip, in call order
};

// Runs action and counts its node calls.
template <class Action>
Calls Measure(Action&& action);

Calls CountCalls(std::vector<simnode::CallRecord> log);

template <class Action>
Calls Measure(Action&& action) {
    std::vector<simnode::CallRecord> log;
    simnode::ResetTally();
    simnode::SetCallLog(&log);
    action();
    simnode::SetCallLog(nullptr);
    return CountCalls(std::move(log));
}

}  // namespace vx::bench
