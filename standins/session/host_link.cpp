#include "session/host_link.h"

namespace vx::session {

HostLink::HostLink(DWORD hostProcessId, NodeCallCounts (*countsNow)()) : m_countsNow(countsNow) {
    if (!hostProcessId) return;
    m_host = Handle(OpenProcess(SYNCHRONIZE, FALSE, hostProcessId));
    // A host that cannot be watched is taken to stay; the waits still end.
    if (!m_host) m_host = Handle(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    m_link.emplace(hostProcessId, FILE_MAP_WRITE);
}

void HostLink::PublishCounts() noexcept {
    if (m_link && m_link->counts) *m_link->counts = m_countsNow();
}

bool HostLink::WaitFor(HANDLE target, DWORD timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) return false;
        const DWORD which = PumpingWait({target, m_link->countRequest.Get(), m_host.Get()},
                                        static_cast<DWORD>(deadline - now));
        if (which == 0) return true;
        if (which == 1) {
            PublishCounts();
            SetEvent(m_link->countReady.Get());
            continue;
        }
        return false;  // the host ended, or the time ran out
    }
}

bool HostLink::WaitForIdle(DWORD timeoutMs) {
    if (!Linked()) return true;
    return WaitFor(m_link->idle.Get(), timeoutMs);
}

bool HostLink::Pause(DWORD timeoutMs) {
    if (!Linked()) return true;
    PublishCounts();
    SetEvent(m_link->paused.Get());
    return WaitFor(m_link->resume.Get(), timeoutMs);
}

void HostLink::Serve(DWORD timeoutMs) {
    if (!Linked()) {
        PumpingWait({}, timeoutMs);
        return;
    }
    // Nothing signals this event: the wait only serves until the time is up.
    Handle never(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    WaitFor(never.Get(), timeoutMs);
}

}  // namespace vx::session
