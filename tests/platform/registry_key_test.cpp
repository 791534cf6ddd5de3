// The registry key owner: a failed open leaves it empty, a key is handed on
// by moving and closed exactly once.
#include <gtest/gtest.h>

#include "platform/registry_key.h"

namespace vx {
namespace {

constexpr wchar_t kScratch[] = L"Software\\VxRegKeyTest";

class RegKeyTest : public testing::Test {
protected:
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, kScratch); }
};

TEST_F(RegKeyTest, AFailedOpenLeavesItEmptyAndAnsweredTheStatus) {
    RegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, kScratch, KEY_READ), ERROR_SUCCESS);
    ASSERT_TRUE(key);
    // Opening another key closes the one held, also when the open fails.
    EXPECT_EQ(key.Open(HKEY_CURRENT_USER, L"Software\\VxRegKeyTest\\Missing", KEY_READ), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(key);
    EXPECT_EQ(key.Get(), nullptr);
    EXPECT_EQ(key.Open(HKEY_CURRENT_USER, "Software\\VxRegKeyTest\\Missing", KEY_READ), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(key);
}

TEST_F(RegKeyTest, CreateSaysWhetherTheKeyWasThereAndMovingHandsTheKeyOn) {
    DWORD disposition = 0;
    RegKey created;
    ASSERT_EQ(created.Create(HKEY_CURRENT_USER, kScratch, KEY_SET_VALUE, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    RegKey again;
    ASSERT_EQ(again.Create(HKEY_CURRENT_USER, kScratch, KEY_READ, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));

    const HKEY handle = created.Get();
    RegKey moved(std::move(created));
    EXPECT_FALSE(created);
    EXPECT_EQ(moved.Get(), handle);
    const DWORD value = 7;
    EXPECT_EQ(RegSetValueExW(moved.Get(), L"Seven", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                             sizeof value),
              ERROR_SUCCESS);
    moved = std::move(again);
    EXPECT_FALSE(again);
    // The key moved over the first one closed it.
    EXPECT_EQ(RegCloseKey(handle), ERROR_INVALID_HANDLE);
    DWORD read = 0, size = sizeof read;
    EXPECT_EQ(RegQueryValueExW(moved.Get(), L"Seven", nullptr, nullptr, reinterpret_cast<BYTE*>(&read), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(read, value);
}

// A volatile key takes only volatile subkeys, so a non-volatile child of it
// shows which options the key was created with (the child by its ANSI path).
TEST_F(RegKeyTest, CreateMakesTheKeyVolatileWhenAsked) {
    RegKey scratch;
    ASSERT_EQ(scratch.Create(HKEY_CURRENT_USER, kScratch, KEY_ALL_ACCESS), ERROR_SUCCESS);
    const struct {
        const wchar_t* name;
        DWORD options;
        LSTATUS child;
    } cases[] = {
        {L"Lasting", REG_OPTION_NON_VOLATILE, ERROR_SUCCESS},
        {L"Volatile", REG_OPTION_VOLATILE, ERROR_CHILD_MUST_BE_VOLATILE},
    };
    for (const auto& c : cases) {
        RegKey key;
        ASSERT_EQ(key.Create(scratch.Get(), c.name, KEY_ALL_ACCESS, nullptr, c.options), ERROR_SUCCESS) << c.options;
        RegKey child;
        EXPECT_EQ(child.Create(key.Get(), "Child", KEY_READ), c.child) << c.options;
        EXPECT_EQ(static_cast<bool>(child), c.child == ERROR_SUCCESS) << c.options;
    }
}

}  // namespace
}  // namespace vx
