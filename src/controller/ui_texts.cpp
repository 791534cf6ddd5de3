#include "controller/ui_texts.h"

#include "controller/text_resources.h"
#include "platform/com_error.h"
#include "platform/diagnostics.h"
#include "platform/identities.h"

namespace vx {
namespace {

struct OwnText {
    int id;
    const char* text;
};

// Short and neutral, in the words the library uses for the same places.
constexpr OwnText kOwnTexts[] = {
    {text::ComboTextRejected, "The text cannot be used as a variable name for this cell."},
    {text::ComboTextRejectedCaption, "Velmora Excel Calculator"},
    {text::DeleteLengthRefusal1, "The cell "},
    {text::DeleteLengthRefusal2, " holds the length of the vector variable "},
    {text::DeleteLengthRefusal3, ". It is deleted together with "},
    {text::DeleteLengthRefusalCaption, "Velmora Excel Calculator"},
    {text::DeleteQuestion, "Delete variable "},
    {text::ComboSuperTip, "Pick or type the name of a variable of the block to bind it to the active cell."},
    {text::DefineLabel, "Define"},
    {text::DefineSuperTip, "Binds the name in the box to the active cell and opens the Variable Definition Wizard."},
    {text::CancelLabel, "Cancel"},
    {text::CancelSuperTip, "Removes the variable binding and the marks of the active cell."},
    {text::DeleteLabel, "Delete"},
    {text::DeleteSuperTip, "Removes the variable of the active cell from the block and from the workbook."},
    {text::RefreshLabel, "Refresh"},
    {text::RefreshSuperTip, "Marks every bound cell of the first worksheet again."},
    {text::ChangedLabel, "Changed"},
    {text::ChangedSuperTip, "Tells the simulator that the block's inputs have changed."},
    {text::HelpLabel, "Help"},
    {text::HelpSuperTip, "Opens the help of the Excel Calculator."},
};

}  // namespace

std::string FallbackText(int id) {
    for (const OwnText& own : kOwnTexts)
        if (own.id == id) return own.text;
    return {};
}

std::string UiText(int id) {
    std::string text = ResourceText(id);
    return text.empty() ? FallbackText(id) : text;
}

void WarnComboTextRejected(const xl::Application& application) {
    if (!IsTextLibraryLoaded()) LoadTextResources();
    std::int32_t window = 0;
    if (!SwallowComError([&] { window = application.Hwnd(); })) return;
    // Excel's window handle is a 32-bit value, widened with its sign.
    const HWND owner = reinterpret_cast<HWND>(static_cast<LONG_PTR>(window));
    ShowMessageBox(owner, UiText(text::ComboTextRejected), UiText(text::ComboTextRejectedCaption),
                   MB_ICONWARNING | MB_OK);
}

void ShowLengthDeleteRefusal(const std::string& lengthName) {
    const std::string vector = lengthName.substr(1);
    ShowMessageBox(nullptr,
                   UiText(text::DeleteLengthRefusal1) + lengthName + UiText(text::DeleteLengthRefusal2) + vector +
                       UiText(text::DeleteLengthRefusal3) + vector + ".",
                   UiText(text::DeleteLengthRefusalCaption), MB_OK);
}

bool ConfirmDeleteVariable(const std::string& name) {
    const std::string question = UiText(text::DeleteQuestion);
    return ShowMessageBox(nullptr, question + name + " ? ", question, MB_ICONQUESTION | MB_OKCANCEL) == IDOK;
}

}  // namespace vx
