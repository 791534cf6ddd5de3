#include "controller/controller_calls.h"

#include <vector>

#include "controller/VelXl.h"

namespace vx {
namespace {

int g_runningCalls = 0;

std::vector<std::unique_ptr<CVelXl>>& Retired() noexcept {
    static std::vector<std::unique_ptr<CVelXl>> retired;
    return retired;
}

}  // namespace

ControllerCall::ControllerCall() noexcept { ++g_runningCalls; }

ControllerCall::~ControllerCall() {
    if (--g_runningCalls > 0) return;
    // Taken out first: a controller's destruction calls out (the help
    // launcher's close), which may lead back in.
    std::vector<std::unique_ptr<CVelXl>> retired = std::move(Retired());
    retired.clear();
}

void RetireController(std::unique_ptr<CVelXl> controller) noexcept {
    if (!controller) return;
    if (g_runningCalls > 0) {
        try {
            Retired().push_back(std::move(controller));
            return;
        } catch (...) {
            // Without memory to keep it, it goes now, as it always did.
        }
    }
    controller.reset();
}

}  // namespace vx
