#include "actions.h"

namespace vx::bench {

std::vector<UserAction> UserActions(const GeneratedBlock& block) {
    auto select = [](const std::string& cell) { return [cell](World& w) { w.Select(cell); }; };
    return {
        {"attach block", "", [](World& w) { w.Detach(); }, [](World& w) { w.Attach(); }, true},
        {"ribbon refresh", "ribbon", nullptr, [](World& w) { w.RibbonRefresh(); }},
        {"Refresh", "refresh", nullptr, [](World& w) { w.Refresh(); }},
        {"pick a name", "single", select(block.freeCell), [name = block.pickName](World& w) { w.Pick(name); }},
        {"Define", "single", select(block.defineBinding.cell), [](World& w) { w.Define(); }},
        {"Cancel", "single", select(block.cancelBinding.cell), [](World& w) { w.Cancel(); }},
        {"Delete", "single", select(block.deleteBinding.cell), [](World& w) { w.Delete(); }},
        {"Changed", "", nullptr, [](World& w) { w.Changed(); }},
        {"update, toolbar (-1)", "single", nullptr,
         [binding = block.updateBinding](World& w) { w.Update(VARIANT_TRUE, binding); }},
        {"update, ribbon (1)", "single", nullptr, [binding = block.updateBinding](World& w) { w.Update(1, binding); }},
        {"update, full (0)", "single", nullptr, [binding = block.updateBinding](World& w) { w.Update(0, binding); }},
        {"update, no variable (0)", "single", nullptr,
         [binding = block.undefinedBinding](World& w) { w.Update(0, binding); }},
        {"ribbon refresh again", "", nullptr, [](World& w) { w.RibbonRefresh(); }},
    };
}

}  // namespace vx::bench
