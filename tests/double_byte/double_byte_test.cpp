// The add-in's narrow texts in a double-byte ANSI code page. The process runs
// with code page 932, where the second byte of a character may be a backslash
// or an ASCII letter: "\x95\x5C" is one character, as is "\x83\x41" (katakana
// A). Paths and names must be taken apart character by character.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "common/test_registry.h"
#include "controller/text_resources.h"
#include "help/install_paths.h"
#include "platform/ansi_text.h"
#include "uitextres/uitextres_probe.h"

namespace vx {
namespace {

using test::RegistryScope;

constexpr char kBackslashTrail[] = "\x95\x5C";  // one character whose second byte is '\'
constexpr char kLetterTrail[] = "\x83\x41";     // one character whose second byte is 'A'

class DoubleByte : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(GetACP(), 932u) << "the test runs with LC_CTYPE=ja_JP.UTF-8 and LOCPATH naming the build's locale";
    }
};

TEST_F(DoubleByte, CapitalisingChangesTheFirstCharacterNotItsFirstByte) {
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {std::string(kLetterTrail) + "BC", std::string(kLetterTrail) + "bc"},
        {"\x82\x81" "BC", "\x82\x60" "bc"},  // full-width a becomes full-width A
        {std::string(kBackslashTrail) + "X", std::string(kBackslashTrail) + "x"},
        {"mOLE", "Mole"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(AnsiCapitalised(c.text), c.expected) << c.text;
}

class DoubleBytePaths : public DoubleByte {
protected:
    const std::string kQuorvex = std::string(kRegQuorvexKey) + kRegVersion + kRegMmKey;
    const std::string kVelmora = std::string(kRegVelmoraKey) + kRegVersion + kRegMmKey;
    RegistryScope m_registry{{{HKEY_LOCAL_MACHINE, kQuorvex}, {HKEY_LOCAL_MACHINE, kVelmora}}};
};

TEST_F(DoubleBytePaths, TheInstallDirectoryEndsInOneSeparatorAfterItsLastCharacter) {
    const std::string folder = std::string("C:\\") + kBackslashTrail;
    const struct {
        std::string value;
        std::string expected;
    } cases[] = {
        {folder, folder + "\\"},
        {folder + "\\", folder + "\\"},
        {folder + "\\\\\\", folder + "\\"},
        {kBackslashTrail, std::string(kBackslashTrail) + "\\"},
        {"C:\\Quorvex\\\\", "C:\\Quorvex\\"},
    };
    for (const auto& c : cases) {
        m_registry.SetString(HKEY_LOCAL_MACHINE, kQuorvex, kRegValueCommonDir, c.value);
        EXPECT_EQ(GetInstallDir(kRegVersion), c.expected) << c.value;
    }
}

TEST_F(DoubleBytePaths, TheTextLibraryIsLookedForInsideTheFolder) {
    const std::string folder = std::string("C:\\Quorvex\\") + kBackslashTrail;
    EXPECT_EQ(TextLibraryPath(folder), folder + "\\uitextres.dll");
    EXPECT_EQ(TextLibraryPath(folder + "\\"), folder + "\\uitextres.dll");
}

// The simulator installed in a folder whose last character ends in 0x5C:
// a copy of the stand-in library and its strings library is loaded from it.
TEST_F(DoubleBytePaths, TheTextLibraryLoadsFromSuchAFolder) {
    const std::string source = standin::TextLibraryFolder();
    const std::string folder = source.substr(0, source.rfind('\\')) + "\\" + kBackslashTrail;
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    for (const char* file : {"\\uitextres.dll", "\\uitextres_strings.dll"}) {
        ASSERT_TRUE(CopyFileA((source + file).c_str(), (folder + file).c_str(), FALSE)) << file;
    }
    m_registry.SetString(HKEY_LOCAL_MACHINE, kQuorvex, kRegValueCommonDir, folder);

    LoadTextResources();

    ASSERT_TRUE(IsTextLibraryLoaded());
    EXPECT_NE(GetModuleHandleA((folder + "\\uitextres.dll").c_str()), nullptr);
    EXPECT_EQ(ResourceText(text::DefineLabel), "Define");
}

// A bare help name is found under the installation root (no copy under the
// common application data folder here); the root's separators become slashes.
TEST_F(DoubleBytePaths, TheHelpRootKeepsEveryCharacterWhole) {
    const struct {
        std::string helpRoot;
        std::string installRoot;
        std::string expected;
    } cases[] = {
        {kBackslashTrail, "C:\\Velmora", std::string("file:///C:/Velmora/HtmlHelp/") + kBackslashTrail},
        {"guide", std::string("C:\\") + kBackslashTrail + "\\Velmora",
         std::string("file:///C:/") + kBackslashTrail + "/Velmora/HtmlHelp/guide"},
        {"\x83" "http", "C:\\Velmora", "file:///C:/Velmora/HtmlHelp/\x83" "http"},  // "http" starts mid-character
        {std::string(kBackslashTrail) + "\\guide", "C:\\Velmora", std::string(kBackslashTrail) + "\\guide"},
    };
    for (const auto& c : cases) {
        m_registry.SetString(HKEY_LOCAL_MACHINE, kVelmora, kRegValueHelpRoot, c.helpRoot);
        m_registry.SetString(HKEY_LOCAL_MACHINE, kVelmora, kRegValueTop, c.installRoot);
        EXPECT_EQ(GetHelpRoot(), c.expected) << c.helpRoot << " under " << c.installRoot;
    }
}

}  // namespace
}  // namespace vx
