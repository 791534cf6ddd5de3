#include "platform/diagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <utility>

namespace vx {
namespace {

// Made as the code is loaded rather than on first use: a function's own
// static would pass a guard, whose first passage sets up the threads library
// for the thread, in the middle of Office's first round of ribbon callbacks.
DebugSink g_sink;
MessageBoxHandler g_boxHandler;

DebugSink& Sink() { return g_sink; }

MessageBoxHandler& BoxHandler() { return g_boxHandler; }

}  // namespace

// A debug line must never break what it traces: a line that cannot be
// written (no memory for it, a failing test sink) is dropped.
void DebugOut(std::string_view text) noexcept {
    try {
        if (const DebugSink& sink = Sink()) {
            sink(text);
            return;
        }
        std::string line(text);
        OutputDebugStringA(line.c_str());
    } catch (...) {
    }
}

void DebugOutF(const char* format, ...) noexcept {
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    try {
        std::string text;
        if (length > 0) {
            text.resize(static_cast<size_t>(length) + 1);
            std::vsnprintf(text.data(), text.size(), format, args);
            text.resize(static_cast<size_t>(length));
        }
        DebugOut(text);
    } catch (...) {
    }
    va_end(args);
}

int ShowMessageBox(HWND owner, std::string_view text, std::string_view caption, UINT type) {
    if (const MessageBoxHandler& handler = BoxHandler()) return handler(owner, text, caption, type);
    std::string t(text), c(caption);
    return MessageBoxA(owner, t.c_str(), c.c_str(), type);
}

DebugSink SetDebugSink(DebugSink sink) { return std::exchange(Sink(), std::move(sink)); }

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    return std::exchange(BoxHandler(), std::move(handler));
}

}  // namespace vx
