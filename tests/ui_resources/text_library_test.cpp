// The text library is loaded at most once per process, so its loading rules
// are walked through in one test, in the order the user meets them: nothing
// installed, broken installations, then a working one.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "common/executable_folder.h"
#include "common/test_registry.h"
#include "controller/text_resources.h"
#include "uitextres/uitextres_probe.h"

namespace vx {
namespace {

using test::RegistryScope;

const std::string kQuorvex = "SOFTWARE\\Korridan\\Quorvex\\38.0\\mm";

// A folder value that names folder through a detour ("\ppp\..") so that the
// library path built from it is exactly pathLength characters long.
std::string DetourTo(const std::string& folder, size_t pathLength) {
    const size_t fixed = folder.size() + std::string("\\\\..\\uitextres.dll").size();
    return folder + "\\" + std::string(pathLength - fixed, 'p') + "\\..";
}

TEST(TextLibraryPath, IsTheFolderWithOneBackslashAndTheFileName) {
    const std::string folder259 = "C:\\" + std::string(242, 'f');  // with "\uitextres.dll": 259 characters
    struct Case {
        std::string folder;
        std::string expected;
    } cases[] = {
        {"C:\\Quorvex", "C:\\Quorvex\\uitextres.dll"},
        {"C:\\Quorvex\\", "C:\\Quorvex\\uitextres.dll"},
        {"C:\\Quorvex\\\\", "C:\\Quorvex\\\\uitextres.dll"},  // only a missing backslash is added
        {"", ""},
        {folder259, folder259 + "\\uitextres.dll"},
        {folder259 + "\\", folder259 + "\\uitextres.dll"},
        {folder259 + "f", ""},  // 260 characters leave no room for the terminator
        {folder259 + "f\\", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(TextLibraryPath(c.folder), c.expected) << c.folder;
}

// Loading must fail quietly and leave nothing loaded; the next use retries.
void ExpectNotLoaded(const char* stage) {
    LoadTextResources();
    EXPECT_FALSE(IsTextLibraryLoaded()) << stage;
    EXPECT_EQ(ResourceText(text::DefineLabel), "") << stage;
}

TEST(TextLibrary, LoadsOnceTheSimulatorHasInstalledAWorkingLibrary) {
    RegistryScope registry({{HKEY_LOCAL_MACHINE, kQuorvex}});
    const std::string bin = kit::ExecutableFolderA();
    const std::string working = standin::TextLibraryFolder();
    auto setFolder = [&](const std::string& folder) {
        registry.SetString(HKEY_LOCAL_MACHINE, kQuorvex, "mmcommonxeq", folder);
    };

    ExpectNotLoaded("nothing installed");
    registry.CreateKey(HKEY_LOCAL_MACHINE, kQuorvex);
    ExpectNotLoaded("key without the value");
    setFolder("");
    ExpectNotLoaded("empty folder");
    setFolder(bin + "\\no_such_folder");
    ExpectNotLoaded("folder without a library");

    for (const char* broken : {"uitextres_noinstance", "uitextres_nostring"}) {
        setFolder(bin + "\\" + broken);
        ExpectNotLoaded(broken);
        const std::string file = bin + "\\" + broken + "\\uitextres.dll";
        EXPECT_EQ(GetModuleHandleA(file.c_str()), nullptr) << broken << " was not freed again";
    }

    ASSERT_EQ(DetourTo(working, MAX_PATH).size() + std::string("\\uitextres.dll").size(), MAX_PATH);
    setFolder(DetourTo(working, MAX_PATH));
    ExpectNotLoaded("path one byte too long");

    // The longest path that fits, and a folder without a trailing backslash.
    // The library needs uitextres_strings.dll from its own folder, which is
    // not the executable's: it loads only when that folder is searched.
    ASSERT_EQ(TextLibraryPath(DetourTo(working, MAX_PATH - 1)).size(), MAX_PATH - 1);
    setFolder(DetourTo(working, MAX_PATH - 1));
    LoadTextResources();
    ASSERT_TRUE(IsTextLibraryLoaded());
    EXPECT_NE(GetModuleHandleA((working + "\\uitextres_strings.dll").c_str()), nullptr);

    HMODULE library = GetModuleHandleA((working + "\\uitextres.dll").c_str());
    ASSERT_NE(library, nullptr);
    auto calls = reinterpret_cast<standin::SetInstanceCallsProc>(
        reinterpret_cast<void*>(GetProcAddress(library, standin::kSetInstanceCallsName)));
    auto instance = reinterpret_cast<standin::LastInstanceProc>(
        reinterpret_cast<void*>(GetProcAddress(library, standin::kLastInstanceName)));
    auto lookup = reinterpret_cast<GetSorResStringExProc>(
        reinterpret_cast<void*>(GetProcAddress(library, kGetSorResStringExName)));
    ASSERT_TRUE(calls && instance && lookup);
    EXPECT_EQ(calls(), 1);
    EXPECT_EQ(instance(), library);

    // Every number of the table has a text, copied from the library.
    const int numbers[] = {text::ComboTextRejected, 1282, 1283, 1284, 1285, 1286, 1287, 1288, 1289, 1290, 1291,
                           1292, 1293, 1294, 1295, 1296, 1297, 1298, 1299, text::HelpSuperTip};
    for (int number : numbers) {
        EXPECT_NE(ResourceText(number), "") << number;
        EXPECT_EQ(ResourceText(number), lookup(number)) << number;
    }
    for (int label = text::DefineLabel; label <= text::HelpLabel; label += 2) {
        EXPECT_NE(ResourceText(label), ResourceText(label + 1)) << "super tip " << label + 1;
    }
    for (int unknown : {0, -1, 343, 1281, 1302}) {
        EXPECT_STREQ(lookup(unknown), "") << unknown;
        EXPECT_EQ(ResourceText(unknown), "") << unknown;
    }

    // A result stays valid across one further lookup, so the warning can hold
    // its text and caption at once; the lookup after that overwrites it.
    const std::string warningText = ResourceText(text::ComboTextRejected);
    const std::string captionText = ResourceText(text::ComboTextRejectedCaption);
    const char* warning = lookup(text::ComboTextRejected);
    const char* caption = lookup(text::ComboTextRejectedCaption);
    EXPECT_EQ(warning, warningText);
    EXPECT_EQ(caption, captionText);
    lookup(text::DefineLabel);
    EXPECT_NE(warning, warningText) << "the second further lookup overwrites a result";
    EXPECT_EQ(caption, captionText);

    // The add-in copies every text at once, so a message made of several
    // texts keeps each of them.
    std::string parts;
    for (int part : {text::DeleteLengthRefusal1, text::DeleteLengthRefusal2, text::DeleteLengthRefusal3}) {
        parts += std::string(lookup(part));
    }
    EXPECT_EQ(ResourceText(text::DeleteLengthRefusal1) + ResourceText(text::DeleteLengthRefusal2) +
                  ResourceText(text::DeleteLengthRefusal3),
              parts);

    // Once loaded, the library stays: neither the registry nor SetInstance is
    // asked again.
    setFolder(bin + "\\uitextres_noinstance");
    LoadTextResources();
    registry.SetString(HKEY_LOCAL_MACHINE, kQuorvex, "mmcommonxeq", "", true);
    EXPECT_EQ(ResourceText(text::DefineLabel), lookup(text::DefineLabel));
    EXPECT_TRUE(IsTextLibraryLoaded());
    EXPECT_EQ(calls(), 1);
    EXPECT_EQ(GetModuleHandleA((bin + "\\uitextres_noinstance\\uitextres.dll").c_str()), nullptr);
}

}  // namespace
}  // namespace vx
