// Registry values at the edges of the readers' buffers, of every value type
// an installer (or a user with regedit) can leave: exactly the buffer's size
// with and without a terminator, one byte more, binary data without any zero.
// A value that fits is read; one that does not counts as absent. Whether
// nothing is written past a buffer, the heap-checking run of the suite tells.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "common/test_registry.h"
#include "help/install_paths.h"

namespace vx {
namespace {

using test::RegistryScope;

const std::string kScratch = "Software\\Korridan\\VxRegistrySizesTest";
const std::string kQuorvex = "SOFTWARE\\Korridan\\Quorvex\\38.0\\mm";
const std::string kVelmora = "SOFTWARE\\Korridan\\Velmora\\38.0\\mm";

// One registry value as bytes: data of the given type, stored exactly as
// given (a terminator only when the bytes hold one).
struct Stored {
    const char* what;
    DWORD type;
    std::string bytes;
    bool read;  // whether the reader takes it (else it counts as absent)
};

// The value shapes around a buffer of size bytes. A text that is read is the
// bytes up to the first zero.
std::vector<Stored> ShapesAround(DWORD size, char fill) {
    const std::string justFits(size - 1, fill);
    const std::string fills(size, fill);
    return {
        {"text and terminator filling the buffer", REG_SZ, justFits + '\0', true},
        {"text filling the buffer without terminator", REG_SZ, fills, false},
        {"text and terminator one byte too long", REG_SZ, fills + '\0', false},
        {"expandable text filling the buffer", REG_EXPAND_SZ, justFits + '\0', true},
        {"multi-string filling the buffer", REG_MULTI_SZ, std::string(size - 2, fill) + '\0' + '\0', true},
        {"binary data one byte short, no zero", REG_BINARY, justFits, true},
        {"binary data filling the buffer, no zero", REG_BINARY, fills, false},
        {"binary data one byte too long", REG_BINARY, fills + fill, false},
        {"number", REG_DWORD, std::string("AB\0\0", 4), true},
    };
}

std::string TextOf(const Stored& value) { return std::string(value.bytes.c_str()); }

class RegistrySizes : public testing::Test {
protected:
    RegistryScope m_registry{{{HKEY_CURRENT_USER, kScratch},
                              {HKEY_LOCAL_MACHINE, kQuorvex},
                              {HKEY_LOCAL_MACHINE, kVelmora}}};

    void Store(HKEY hive, const std::string& key, const char* name, const Stored& value) {
        m_registry.SetBytes(hive, key, name, value.type, value.bytes.data(), static_cast<DWORD>(value.bytes.size()));
    }
};

TEST_F(RegistrySizes, PlainStringsFitInFourHundredBytes) {
    for (const Stored& value : ShapesAround(kRegStringBufferSize, 's')) {
        Store(HKEY_CURRENT_USER, kScratch, "value", value);
        EXPECT_EQ(ReadRegString(HKEY_CURRENT_USER, kScratch, "value"), value.read ? TextOf(value) : "") << value.what;
    }
}

TEST_F(RegistrySizes, TheInstallationRootAndTheHelpRootAreReadIntoFourHundredBytes) {
    for (const Stored& value : ShapesAround(kRegStringBufferSize, 't')) {
        Store(HKEY_LOCAL_MACHINE, kVelmora, "mmtop", value);
        EXPECT_EQ(GetInstallRoot(), value.read ? TextOf(value) : "") << value.what;
    }
    // A help root with a backslash names its place and is used as read; one
    // that does not fit leaves no root at all (no help folder exists here).
    for (Stored value : ShapesAround(kRegStringBufferSize, 'h')) {
        if (value.type == REG_DWORD) continue;
        value.bytes[0] = '\\';
        Store(HKEY_LOCAL_MACHINE, kVelmora, "HtmlHelpRoot", value);
        Store(HKEY_LOCAL_MACHINE, kVelmora, "mmtop", {"", REG_SZ, std::string(1, '\0'), true});
        EXPECT_EQ(GetHelpRoot(), value.read ? TextOf(value) : "") << value.what;
    }
}

TEST_F(RegistrySizes, TheInstallDirectoryFitsInTwoHundredSixtyBytes) {
    for (const Stored& value : ShapesAround(kRegPathBufferSize, 'd')) {
        Store(HKEY_LOCAL_MACHINE, kQuorvex, "mmcommonxeq", value);
        EXPECT_EQ(GetInstallDir("38.0"), (value.read ? TextOf(value) : "") + "\\") << value.what;
    }
}

}  // namespace
}  // namespace vx
