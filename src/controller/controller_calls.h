// The calls into the add-in that may reach the controller, counted while
// they run, and the controllers whose end came while one of them ran.
//
// A message box's modal loop, or a call that waits for another process, lets
// the simulator's calls in: its CEReleasePointers (or Excel's shutdown of the
// add-in) can come while a command of the controller is still on the stack.
// The controller is then retired instead of destroyed, and goes when the
// outermost of these calls returns. The add-in lives in one single-threaded
// apartment, so one count for the process serves.
#pragma once

#include <memory>

namespace vx {

class CVelXl;

// Held by every entry point that may reach the controller, for its call.
class ControllerCall {
public:
    ControllerCall() noexcept;
    ~ControllerCall();
    ControllerCall(const ControllerCall&) = delete;
    ControllerCall& operator=(const ControllerCall&) = delete;
};

// Destroys the controller at once when no ControllerCall runs, otherwise
// when the last one ends.
void RetireController(std::unique_ptr<CVelXl> controller) noexcept;

}  // namespace vx
