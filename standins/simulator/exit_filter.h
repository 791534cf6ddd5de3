// The simulator's abrupt end while a request of its script is still in
// progress: a message filter that ends the process at the first call coming
// in from another process, which for a request of the simulator's is the
// add-in calling back into the block's nodes.
#pragma once

#include <windows.h>
#include <objidl.h>

#include <functional>

#include "common/com_object.h"

namespace vx::simulator {

// The filter lives on the simulator's stack; COM's references do not own it.
class ExitFilter final : public kit::ComObject<IMessageFilter> {
public:
    // The process ends with exitCode; beforeExit runs just before.
    ExitFilter(UINT exitCode, std::function<void()> beforeExit)
        : ComObject("simulator", "ExitFilter", kit::Lifetime::Unowned),
          m_exitCode(exitCode),
          m_beforeExit(std::move(beforeExit)) {}

    // Registers the filter for the thread's apartment while it lives.
    bool Register();
    void Revoke() noexcept;

    DWORD STDMETHODCALLTYPE HandleInComingCall(DWORD callType, HTASK caller, DWORD tickCount,
                                               LPINTERFACEINFO interfaceInfo) override;
    DWORD STDMETHODCALLTYPE RetryRejectedCall(HTASK callee, DWORD tickCount, DWORD rejectType) override;
    DWORD STDMETHODCALLTYPE MessagePending(HTASK callee, DWORD tickCount, DWORD pendingType) override;

private:
    UINT m_exitCode;
    std::function<void()> m_beforeExit;
    IMessageFilter* m_previous = nullptr;
    bool m_registered = false;
};

}  // namespace vx::simulator
