// The pictures of the six ribbon buttons: icon resources of the add-in's own
// module, handed to Office as OLE picture objects.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include <string>

namespace vx {

// The icon resource of a ribbon control, or 0 when it has none (the combo box
// and unknown ids). Control ids are matched ignoring letter case, as the
// controller matches them to commands.
int ButtonIconId(const std::string& controlId);

// Makes a new picture of the control's icon. The icon is loaded shared, so
// every picture of one button holds the same icon handle. Results: E_POINTER
// for a null picture; E_FAIL for a control without an icon or an icon that
// cannot be loaded; otherwise the result of creating the picture object. On
// failure *picture is left as it was.
HRESULT LoadButtonPicture(const std::string& controlId, IPictureDisp** picture);

}  // namespace vx
