// The texts that the user reads on the ribbon and in the add-in's message
// boxes. They come from the simulator's text library; where the library
// cannot be loaded, or has no text for a number, a plain English text of the
// add-in's own stands in, so that no button or box is ever left blank.
#pragma once

#include <string>

#include "platform/excel.h"

namespace vx {

// Text number id from the library, or the add-in's own text for it when the
// library answers an empty one. Numbers without a text of the add-in's own
// stay empty.
std::string UiText(int id);

// The add-in's own text for a number; empty when it has none.
std::string FallbackText(int id);

// ---- the message boxes --------------------------------------------------------

// The warning that the combo box's text could not be bound to the active
// cell, owned by Excel's main window; the text library is loaded first when
// it is not yet. An error that Excel reports while its window is read ends
// it without a box.
void WarnComboTextRejected(const xl::Application& application);

// The Delete command's boxes, without owner window; the caller has loaded the
// text library. A vector's length cell goes only together with its vector:
// the box that tells so for lengthName ("L" + the vector's name).
void ShowLengthDeleteRefusal(const std::string& lengthName);
// Whether the user answers OK to the question whether to delete the variable.
bool ConfirmDeleteVariable(const std::string& name);

}  // namespace vx
