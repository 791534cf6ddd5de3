// The stand-in wizard's dialog: modeless, created on the calling thread, one
// at a time in the process. It holds no reference on its wizard; a wizard
// that goes closes its dialog.
#pragma once

#include <windows.h>

#include <string>

namespace vx::standin::wizard {

class VarDefWizard;

// Opens the dialog for wizard with name in its edit control, owned by owner
// (null: unowned). An open dialog of the same wizard and owner is reused and
// its text refreshed; any other open dialog is closed first.
HRESULT ShowDialog(VarDefWizard* wizard, HWND owner, const std::wstring& name) noexcept;
// Closes the dialog when it belongs to wizard; raises no event.
void CloseDialogOf(const VarDefWizard* wizard) noexcept;

HWND OpenDialog() noexcept;
std::wstring CurrentDialogText();
// Sets the edit text (when text is given) and clicks the button; false when
// no dialog is open.
bool PressButton(int button, const std::wstring* text);

}  // namespace vx::standin::wizard
