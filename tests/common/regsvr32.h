// regsvr32 as the tests run it: a child process of the test, waited for.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace vx::test {

// Runs "regsvr32 <arguments>" as a child process; its exit code, or nothing
// when it could not be started or did not end within a minute.
std::optional<DWORD> RunRegsvr32(const std::wstring& arguments);

}  // namespace vx::test
