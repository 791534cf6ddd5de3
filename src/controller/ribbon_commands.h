// The ribbon's controls as the controller tells them apart: each control id
// of the ribbon document maps to a command number.
#pragma once

#include <optional>
#include <string>

namespace vx {

enum RibbonCommand : int {
    CMD_COMBO = 0,
    CMD_DEFINE = 1,
    CMD_CANCEL = 2,
    CMD_DELETE = 3,
    CMD_REFRESH = 4,
    CMD_CHANGED = 5,
    CMD_HELP = 6,
};

// The command of a control id, compared ignoring letter case; none for an id
// that is not one of the ribbon's.
std::optional<RibbonCommand> CommandFromControlId(const std::string& controlId);

// The text numbers of a command's label (also its screen tip) and super tip;
// the combo box has no label.
std::optional<int> LabelTextOf(RibbonCommand command);
int SuperTipTextOf(RibbonCommand command);
// The icon resource of a command's button; 0 for the combo box.
int IconOf(RibbonCommand command);

}  // namespace vx
