#include "simulator/exit_filter.h"

namespace vx::simulator {

bool ExitFilter::Register() {
    if (m_registered) return true;
    m_registered = SUCCEEDED(CoRegisterMessageFilter(this, &m_previous));
    return m_registered;
}

void ExitFilter::Revoke() noexcept {
    if (!m_registered) return;
    IMessageFilter* ours = nullptr;
    CoRegisterMessageFilter(m_previous, &ours);
    if (m_previous) m_previous->Release();
    m_previous = nullptr;
    m_registered = false;
}

DWORD ExitFilter::HandleInComingCall(DWORD, HTASK, DWORD, LPINTERFACEINFO) {
    if (m_beforeExit) m_beforeExit();
    TerminateProcess(GetCurrentProcess(), m_exitCode);
    return SERVERCALL_ISHANDLED;
}

// A rejected call of the simulator's is not retried.
DWORD ExitFilter::RetryRejectedCall(HTASK, DWORD, DWORD) { return static_cast<DWORD>(-1); }

DWORD ExitFilter::MessagePending(HTASK, DWORD, DWORD) { return PENDINGMSG_WAITDEFPROCESS; }

}  // namespace vx::simulator
