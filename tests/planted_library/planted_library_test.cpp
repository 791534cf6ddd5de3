// No planted library is ever loaded. The text library's folder comes from a
// registry value, and Excel's current folder is the folder of the workbook the
// user opened, where anyone who sent the workbook may have put a
// uitextres.dll: a value that names its folder relative to the current one
// (or to the current drive) loads nothing, and neither does a library whose
// own dependency is found only in the current folder. The user then sees the
// add-in's own texts. System libraries come from the system folder only.
//
// The text library is loaded at most once per process, so the attempts run in
// one test, the working value last.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "common/test_registry.h"
#include "controller/text_resources.h"
#include "controller/ui_texts.h"
#include "help/install_paths.h"
#include "platform/identities.h"
#include "uitextres/uitextres_probe.h"

namespace vx {
namespace {

using test::RegistryScope;

const std::string kQuorvex = "SOFTWARE\\Korridan\\Quorvex\\38.0\\mm";

std::string TempFolder() {
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    std::string folder = temp;
    if (!folder.empty() && folder.back() == '\\') folder.pop_back();
    return folder;
}

// Copies of the working stand-in placed where a planting attempt puts them,
// removed again at the end. The current folder is the "workbook's folder"
// for the test, as it is for Excel once the user opened a workbook there.
class Plantation {
public:
    Plantation() : m_workbookFolder(TempFolder() + "\\VxPlantedWorkbook") {
        char current[MAX_PATH] = {};
        GetCurrentDirectoryA(MAX_PATH, current);
        m_savedCurrent = current;
        Folder(m_workbookFolder);
        EXPECT_TRUE(SetCurrentDirectoryA(m_workbookFolder.c_str()));
    }
    ~Plantation() {
        SetCurrentDirectoryA(m_savedCurrent.c_str());
        for (auto it = m_files.rbegin(); it != m_files.rend(); ++it) DeleteFileA(it->c_str());
        for (auto it = m_folders.rbegin(); it != m_folders.rend(); ++it) RemoveDirectoryA(it->c_str());
    }
    Plantation(const Plantation&) = delete;
    Plantation& operator=(const Plantation&) = delete;

    const std::string& WorkbookFolder() const { return m_workbookFolder; }

    void Folder(const std::string& folder) {
        if (CreateDirectoryA(folder.c_str(), nullptr)) m_folders.push_back(folder);
    }
    // A copy of one of the stand-in's two libraries in folder, under its own
    // name or another.
    void Plant(const std::string& folder, const char* file, const char* as = nullptr) {
        Folder(folder);
        const std::string target = folder + "\\" + (as ? as : file);
        ASSERT_TRUE(CopyFileA((standin::TextLibraryFolder() + "\\" + file).c_str(), target.c_str(), FALSE)) << target;
        m_files.push_back(target);
    }
    void PlantLibrary(const std::string& folder) {
        Plant(folder, "uitextres.dll");
        Plant(folder, "uitextres_strings.dll");
    }

private:
    std::string m_workbookFolder;
    std::string m_savedCurrent;
    std::vector<std::string> m_folders;
    std::vector<std::string> m_files;
};

// Whether any module of the process was loaded from folder.
bool LoadedFrom(const std::string& folder, const char* file) {
    return GetModuleHandleA((folder + "\\" + file).c_str()) != nullptr;
}

struct Attempt {
    const char* what;
    std::string value;
    DWORD type = REG_SZ;
};

TEST(PlantedLibrary, NoValueThatNamesItsFolderRelativelyLoadsTheLibrary) {
    RegistryScope registry({{HKEY_LOCAL_MACHINE, kQuorvex}});
    Plantation plants;
    const std::string cwd = plants.WorkbookFolder();
    const std::string drive = cwd.substr(0, 2);  // "C:"
    // Each bad value names a folder that holds a working library, as the
    // current folder (or drive) resolves it.
    plants.PlantLibrary(cwd + "\\plant");
    plants.PlantLibrary(drive + "\\VxPlant");
    plants.PlantLibrary(cwd + "\\%VX_NO_SUCH_FOLDER%");
    SetEnvironmentVariableA("VX_PLANT_FOLDER", "plant");
    SetEnvironmentVariableA("VX_NO_SUCH_FOLDER", nullptr);
    const Attempt attempts[] = {
        {"relative", "plant"},
        {"relative with a trailing backslash", "plant\\"},
        {"relative to the current folder", ".\\plant"},
        {"relative through the parent", "..\\VxPlantedWorkbook\\plant"},
        {"drive-relative", drive + "plant"},
        {"rootless", "\\VxPlant"},
        {"rootless with a slash", "/VxPlant"},
        {"device namespace", "\\\\.\\" + cwd + "\\plant"},
        {"\\\\?\\ naming a device", "\\\\?\\GLOBALROOT\\plant"},
        {"an expansion that is relative", "%VX_PLANT_FOLDER%", REG_EXPAND_SZ},
        {"a variable that is not set", "%VX_NO_SUCH_FOLDER%", REG_EXPAND_SZ},
        {"an unset variable left as it stands", "%VX_NO_SUCH_FOLDER%", REG_SZ},
    };
    for (const Attempt& attempt : attempts) {
        registry.SetString(HKEY_LOCAL_MACHINE, kQuorvex, "mmcommonxeq", attempt.value, true, attempt.type);
        LoadTextResources();
        EXPECT_FALSE(IsTextLibraryLoaded()) << attempt.what << ": " << attempt.value;
        EXPECT_FALSE(LoadedFrom(cwd + "\\plant", "uitextres.dll")) << attempt.what;
        EXPECT_FALSE(LoadedFrom(drive + "\\VxPlant", "uitextres.dll")) << attempt.what;
        EXPECT_FALSE(LoadedFrom(cwd + "\\%VX_NO_SUCH_FOLDER%", "uitextres.dll")) << attempt.what;
        // The user reads the add-in's own texts.
        EXPECT_EQ(UiText(text::DefineLabel), FallbackText(text::DefineLabel)) << attempt.what;
    }

    // A library in a folder named in full, whose texts library lies only in
    // the current folder: that copy is not taken, so the library does not load.
    const std::string lonely = TempFolder() + "\\VxLonelyTextLibrary";
    plants.Plant(lonely, "uitextres.dll");
    plants.Plant(cwd, "uitextres_strings.dll");
    registry.SetString(HKEY_LOCAL_MACHINE, kQuorvex, "mmcommonxeq", lonely);
    LoadTextResources();
    EXPECT_FALSE(IsTextLibraryLoaded());
    EXPECT_FALSE(LoadedFrom(cwd, "uitextres_strings.dll"));
    EXPECT_EQ(UiText(text::DefineLabel), FallbackText(text::DefineLabel));

    // The installer's own REG_EXPAND_SZ value, naming the working library in
    // full once expanded, loads it.
    SetEnvironmentVariableA("VX_TEXT_LIBRARY", standin::TextLibraryFolder().c_str());
    registry.SetString(HKEY_LOCAL_MACHINE, kQuorvex, "mmcommonxeq", "%VX_TEXT_LIBRARY%\\", true, REG_EXPAND_SZ);
    LoadTextResources();
    ASSERT_TRUE(IsTextLibraryLoaded());
    EXPECT_TRUE(LoadedFrom(standin::TextLibraryFolder(), "uitextres.dll"));
    EXPECT_TRUE(LoadedFrom(standin::TextLibraryFolder(), "uitextres_strings.dll"));
    EXPECT_FALSE(LoadedFrom(cwd, "uitextres_strings.dll"));
    EXPECT_EQ(UiText(text::DefineLabel), "Define");
}

// The shell's libraries come from the system folder: a library in the
// current folder is never found by the system-folder search, though the
// standard search by bare name finds it.
TEST(PlantedLibrary, SystemLibrariesComeFromTheSystemFolderOnly) {
    Plantation plants;
    plants.Plant(plants.WorkbookFolder(), "uitextres_strings.dll", "vxplanted.dll");
    EXPECT_EQ(LoadSystemLibrary("vxplanted.dll"), nullptr);
    EXPECT_FALSE(LoadedFrom(plants.WorkbookFolder(), "vxplanted.dll"));
    HMODULE byBareName = LoadLibraryA("vxplanted.dll");
    EXPECT_NE(byBareName, nullptr) << "the plant is not where the standard search looks";
    if (byBareName) FreeLibrary(byBareName);

    char system[MAX_PATH] = {};
    ASSERT_GT(GetSystemDirectoryA(system, MAX_PATH), 0u);
    for (const char* name : {"shell32.dll", "shlwapi.dll"}) {
        HMODULE module = LoadSystemLibrary(name);
        ASSERT_NE(module, nullptr) << name;
        char path[MAX_PATH] = {};
        GetModuleFileNameA(module, path, MAX_PATH);
        EXPECT_EQ(_strnicmp(path, system, strlen(system)), 0) << name << " from " << path;
    }
}

}  // namespace
}  // namespace vx
