#include "excelhost/debug_lines.h"

#include <windows.h>

#include <mutex>
#include <utility>

namespace vx::host {
namespace {

std::mutex g_mutex;
std::vector<std::string> g_lines;
void* g_handler = nullptr;

LONG CALLBACK CatchDebugText(EXCEPTION_POINTERS* pointers) {
    const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
    if (record.ExceptionCode != DBG_PRINTEXCEPTION_C || record.NumberParameters < 2) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    const auto length = static_cast<size_t>(record.ExceptionInformation[0]);
    const auto* text = reinterpret_cast<const char*>(record.ExceptionInformation[1]);
    try {
        std::lock_guard lock(g_mutex);
        // The length counts the terminating zero.
        g_lines.emplace_back(text, length ? length - 1 : 0);
    } catch (...) {
        // A line that cannot be kept is lost, as with a debugger that is busy.
    }
    return EXCEPTION_CONTINUE_EXECUTION;
}

}  // namespace

DebugLines::DebugLines() { g_handler = AddVectoredExceptionHandler(1, CatchDebugText); }

DebugLines::~DebugLines() {
    if (g_handler) RemoveVectoredExceptionHandler(g_handler);
    g_handler = nullptr;
}

std::vector<std::string> DebugLines::Take() {
    std::lock_guard lock(g_mutex);
    return std::exchange(g_lines, {});
}

}  // namespace vx::host
