#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/test_registry.h"
#include "help/install_paths.h"

namespace vx {
namespace {

namespace fs = std::filesystem;
using test::RegistryScope;

const std::string kQuorvex = "SOFTWARE\\Korridan\\Quorvex\\38.0\\mm";
const std::string kQuorvexWow = "SOFTWARE\\Wow6432Node\\Korridan\\Quorvex\\38.0\\mm";
const std::string kVelmora = "SOFTWARE\\Korridan\\Velmora\\38.0\\mm";
const std::string kVelmoraWow = "SOFTWARE\\Wow6432Node\\Korridan\\Velmora\\38.0\\mm";
const std::string kVelmoraUser = "Software\\Korridan\\Velmora\\38.0\\mmgini";
const std::string kScratch = "Software\\Korridan\\VxInstallPathsTest";

// Where a test value goes.
enum class Where { Quorvex, QuorvexWow, Velmora, VelmoraWow, VelmoraUser };

struct Value {
    Where where;
    const char* name;
    std::string data;
    bool terminated = true;
};

HKEY HiveOf(Where where) { return where == Where::VelmoraUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE; }

const std::string& KeyOf(Where where) {
    switch (where) {
    case Where::Quorvex: return kQuorvex;
    case Where::QuorvexWow: return kQuorvexWow;
    case Where::Velmora: return kVelmora;
    case Where::VelmoraWow: return kVelmoraWow;
    case Where::VelmoraUser: break;
    }
    return kVelmoraUser;
}

// Every key that these tests write, cleaned before and after each test.
class InstallPaths : public testing::Test {
protected:
    RegistryScope m_registry{{{HKEY_LOCAL_MACHINE, kQuorvex},
                              {HKEY_LOCAL_MACHINE, kQuorvexWow},
                              {HKEY_LOCAL_MACHINE, kVelmora},
                              {HKEY_LOCAL_MACHINE, kVelmoraWow},
                              {HKEY_CURRENT_USER, kVelmoraUser},
                              {HKEY_CURRENT_USER, kScratch}}};

    void Write(const std::vector<Value>& values) {
        for (const Value& value : values) {
            m_registry.SetString(HiveOf(value.where), KeyOf(value.where), value.name, value.data, value.terminated);
        }
    }
};

std::string Repeat(char c, size_t count) { return std::string(count, c); }

// ---------------------------------------------------------------------------
// ReadRegString: 400-byte buffer.

TEST_F(InstallPaths, ReadRegStringReadsOnlyValuesThatEndInsideItsBuffer) {
    struct Case {
        const char* what;
        std::string data;
        bool terminated;
        std::string expected;
    } cases[] = {
        {"plain text", "C:\\Velmora", true, "C:\\Velmora"},
        {"empty text", "", true, ""},
        {"399 characters and terminator fill the buffer", Repeat('a', 399), true, Repeat('a', 399)},
        {"399 characters stored without terminator", Repeat('b', 399), false, Repeat('b', 399)},
        {"400 characters without terminator fill it with no end", Repeat('c', 400), false, ""},
        {"400 characters and terminator do not fit", Repeat('d', 400), true, ""},
        {"far too long", Repeat('e', 1000), true, ""},
    };
    for (const Case& c : cases) {
        m_registry.SetString(HKEY_CURRENT_USER, kScratch, "value", c.data, c.terminated);
        EXPECT_EQ(ReadRegString(HKEY_CURRENT_USER, kScratch, "value"), c.expected) << c.what;
    }
}

TEST_F(InstallPaths, ReadRegStringOfMissingKeyOrValueIsEmpty) {
    EXPECT_EQ(ReadRegString(HKEY_CURRENT_USER, kScratch, "value"), "");
    m_registry.SetString(HKEY_CURRENT_USER, kScratch, "other", "x");
    EXPECT_EQ(ReadRegString(HKEY_CURRENT_USER, kScratch, "value"), "");
    EXPECT_EQ(ReadRegString(HKEY_CURRENT_USER, kScratch, "other"), "x");
}

// ---------------------------------------------------------------------------
// GetInstallDir: 260-byte buffer, one trailing backslash, Wow6432Node only
// when the 64-bit key does not exist.

TEST_F(InstallPaths, InstallDirEndsInExactlyOneBackslash) {
    const std::string longest = "C:\\" + Repeat('q', 256);  // 259 characters
    struct Case {
        const char* what;
        std::vector<Value> values;
        std::string expected;
    } cases[] = {
        {"no value anywhere", {}, "\\"},
        {"no trailing backslash", {{Where::Quorvex, "mmcommonxeq", "C:\\Quorvex"}}, "C:\\Quorvex\\"},
        {"one trailing backslash", {{Where::Quorvex, "mmcommonxeq", "C:\\Quorvex\\"}}, "C:\\Quorvex\\"},
        {"several trailing backslashes", {{Where::Quorvex, "mmcommonxeq", "C:\\Quorvex\\\\\\"}}, "C:\\Quorvex\\"},
        {"only backslashes", {{Where::Quorvex, "mmcommonxeq", "\\\\\\"}}, "\\"},
        {"259 characters and terminator", {{Where::Quorvex, "mmcommonxeq", longest}}, longest + "\\"},
        {"259 characters without terminator", {{Where::Quorvex, "mmcommonxeq", longest, false}}, longest + "\\"},
        {"260 characters without terminator", {{Where::Quorvex, "mmcommonxeq", longest + "q", false}}, "\\"},
        {"260 characters and terminator", {{Where::Quorvex, "mmcommonxeq", longest + "q"}}, "\\"},
        {"64-bit key first",
         {{Where::Quorvex, "mmcommonxeq", "C:\\Native"}, {Where::QuorvexWow, "mmcommonxeq", "C:\\Wow"}},
         "C:\\Native\\"},
        {"Wow6432Node when the 64-bit key is missing", {{Where::QuorvexWow, "mmcommonxeq", "C:\\Wow\\\\"}}, "C:\\Wow\\"},
        {"64-bit key without the value does not fall back",
         {{Where::Quorvex, "other", "x"}, {Where::QuorvexWow, "mmcommonxeq", "C:\\Wow"}},
         "\\"},
    };
    for (const Case& c : cases) {
        RegistryScope clean({{HKEY_LOCAL_MACHINE, kQuorvex}, {HKEY_LOCAL_MACHINE, kQuorvexWow}});
        Write(c.values);
        EXPECT_EQ(GetInstallDir("38.0"), c.expected) << c.what;
    }
}

TEST_F(InstallPaths, InstallDirReadsTheKeyOfTheVersionAsked) {
    Write({{Where::Quorvex, "mmcommonxeq", "C:\\Quorvex"}});
    EXPECT_EQ(GetInstallDir("37.0"), "\\");
    EXPECT_EQ(GetInstallDir("38.0"), "C:\\Quorvex\\");
}

// ---------------------------------------------------------------------------
// GetInstallRoot: "mmtop" as read, Wow6432Node when the first is empty.

TEST_F(InstallPaths, InstallRootIsReturnedAsRead) {
    struct Case {
        const char* what;
        std::vector<Value> values;
        std::string expected;
    } cases[] = {
        {"nothing", {}, ""},
        {"trailing backslash kept", {{Where::Velmora, "mmtop", "C:\\Velmora\\"}}, "C:\\Velmora\\"},
        {"64-bit key first", {{Where::Velmora, "mmtop", "C:\\A"}, {Where::VelmoraWow, "mmtop", "C:\\B"}}, "C:\\A"},
        {"Wow6432Node when the first value is empty",
         {{Where::Velmora, "mmtop", ""}, {Where::VelmoraWow, "mmtop", "C:\\B"}},
         "C:\\B"},
        {"Wow6432Node when the first key is missing", {{Where::VelmoraWow, "mmtop", "C:\\B"}}, "C:\\B"},
    };
    for (const Case& c : cases) {
        RegistryScope clean({{HKEY_LOCAL_MACHINE, kVelmora}, {HKEY_LOCAL_MACHINE, kVelmoraWow}});
        Write(c.values);
        EXPECT_EQ(GetInstallRoot(), c.expected) << c.what;
    }
}

// ---------------------------------------------------------------------------
// GetHelpRoot: registry value, then a copy under the common application data
// folder, then the installation root.

const fs::path kDataFolder = "C:\\ProgramData\\Korridan\\Velmora V12.0";
const fs::path kHelpFolder = kDataFolder / "HtmlHelp";
const std::string kDataUrl = "file:///C:/ProgramData/Korridan/Velmora V12.0/HtmlHelp/";

// Removes the help folder and the parents it leaves empty.
void RemoveHelpFolder() {
    std::error_code ignored;
    fs::remove_all(kHelpFolder, ignored);
    fs::remove(kDataFolder, ignored);  // only when empty
    fs::remove(kDataFolder.parent_path(), ignored);
}

struct HelpRootCase {
    const char* what;
    std::vector<Value> values;
    const char* helpCopy;  // entry created under the help folder; null: no help folder
    std::string expected;
};

class HelpRoot : public InstallPaths {
protected:
    void SetUp() override { RemoveHelpFolder(); }
    void TearDown() override { RemoveHelpFolder(); }

    void Run(const HelpRootCase& c) {
        RegistryScope clean({{HKEY_LOCAL_MACHINE, kVelmora},
                             {HKEY_LOCAL_MACHINE, kVelmoraWow},
                             {HKEY_CURRENT_USER, kVelmoraUser}});
        RemoveHelpFolder();
        Write(c.values);
        if (c.helpCopy) fs::create_directories(kHelpFolder / c.helpCopy);
        EXPECT_EQ(GetHelpRoot(), c.expected) << c.what;
    }
};

TEST_F(HelpRoot, TestPrefixHasTheExpectedCommonDataFolder) {
    char folder[MAX_PATH] = {};
    ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder), S_OK);
    EXPECT_STREQ(folder, "C:\\ProgramData");
}

TEST_F(HelpRoot, ValueThatNamesItsPlaceIsUsedAsIs) {
    const HelpRootCase cases[] = {
        {"http URL", {{Where::Velmora, "HtmlHelpRoot", "http://help.example.com/velmora"}}, "", "http://help.example.com/velmora"},
        {"file URL", {{Where::Velmora, "HtmlHelpRoot", "file:///D:/Velmora/Help"}}, "", "file:///D:/Velmora/Help"},
        {"backslash path", {{Where::Velmora, "HtmlHelpRoot", "D:\\Velmora\\Help"}}, "", "D:\\Velmora\\Help"},
        {"slash path", {{Where::Velmora, "HtmlHelpRoot", "help/calc"}}, "", "help/calc"},
        {"name containing http, even with a copy", {{Where::Velmora, "HtmlHelpRoot", "httphelp"}}, "httphelp", "httphelp"},
    };
    for (const HelpRootCase& c : cases) Run(c);
}

TEST_F(HelpRoot, RegistryValuesAreTriedInOrderUntilOneIsNotEmpty) {
    const HelpRootCase cases[] = {
        {"64-bit key first",
         {{Where::Velmora, "HtmlHelpRoot", "http://first"},
          {Where::VelmoraWow, "HtmlHelpRoot", "http://wow"},
          {Where::VelmoraUser, "HtmlHelpRoot", "http://user"}},
         nullptr,
         "http://first"},
        {"Wow6432Node when the first value is empty",
         {{Where::Velmora, "HtmlHelpRoot", ""},
          {Where::VelmoraWow, "HtmlHelpRoot", "http://wow"},
          {Where::VelmoraUser, "HtmlHelpRoot", "http://user"}},
         nullptr,
         "http://wow"},
        {"the user's mmgini key last",
         {{Where::Velmora, "HtmlHelpRoot", ""}, {Where::VelmoraUser, "HtmlHelpRoot", "http://user"}},
         nullptr,
         "http://user"},
    };
    for (const HelpRootCase& c : cases) Run(c);
}

TEST_F(HelpRoot, BareNameOrNoValueBecomesAFileUrl) {
    const HelpRootCase cases[] = {
        {"nothing anywhere", {}, nullptr, ""},
        {"no value, help folder present", {}, "", kDataUrl},
        {"bare name with its copy present", {{Where::Velmora, "HtmlHelpRoot", "CalcHelp"}}, "CalcHelp",
         kDataUrl + "CalcHelp"},
        {"bare name, copy missing, no installation root",
         {{Where::Velmora, "HtmlHelpRoot", "CalcHelp"}},
         "OtherHelp",
         "CalcHelp"},
        {"bare name, copy missing, installation root",
         {{Where::Velmora, "HtmlHelpRoot", "CalcHelp"}, {Where::Velmora, "mmtop", "C:\\Velmora\\Top"}},
         "OtherHelp",
         "file:///C:/Velmora/Top/HtmlHelp/CalcHelp"},
        {"installation root with a trailing backslash is not trimmed",
         {{Where::Velmora, "HtmlHelpRoot", "CalcHelp"}, {Where::Velmora, "mmtop", "C:\\Velmora\\"}},
         nullptr,
         "file:///C:/Velmora//HtmlHelp/CalcHelp"},
        {"installation root from Wow6432Node",
         {{Where::Velmora, "HtmlHelpRoot", "CalcHelp"}, {Where::VelmoraWow, "mmtop", "D:\\Wow"}},
         nullptr,
         "file:///D:/Wow/HtmlHelp/CalcHelp"},
        {"no value, no help folder, installation root", {{Where::Velmora, "mmtop", "C:\\Velmora"}}, nullptr,
         "file:///C:/Velmora/HtmlHelp/"},
        {"the copy wins over the installation root",
         {{Where::VelmoraUser, "HtmlHelpRoot", "CalcHelp"}, {Where::Velmora, "mmtop", "C:\\Velmora"}},
         "CalcHelp",
         kDataUrl + "CalcHelp"},
    };
    for (const HelpRootCase& c : cases) Run(c);
}

// Only a path named from the root of a drive or share is fully qualified.
TEST(FullyQualifiedPath, IsNamedFromTheRootOfADriveOrShare) {
    const struct {
        const char* path;
        bool qualified;
    } cases[] = {
        {"C:\\Quorvex", true},
        {"c:\\", true},
        {"C:/Quorvex", true},
        {"C:\\Quorvex\\..\\Other", true},
        {"\\\\server\\share", true},
        {"\\\\server\\share\\Quorvex", true},
        {"//server/share/Quorvex", true},
        {"\\\\?\\C:\\Quorvex", true},
        {"\\\\?\\UNC\\server\\share\\Quorvex", true},
        {"\\\\?\\unc\\server\\share", true},
        {"\\\\?\\Volume{6a1f2c3d-0000-0000-0000-100000000000}\\Quorvex", true},
        {"", false},
        {"plant", false},
        {".\\plant", false},
        {"..\\plant", false},
        {"C:plant", false},
        {"C:", false},
        {"\\plant", false},
        {"/plant", false},
        {"\\\\server", false},
        {"\\\\server\\", false},
        {"\\\\\\share", false},
        {"\\\\.\\C:\\Quorvex", false},
        {"\\\\.\\pipe\\plant", false},
        {"\\\\?\\GLOBALROOT\\Device\\plant", false},
        {"\\\\?\\UNC\\server", false},
        {"\\\\?\\Volume{6a1f2c3d}", false},
        {"//?/C:/Quorvex", false},
        {"1:\\Quorvex", false},
        {"%ProgramFiles%\\Quorvex", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsFullyQualifiedPath(c.path), c.qualified) << c.path;
}

// A REG_EXPAND_SZ folder has its variables expanded; a REG_SZ folder is
// taken as it stands; an expansion that does not fit is no folder.
TEST(FolderValue, ExpandsAnExpandableValueOnly) {
    RegistryScope registry({{HKEY_LOCAL_MACHINE, kQuorvex}});
    SetEnvironmentVariableA("VX_QUORVEX_ROOT", "C:\\Korridan");
    SetEnvironmentVariableA("VX_QUORVEX_LONG", std::string(300, 'x').c_str());
    const struct {
        const char* what;
        std::string data;
        DWORD type;
        std::string expected;
    } cases[] = {
        {"expanded", "%VX_QUORVEX_ROOT%\\Quorvex", REG_EXPAND_SZ, "C:\\Korridan\\Quorvex"},
        {"as it stands", "%VX_QUORVEX_ROOT%\\Quorvex", REG_SZ, "%VX_QUORVEX_ROOT%\\Quorvex"},
        {"an unset variable stays", "%VX_QUORVEX_UNSET%\\Quorvex", REG_EXPAND_SZ, "%VX_QUORVEX_UNSET%\\Quorvex"},
        {"too long once expanded", "C:\\%VX_QUORVEX_LONG%", REG_EXPAND_SZ, ""},
        {"nothing to expand", "C:\\Quorvex", REG_EXPAND_SZ, "C:\\Quorvex"},
    };
    for (const auto& c : cases) {
        registry.SetString(HKEY_LOCAL_MACHINE, kQuorvex, "mmcommonxeq", c.data, true, c.type);
        std::string text = "stale";
        EXPECT_EQ(ReadRegKeyFolderText(HKEY_LOCAL_MACHINE, kQuorvex, 0, "mmcommonxeq", kRegPathBufferSize, text),
                  ERROR_SUCCESS);
        EXPECT_EQ(text, c.expected) << c.what;
    }
    SetEnvironmentVariableA("VX_QUORVEX_ROOT", nullptr);
    SetEnvironmentVariableA("VX_QUORVEX_LONG", nullptr);
}

}  // namespace
}  // namespace vx
