#include "wizard/wizard_dialog.h"

#include <new>
#include <vector>

#include "inproc/inproc_server.h"
#include "wizard/wizard_object.h"
#include "wizard/wizard_probe.h"
#include "wizard/wizard_resource.h"

namespace vx::standin::wizard {
namespace {

static_assert(IDC_VARIABLE_NAME == kNameEditId);

struct OpenDialogState {
    HWND window = nullptr;
    VarDefWizard* wizard = nullptr;  // not counted: the wizard closes its dialog when it goes
    HWND owner = nullptr;
};

OpenDialogState g_dialog;

std::wstring EditText(HWND dialog) {
    HWND edit = GetDlgItem(dialog, IDC_VARIABLE_NAME);
    const int length = GetWindowTextLengthW(edit);
    if (length <= 0) return {};
    std::vector<wchar_t> text(static_cast<size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(edit, text.data(), length + 1);
    return std::wstring(text.data(), static_cast<size_t>(copied > 0 ? copied : 0));
}

void Finish(HWND dialog, bool ok) {
    if (dialog != g_dialog.window || !g_dialog.wizard) return;
    const std::wstring text = ok ? EditText(dialog) : std::wstring();
    g_dialog.wizard->DialogFinished(ok, text);
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: return TRUE;
    case WM_COMMAND: {
        const WORD command = LOWORD(wParam);
        if (HIWORD(wParam) != BN_CLICKED || (command != IDOK && command != IDCANCEL)) return FALSE;
        try {
            Finish(dialog, command == IDOK);
        } catch (...) {
            // A window procedure is no place for an exception; the events of
            // this press are lost, which the test sees at its sink.
        }
        return TRUE;
    }
    case WM_NCDESTROY:
        // Also when the owner window goes and takes its owned dialog along.
        if (dialog == g_dialog.window) g_dialog = {};
        return FALSE;
    default: return FALSE;
    }
}

void DestroyOpenDialog() noexcept {
    HWND window = g_dialog.window;
    g_dialog = {};
    if (window) DestroyWindow(window);
}

}  // namespace

HRESULT ShowDialog(VarDefWizard* wizard, HWND owner, const std::wstring& name) noexcept {
    if (g_dialog.window && (g_dialog.wizard != wizard || g_dialog.owner != owner)) DestroyOpenDialog();
    if (!g_dialog.window) {
        HWND window = CreateDialogParamW(ThisModule(), MAKEINTRESOURCEW(IDD_DEFINE_VARIABLE), owner, DialogProc, 0);
        if (!window) {
            const DWORD error = GetLastError();
            return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
        }
        g_dialog = {window, wizard, owner};
    }
    SetDlgItemTextW(g_dialog.window, IDC_VARIABLE_NAME, name.c_str());
    ShowWindow(g_dialog.window, SW_SHOWNORMAL);
    return S_OK;
}

void CloseDialogOf(const VarDefWizard* wizard) noexcept {
    if (g_dialog.window && g_dialog.wizard == wizard) DestroyOpenDialog();
}

HWND OpenDialog() noexcept { return g_dialog.window; }

std::wstring CurrentDialogText() { return g_dialog.window ? EditText(g_dialog.window) : std::wstring(); }

bool PressButton(int button, const std::wstring* text) {
    HWND dialog = g_dialog.window;
    if (!dialog) return false;
    if (text) SetDlgItemTextW(dialog, IDC_VARIABLE_NAME, text->c_str());
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
    return true;
}

}  // namespace vx::standin::wizard
