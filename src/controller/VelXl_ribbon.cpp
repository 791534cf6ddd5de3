// The controller's answers to the ribbon callbacks.
#include "controller/VelXl.h"

#include "controller/button_pictures.h"
#include "controller/ribbon_commands.h"
#include "controller/ui_texts.h"
#include "platform/diagnostics.h"

namespace vx {
namespace {

// The id of the control that Office passes; false for an object that is not
// a ribbon control.
bool ControlId(IDispatch* control, std::string& id) {
    ComPtr<IRibbonControl> ribbonControl = QueryAs<IRibbonControl>(control);
    if (!ribbonControl) return false;
    Bstr value;
    if (FAILED(ribbonControl->get_Id(value.Put()))) return false;
    id = value.Ansi();
    return true;
}

std::optional<RibbonCommand> CommandOf(IDispatch* control) {
    std::string id;
    return ControlId(control, id) ? CommandFromControlId(id) : std::nullopt;
}

// The label text of the control's command; the combo box has none.
bool LabelOf(IDispatch* control, std::string& label) {
    std::optional<RibbonCommand> command = CommandOf(control);
    std::optional<int> text = command ? LabelTextOf(*command) : std::nullopt;
    if (!text) return false;
    label = UiText(*text);
    return true;
}

}  // namespace

void CVelXl::OnLoad(IDispatch* ribbonUI) { m_pRibbonUI = QueryAs<IRibbonUI>(ribbonUI); }

long CVelXl::GetItemCount() {
    BuildVarNameList();
    const long count = static_cast<long>(m_arrVarNames.size());
    DebugOutF("GetItemCount %d \n", static_cast<int>(count));
    return count;
}

bool CVelXl::GetItemLabel(long index, std::string& label) {
    DebugOutF("GetItemLabel %d \n", static_cast<int>(index));
    if (index < 0 || static_cast<size_t>(index) >= m_arrVarNames.size()) return false;
    const std::string& item = m_arrVarNames[static_cast<size_t>(index)];
    if (item.empty()) return false;
    label = item;
    return true;
}

void CVelXl::OnChange(const std::string& text) {
    m_strComboText = text;
    ApplyComboText();
}

void CVelXl::ApplyComboText() {
    // The binding works with its own copy: a call that comes in while it
    // waits for the simulator may set another combo text.
    const std::string text = m_strComboText;
    if (text.empty()) return;
    // A bound name has been selected already.
    if (DefineVarAtActiveCell(text)) return;
    WarnComboTextRejected(m_pApplication);
}

}  // namespace vx

namespace vx {

// A button's screen tip is its label's text.
bool CVelXl::GetButtonLabel(IDispatch* control, std::string& label) { return LabelOf(control, label); }

bool CVelXl::GetScreenTip(IDispatch* control, std::string& tip) { return LabelOf(control, tip); }

bool CVelXl::GetSuperTip(IDispatch* control, std::string& tip) {
    std::optional<RibbonCommand> command = CommandOf(control);
    if (!command) return false;
    tip = UiText(SuperTipTextOf(*command));
    return true;
}

HRESULT CVelXl::GetImage(IDispatch* control, IPictureDisp** picture) {
    std::string id;
    if (!ControlId(control, id)) return E_NOINTERFACE;
    return LoadButtonPicture(id, picture);
}

}  // namespace vx
