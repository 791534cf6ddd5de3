#include "controller/ribbon_commands.h"

#include "controller/text_resources.h"
#include "platform/ansi_text.h"

namespace vx {
namespace {

struct ControlCommand {
    const char* controlId;
    RibbonCommand command;
    int labelText;  // 0: none
    int superTipText;
};

constexpr ControlCommand kControls[] = {
    {"ComboDefVarClick", CMD_COMBO, 0, text::ComboSuperTip},
    {"ButtonDefVarClick", CMD_DEFINE, text::DefineLabel, text::DefineSuperTip},
    {"ButtonCancelClick", CMD_CANCEL, text::CancelLabel, text::CancelSuperTip},
    {"ButtonDeleteClick", CMD_DELETE, text::DeleteLabel, text::DeleteSuperTip},
    {"ButtonRefreshClick", CMD_REFRESH, text::RefreshLabel, text::RefreshSuperTip},
    {"ButtonChangedClick", CMD_CHANGED, text::ChangedLabel, text::ChangedSuperTip},
    {"ButtonHelpClick", CMD_HELP, text::HelpLabel, text::HelpSuperTip},
};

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

}  // namespace vx
