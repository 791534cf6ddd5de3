#include "controller/text_resources.h"

#include "help/install_paths.h"
#include "platform/ansi_text.h"
#include "platform/identities.h"

namespace vx {
namespace {

// The loaded library, set once by LoadTextResources and never unloaded.
struct TextLibrary {
    HMODULE handle = nullptr;
    GetSorResStringExProc getString = nullptr;
    SetInstanceProc setInstance = nullptr;
};

TextLibrary& Library() noexcept {
    static TextLibrary library;
    return library;
}

template <class Proc>
Proc EntryPoint(HMODULE module, const char* name) noexcept {
    // Through void*: GetProcAddress's own type is a placeholder.
    return reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

std::string TextLibraryFolder() {
    std::string folder;
    ReadRegKeyFolderText(HKEY_LOCAL_MACHINE, kRegQuorvexKey + std::string(kRegVersion) + kRegMmKey, 0,
                         kRegValueCommonDir, kRegPathBufferSize, folder);
    return folder;
}

}  // namespace

std::string TextLibraryPath(const std::string& folder) {
    // A folder that is not named in full would be looked for from the
    // current folder, which is the folder of the workbook the user opened.
    if (folder.empty() || !IsFullyQualifiedPath(folder)) return {};
    std::string path = folder;
    if (!AnsiEndsWith(path, '\\')) path += '\\';
    path += kTextLibraryFileName;
    if (path.size() + 1 > MAX_PATH) return {};
    return path;
}

void LoadTextResources() {
    TextLibrary& library = Library();
    if (library.handle) return;
    const std::string path = TextLibraryPath(TextLibraryFolder());
    if (path.empty()) return;

    // The library loads the libraries it ships beside it: its own folder is
    // searched for them, then the application's and the system folder, never
    // the current folder or PATH.
    HMODULE module =
        LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (!module) return;
    const auto getString = EntryPoint<GetSorResStringExProc>(module, kGetSorResStringExName);
    const auto setInstance = EntryPoint<SetInstanceProc>(module, kSetInstanceName);
    if (!getString || !setInstance) {
        FreeLibrary(module);
        return;
    }
    library = {module, getString, setInstance};
    setInstance(module);
}

bool IsTextLibraryLoaded() { return Library().handle != nullptr; }

std::string ResourceText(int id) {
    if (!IsTextLibraryLoaded()) LoadTextResources();
    const TextLibrary& library = Library();
    if (!library.getString) return {};
    const char* text = library.getString(id);
    return text ? std::string(text) : std::string();
}

}  // namespace vx
