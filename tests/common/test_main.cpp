// Entry point of every test executable: initialises COM in a single-threaded
// apartment, as Excel's main thread has it, makes sure that no test ever
// reaches a real message box (under the headless display it would never
// return), checks every heap of the process after each test, and reports a
// crash instead of handing it to a debugger.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/diagnostics.h"

namespace {

// Validates every heap of the process after each test. With Wine's heap
// checking on (WINEDEBUG=warn+heap) the heaps keep guard bytes after each
// block and fill freed blocks, so a write past a buffer or into freed memory
// shows here; Wine names the block in an "err:heap:" line, and the test that
// ran before is named on stderr. Any such test fails the executable.
class HeapCheck : public testing::EmptyTestEventListener {
public:
    void OnTestEnd(const testing::TestInfo& test) override {
        if (AllHeapsValid()) return;
        const std::string name = std::string(test.test_suite_name()) + "." + test.name();
        std::fprintf(stderr, "heap check: a heap is corrupt after %s\n", name.c_str());
        m_failed.push_back(name);
    }
    bool Failed() const { return !m_failed.empty(); }

private:
    static bool AllHeapsValid() {
        std::vector<HANDLE> heaps(64);
        DWORD count = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
        if (count > heaps.size()) {
            heaps.resize(count);
            count = GetProcessHeaps(count, heaps.data());
        }
        bool valid = true;
        for (DWORD i = 0; i < count && i < heaps.size(); ++i) valid = HeapValidate(heaps[i], 0, nullptr) && valid;
        return valid;
    }

    std::vector<std::string> m_failed;
};

// A crash ends the process at once with its exception code, naming the test
// that ran; without this Wine starts its debugger, which under the headless
// prefix can wait for ever.
LONG WINAPI ReportCrash(EXCEPTION_POINTERS* exception) {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::fprintf(stderr, "crash: exception 0x%08lx at %p in %s.%s\n",
                 static_cast<unsigned long>(exception->ExceptionRecord->ExceptionCode),
                 exception->ExceptionRecord->ExceptionAddress, test ? test->test_suite_name() : "?",
                 test ? test->name() : "?");
    std::fflush(stderr);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    SetUnhandledExceptionFilter(ReportCrash);
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 2;
    vx::SetMessageBoxHandler([](HWND, std::string_view text, std::string_view, UINT) {
        ADD_FAILURE() << "unexpected message box: " << text;
        return IDCANCEL;
    });
    auto* heapCheck = new HeapCheck;  // owned by the listener list
    testing::UnitTest::GetInstance()->listeners().Append(heapCheck);
    int result = RUN_ALL_TESTS();
    if (heapCheck->Failed()) result = 1;
    CoUninitialize();
    return result;
}
