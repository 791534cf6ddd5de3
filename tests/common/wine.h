// Whether the tests run under Wine, whose oleaut32 differs from Windows' in
// ways some tests pin down (tests/fuzz/invoke_probe_test.cpp).
#pragma once

#include <windows.h>

namespace vx::test {

inline bool RunsOnWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

}  // namespace vx::test
