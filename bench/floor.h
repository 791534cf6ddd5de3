// The floor of a user action: the fewest round trips that the algorithms of
// the action allow on the block at hand. It is derived from what the literal
// reference reads in that action (the algorithms step by step), not from the
// add-in's calls:
//
//   - every datum the algorithms read counts once: a read of the same object,
//     operation and argument again is free, a write always counts;
//   - a datum counts only when something depends on it: a list that nothing
//     is read from and the node that only leads to it, the mark (attribute 7)
//     of a value that is empty or always listed, a child count without a walk
//     of that list, and, in an update request, the offered types when no
//     description is written;
//   - the cheapest road to the same answer: "SCALE" searched name by name or
//     its labels read once (the count, every label, and a search for each
//     name that matches a label in letter case only), whichever is fewer
//     calls; the block entry that Delete removes found by one search and one
//     label read instead of comparing every label up to it; an element that
//     a walk of the same list has fetched already answers a lookup by its
//     name, unless an earlier element has the name in other letter case
//     (then the simulator's own comparison decides, so it is asked);
//   - every object handed over is released once (its proxy's last Release),
//     and each interface a proxy was not handed is asked for once.
#pragma once

#include <string>
#include <vector>

#include "simnode/block.h"
#include "simnode/sim_node_standin.h"

namespace vx::bench {

struct FloorInput {
    const std::vector<simnode::CallRecord>* log;  // the reference's round trips in the action
    const simnode::Block* block;                  // the reference's block, after the action
    std::vector<std::string> typeLabels;          // its "FVN_VARTYPE" labels before the action
    bool keepsTypeList;                           // the action keeps the type list it builds (attachment)
};

long FloorOf(const FloorInput& input);

}  // namespace vx::bench
