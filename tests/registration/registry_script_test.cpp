// The registration scripts walked in-process against keys of the test's own,
// which stand for HKEY_CLASSES_ROOT and HKEY_CURRENT_USER. Here the roots can
// be empty, read-only or half-written, which the real registry of the prefix
// cannot show.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "module/registration.h"
#include "module/registry_script.h"
#include "platform/com_error.h"
#include "platform/identities.h"
#include "platform/registry_key.h"
#include "registry_access.h"

namespace vx {
namespace {

using test::KeyExists;
using test::ReadText;
using test::SubkeyNames;

const std::wstring kFakeModulePath = L"C:\\Program Files\\Velmora\\VuriRirivIriZaZUD.dll";

std::vector<std::wstring> Sorted(std::vector<std::wstring> names) {
    std::sort(names.begin(), names.end());
    return names;
}

HRESULT Register(RegistryScript script, const RegistryRoots& roots) {
    const RegistrationParameters parameters = ScriptParameters(Module(), kFakeModulePath);
    return ComBoundary([&] {
        RegisterScript(script, parameters, roots);
        return S_OK;
    });
}

HRESULT Unregister(RegistryScript script, const RegistryRoots& roots) {
    const RegistrationParameters parameters = ScriptParameters(Module(), kFakeModulePath);
    return ComBoundary([&] {
        UnregisterScript(script, parameters, roots);
        return S_OK;
    });
}

class RegistryScriptTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(m_classes.Create(m_base.Get(), L"Classes", KEY_ALL_ACCESS), ERROR_SUCCESS);
        ASSERT_EQ(m_user.Create(m_base.Get(), L"User", KEY_ALL_ACCESS), ERROR_SUCCESS);
    }
    void TearDown() override {
        m_classes.Close();
        m_user.Close();
    }

    RegistryRoots Roots() const { return {m_classes.Get(), m_user.Get()}; }
    std::wstring ClassKey() const { return L"CLSID\\" + GuidText(CLSID_MMConnectExcel); }

    test::ScratchKey m_base{L"Software\\VxRegistryScriptTest"};
    RegKey m_classes;
    RegKey m_user;
};

struct Tampering {
    const char* name;
    std::function<void(HKEY classes, HKEY user, const std::wstring& classKey)> apply;
};

class UnregistrationTest : public RegistryScriptTest, public testing::WithParamInterface<Tampering> {};

TEST_P(UnregistrationTest, LeavesOnlyTheNeverRemovedKeys) {
    ASSERT_EQ(Register(ModuleRegistryScript(), Roots()), S_OK);
    ASSERT_EQ(Register(ClassRegistryScript(), Roots()), S_OK);
    GetParam().apply(m_classes.Get(), m_user.Get(), ClassKey());

    EXPECT_EQ(Unregister(ClassRegistryScript(), Roots()), S_OK);
    EXPECT_EQ(Unregister(ModuleRegistryScript(), Roots()), S_OK);

    // AppID and CLSID stay even when they are left empty; the user's chain
    // Software\Microsoft\Office\Excel\Addins goes from the inside out.
    EXPECT_EQ(Sorted(SubkeyNames(m_classes.Get(), L"")), (std::vector<std::wstring>{L"AppID", L"CLSID"}));
    EXPECT_TRUE(SubkeyNames(m_classes.Get(), L"AppID").empty());
    EXPECT_TRUE(SubkeyNames(m_classes.Get(), L"CLSID").empty());
    EXPECT_TRUE(SubkeyNames(m_user.Get(), L"").empty());
}

INSTANTIATE_TEST_SUITE_P(
    RegistryScript, UnregistrationTest,
    testing::Values(
        Tampering{"NothingMissing", [](HKEY, HKEY, const std::wstring&) {}},
        Tampering{"ValuesAndKeysAlreadyMissing",
                  [](HKEY classes, HKEY user, const std::wstring& classKey) {
                      const std::wstring inproc = classKey + L"\\InprocServer32";
                      RegKey key;
                      ASSERT_EQ(key.Open(classes, inproc.c_str(), KEY_SET_VALUE), ERROR_SUCCESS);
                      RegDeleteValueW(key.Get(), L"ThreadingModel");
                      key.Close();
                      test::DeleteTree(classes, L"VuriRirivIriZaZUD64.MMConnectExcel\\CurVer");
                      test::DeleteTree(classes, L"AppID\\VuriRirivIriZaZUD.DLL");
                      test::DeleteTree(user, L"Software\\Microsoft\\Office");
                  }}),
    [](const testing::TestParamInfo<Tampering>& info) { return std::string(info.param.name); });

// A walk that fails half-way reports the failure and takes back what it
// wrote; the next registration writes a clean class key over strays.
TEST_F(RegistryScriptTest, FailureHalfWayIsReturnedAndTakesBackWhatItWrote) {
    // A volatile key takes no lasting subkeys: with it as the current user's
    // root the class entries are written and the add-in entry fails.
    RegKey volatileUser;
    ASSERT_EQ(volatileUser.Create(m_base.Get(), L"VolatileUser", KEY_ALL_ACCESS, nullptr, REG_OPTION_VOLATILE),
              ERROR_SUCCESS);
    EXPECT_EQ(Register(ClassRegistryScript(), {m_classes.Get(), volatileUser.Get()}),
              HRESULT_FROM_WIN32(ERROR_CHILD_MUST_BE_VOLATILE));
    EXPECT_TRUE(SubkeyNames(volatileUser.Get(), L"").empty());
    volatileUser.Close();
    EXPECT_TRUE(SubkeyNames(m_classes.Get(), L"").empty());

    ASSERT_EQ(Register(ClassRegistryScript(), Roots()), S_OK);
    test::PlantText(m_classes.Get(), ClassKey(), L"Stray", L"left over");
    test::PlantText(m_classes.Get(), ClassKey() + L"\\Stray\\Deeper", nullptr, L"left over");

    ASSERT_EQ(Register(ClassRegistryScript(), Roots()), S_OK);
    EXPECT_EQ(Sorted(SubkeyNames(m_classes.Get(), ClassKey())),
              (std::vector<std::wstring>{L"InprocServer32", L"ProgID", L"Programmable", L"TypeLib",
                                         L"VersionIndependentProgID"}));
    EXPECT_FALSE(ReadText(m_classes.Get(), ClassKey(), L"Stray"));
    EXPECT_EQ(ReadText(m_user.Get(),
                       L"Software\\Microsoft\\Office\\Excel\\Addins\\VuriRirivIriZaZUD64.MMConnectExcel.38",
                       L"Description"),
              L"ATLCOM Excel Addin");
}

// A rollback puts back values that were overwritten and trees that were
// deleted, and removes keys that were created, newest first.
TEST_F(RegistryScriptTest, JournalRollbackPutsBackWhatWasThere) {
    test::PlantText(m_classes.Get(), L"Kept", L"Value", L"before");
    test::PlantText(m_classes.Get(), L"Tree\\Deeper", nullptr, L"deep");
    DWORD number = 7;
    RegKey tree;
    ASSERT_EQ(tree.Open(m_classes.Get(), L"Tree", KEY_SET_VALUE), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(tree.Get(), L"Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                             sizeof number),
              ERROR_SUCCESS);
    tree.Close();

    RegistryJournal journal;
    journal.SaveValue(m_classes.Get(), L"Kept", L"Value");
    test::PlantText(m_classes.Get(), L"Kept", L"Value", L"after");
    journal.SaveValue(m_classes.Get(), L"Kept", L"New");
    test::PlantText(m_classes.Get(), L"Kept", L"New", L"added");
    journal.SaveTree(m_classes.Get(), L"Tree");
    test::DeleteTree(m_classes.Get(), L"Tree");
    test::PlantText(m_classes.Get(), L"Tree", nullptr, L"rewritten");
    journal.SaveTree(m_classes.Get(), L"Created");
    test::PlantText(m_classes.Get(), L"Created\\Below", nullptr, L"new");

    EXPECT_EQ(journal.Rollback(), S_OK);
    EXPECT_TRUE(journal.Empty());
    EXPECT_EQ(ReadText(m_classes.Get(), L"Kept", L"Value"), L"before");
    EXPECT_FALSE(ReadText(m_classes.Get(), L"Kept", L"New"));
    EXPECT_FALSE(ReadText(m_classes.Get(), L"Tree", nullptr));
    EXPECT_EQ(ReadText(m_classes.Get(), L"Tree\\Deeper", nullptr), L"deep");
    EXPECT_EQ(test::ReadNumber(m_classes.Get(), L"Tree", L"Number"), 7u);
    EXPECT_FALSE(KeyExists(m_classes.Get(), L"Created"));
}

struct ExpansionCase {
    const wchar_t* text;
    const wchar_t* expected;  // nullptr: E_INVALIDARG
};

TEST(RegistrationParameters, ExpandsNamesAndInsertsValuesAsTheyStand) {
    RegistrationParameters parameters;
    parameters.Add(L"MODULE", L"C:\\it's 50%MODULE%\\x.dll");
    parameters.Add(L"APPID", L"{A}");
    const ExpansionCase cases[] = {
        {L"%MODULE%", L"C:\\it's 50%MODULE%\\x.dll"},
        {L"AppID\\%APPID%\\%APPID%", L"AppID\\{A}\\{A}"},
        {L"100%%", L"100%"},
        {L"plain", L"plain"},
        {L"", L""},
        {L"%NOSUCH%", nullptr},
        {L"50%", nullptr},
    };
    for (const ExpansionCase& c : cases) {
        std::wstring expanded;
        const HRESULT hr = ComBoundary([&] {
            expanded = parameters.Expand(c.text);
            return S_OK;
        });
        if (c.expected) {
            EXPECT_EQ(hr, S_OK) << testing::PrintToString(std::wstring(c.text));
            EXPECT_EQ(expanded, c.expected);
        } else {
            EXPECT_EQ(hr, E_INVALIDARG) << testing::PrintToString(std::wstring(c.text));
        }
    }
}

}  // namespace
}  // namespace vx
