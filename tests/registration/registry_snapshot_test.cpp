// The registry export that the round-trip tests compare: it must see every
// kind of change, or those tests would pass on a blind comparison.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/registry_key.h"
#include "registry_access.h"
#include "registry_snapshot.h"

namespace vx {
namespace {

const std::wstring kScratch = L"Software\\VxSnapshotTest";
const std::wstring kScratchPath = L"HKCU\\Software\\VxSnapshotTest";

std::vector<test::SnapshotRoot> ScratchRoot() { return {{HKEY_CURRENT_USER, L"HKCU", kScratch}}; }

void SetNumber(HKEY key, const wchar_t* name, DWORD number) {
    ASSERT_EQ(RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number),
              ERROR_SUCCESS);
}

TEST(RegistrySnapshot, SeesEveryKindOfChange) {
    test::ScratchKey scratch(kScratch);
    test::PlantText(HKEY_CURRENT_USER, kScratch + L"\\Child", L"Text", L"first");
    test::PlantText(HKEY_CURRENT_USER, kScratch + L"\\Child", nullptr, L"default");
    SetNumber(scratch.Get(), L"Number", 3);
    const std::wstring longText(3000, L'x');  // exported over several lines
    test::PlantText(HKEY_CURRENT_USER, kScratch + L"\\Long", L"Text", longText);
    const test::RegistrySnapshot before = test::TakeSnapshot(ScratchRoot());
    const test::SnapshotKeys keys = before.Keys();
    ASSERT_TRUE(keys.count(kScratchPath + L"\\Child"));
    EXPECT_EQ(keys.at(kScratchPath + L"\\Child").values.size(), 2u);
    EXPECT_TRUE(test::SnapshotDifferences(before, test::TakeSnapshot(ScratchRoot())).empty());

    const struct {
        const char* change;
        void (*apply)(HKEY scratch);
        std::string expected;
    } cases[] = {
        {"changed text",
         [](HKEY) { test::PlantText(HKEY_CURRENT_USER, kScratch + L"\\Child", L"Text", L"second"); },
         "~ HKCU\\Software\\VxSnapshotTest\\Child [Text]"},
        {"changed default value",
         [](HKEY) { test::PlantText(HKEY_CURRENT_USER, kScratch + L"\\Child", nullptr, L"other"); },
         "~ HKCU\\Software\\VxSnapshotTest\\Child [(default)]"},
        {"changed number", [](HKEY key) { SetNumber(key, L"Number", 4); },
         "~ HKCU\\Software\\VxSnapshotTest [Number]"},
        {"same number as text",
         [](HKEY) { test::PlantText(HKEY_CURRENT_USER, kScratch, L"Number", L"3"); },
         "~ HKCU\\Software\\VxSnapshotTest [Number]"},
        {"end of a long text",
         [](HKEY) {
             test::PlantText(HKEY_CURRENT_USER, kScratch + L"\\Long", L"Text", std::wstring(2999, L'x') + L"y");
         },
         "~ HKCU\\Software\\VxSnapshotTest\\Long [Text]"},
        {"new value", [](HKEY key) { SetNumber(key, L"Other", 1); }, "+ HKCU\\Software\\VxSnapshotTest [Other]"},
        {"removed value", [](HKEY key) { RegDeleteValueW(key, L"Number"); },
         "- HKCU\\Software\\VxSnapshotTest [Number]"},
        {"new empty key",
         [](HKEY key) {
             RegKey created;
             created.Create(key, L"Empty", KEY_WRITE);
         },
         "+ HKCU\\Software\\VxSnapshotTest\\Empty"},
        {"removed key", [](HKEY) { test::DeleteTree(HKEY_CURRENT_USER, kScratch + L"\\Long"); },
         "- HKCU\\Software\\VxSnapshotTest\\Long"},
    };
    for (const auto& c : cases) {
        test::ScratchKey fresh(kScratch);
        test::PlantText(HKEY_CURRENT_USER, kScratch + L"\\Child", L"Text", L"first");
        test::PlantText(HKEY_CURRENT_USER, kScratch + L"\\Child", nullptr, L"default");
        SetNumber(fresh.Get(), L"Number", 3);
        test::PlantText(HKEY_CURRENT_USER, kScratch + L"\\Long", L"Text", longText);
        c.apply(fresh.Get());
        const std::vector<std::string> differences =
            test::SnapshotDifferences(before, test::TakeSnapshot(ScratchRoot()));
        EXPECT_EQ(differences, std::vector<std::string>{c.expected}) << c.change;
    }
}

TEST(RegistrySnapshot, MayAllowNamedKeysToAppearEmpty) {
    test::ScratchKey scratch(kScratch);
    const test::RegistrySnapshot before = test::TakeSnapshot(ScratchRoot());
    test::PlantText(HKEY_CURRENT_USER, kScratch + L"\\Allowed\\Below", L"Text", L"x");
    const test::RegistrySnapshot after = test::TakeSnapshot(ScratchRoot());
    // The allowed key itself is no difference, what lies below it is.
    EXPECT_EQ(test::SnapshotDifferences(before, after, {kScratchPath + L"\\Allowed"}),
              std::vector<std::string>{"+ HKCU\\Software\\VxSnapshotTest\\Allowed\\Below"});
}

}  // namespace
}  // namespace vx
