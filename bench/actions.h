// The user actions that the benchmark measures, in the order it runs them on
// one workbook: the block handed over, the combo box's items, Refresh, a name
// picked for an unbound cell, Define, Cancel, Delete (answered OK), Changed,
// the three kinds of update request, a full update request for a Name that
// is no variable, and the combo box's items once more.
#pragma once

#include <functional>
#include <vector>

#include "block_generator.h"
#include "world.h"

namespace vx::bench {

struct UserAction {
    const char* name;
    // Which target it is judged by: "ribbon" (calls per variable), "refresh"
    // (ratio and growth), "single" (at most the reference's calls), or
    // nothing.
    const char* target;
    std::function<void(World&)> prepare;  // unmeasured: what the user does first (selecting a cell)
    std::function<void(World&)> act;
    bool keepsTypeList = false;  // the action keeps the type list it builds (attachment)
};

std::vector<UserAction> UserActions(const GeneratedBlock& block);

}  // namespace vx::bench
