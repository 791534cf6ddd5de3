#include "controller/button_pictures.h"

#include <olectl.h>

#include "controller/ribbon_commands.h"
#include "module/module.h"
#include "platform/com_error.h"
#include "platform/com_ptr.h"
#include "platform/diagnostics.h"

namespace vx {
namespace {

std::string SystemMessage(DWORD error) {
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
        0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length && text ? std::string(text, length) : std::string();
    if (text) LocalFree(text);
    return message;
}

HICON LoadSharedIcon(int iconId) {
    HANDLE icon = LoadImageW(Module().Instance(), MAKEINTRESOURCEW(iconId), IMAGE_ICON, 0, 0, LR_SHARED);
    if (!icon) {
        const DWORD error = GetLastError();
        DebugOutF("LoadImage() failed with error %d: %s", static_cast<int>(error), SystemMessage(error).c_str());
    }
    return static_cast<HICON>(icon);
}

}  // namespace

int ButtonIconId(const std::string& controlId) {
    std::optional<RibbonCommand> command = CommandFromControlId(controlId);
    return command ? IconOf(*command) : 0;
}

HRESULT LoadButtonPicture(const std::string& controlId, IPictureDisp** picture) {
    if (!picture) return E_POINTER;
    return ComBoundary([&]() -> HRESULT {
        const int iconId = ButtonIconId(controlId);
        if (!iconId) return E_FAIL;
        HICON icon = LoadSharedIcon(iconId);
        if (!icon) return E_FAIL;

        PICTDESC description = {};
        description.cbSizeofstruct = sizeof(description);
        description.picType = PICTYPE_ICON;
        description.icon.hicon = icon;
        ComPtr<IPictureDisp> created;
        const HRESULT hr = OleCreatePictureIndirect(&description, IID_IPictureDisp, TRUE, created.PutVoid());
        if (SUCCEEDED(hr)) *picture = created.Detach();
        return hr;
    });
}

}  // namespace vx
