// Entry point of every test executable: initialises COM in a single-threaded
// apartment, as Excel's main thread has it, and makes sure that no test ever
// reaches a real message box (under the headless display it would never
// return).
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include "platform/diagnostics.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 2;
    vx::SetMessageBoxHandler([](HWND, std::string_view text, std::string_view, UINT) {
        ADD_FAILURE() << "unexpected message box: " << text;
        return IDCANCEL;
    });
    int result = RUN_ALL_TESTS();
    CoUninitialize();
    return result;
}
