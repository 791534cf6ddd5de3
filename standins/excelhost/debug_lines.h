// The add-in's debug output, as a debugger would see it. OutputDebugStringA
// raises DBG_PRINTEXCEPTION_C in the calling thread; a vectored handler of
// the host takes the text and lets the call return, so the lines of the
// add-in reach the transcript without a debugger attached.
#pragma once

#include <string>
#include <vector>

namespace vx::host {

class DebugLines {
public:
    DebugLines();
    ~DebugLines();
    DebugLines(const DebugLines&) = delete;
    DebugLines& operator=(const DebugLines&) = delete;

    // The texts written since the last call, in order.
    std::vector<std::string> Take();
};

}  // namespace vx::host
