#include "controller/ribbon_commands.h"

#include "module/resource_ids.h"
#include "platform/ansi_text.h"
#include "platform/identities.h"

namespace vx {
namespace {

struct ControlCommand {
    const char* controlId;
    RibbonCommand command;
    int labelText;  // 0: none
    int superTipText;
    int icon;  // 0: none
};

// In command order: a command number is its row.
constexpr ControlCommand kControls[] = {
    {"ComboDefVarClick", CMD_COMBO, 0, text::ComboSuperTip, 0},
    {"ButtonDefVarClick", CMD_DEFINE, text::DefineLabel, text::DefineSuperTip, IDI_BUTTON_DEFINE},
    {"ButtonCancelClick", CMD_CANCEL, text::CancelLabel, text::CancelSuperTip, IDI_BUTTON_CANCEL},
    {"ButtonDeleteClick", CMD_DELETE, text::DeleteLabel, text::DeleteSuperTip, IDI_BUTTON_DELETE},
    {"ButtonRefreshClick", CMD_REFRESH, text::RefreshLabel, text::RefreshSuperTip, IDI_BUTTON_REFRESH},
    {"ButtonChangedClick", CMD_CHANGED, text::ChangedLabel, text::ChangedSuperTip, IDI_BUTTON_CHANGED},
    {"ButtonHelpClick", CMD_HELP, text::HelpLabel, text::HelpSuperTip, IDI_BUTTON_HELP},
};

constexpr bool InCommandOrder() {
    for (size_t i = 0; i < std::size(kControls); ++i)
        if (kControls[i].command != static_cast<int>(i)) return false;
    return true;
}
static_assert(InCommandOrder());

}  // namespace

std::optional<RibbonCommand> CommandFromControlId(const std::string& controlId) {
    for (const ControlCommand& control : kControls) {
        if (AnsiEqualIgnoringCase(controlId, control.controlId)) return control.command;
    }
    return std::nullopt;
}

std::optional<int> LabelTextOf(RibbonCommand command) {
    const int label = kControls[command].labelText;
    return label ? std::optional<int>(label) : std::nullopt;
}

int SuperTipTextOf(RibbonCommand command) { return kControls[command].superTipText; }

int IconOf(RibbonCommand command) { return kControls[command].icon; }

}  // namespace vx
