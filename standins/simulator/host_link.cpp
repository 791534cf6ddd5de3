#include "simulator/host_link.h"

#include "simnode/sim_node_standin.h"

namespace vx::simulator {

HostLink::HostLink(DWORD hostProcessId) : m_hostProcessId(hostProcessId) {
    if (!hostProcessId) return;
    m_host = session::Handle(OpenProcess(SYNCHRONIZE, FALSE, hostProcessId));
    // A host that cannot be watched is taken to stay; the waits still end.
    if (!m_host) m_host = session::Handle(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    m_paused = session::LinkEvent(hostProcessId, session::kPaused, false, false);
    m_resume = session::LinkEvent(hostProcessId, session::kResume, false, false);
    m_idle = session::LinkEvent(hostProcessId, session::kIdle, true, true);
    m_countRequest = session::LinkEvent(hostProcessId, session::kCountRequest, false, false);
    m_countReady = session::LinkEvent(hostProcessId, session::kCountReady, false, false);
    m_mapping = session::Handle(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                                   sizeof(session::NodeCallCounts),
                                                   session::LinkObjectName(hostProcessId, session::kCounts).c_str()));
    if (m_mapping) {
        m_counts = static_cast<session::NodeCallCounts*>(
            MapViewOfFile(m_mapping.Get(), FILE_MAP_WRITE, 0, 0, sizeof(session::NodeCallCounts)));
    }
}

HostLink::~HostLink() {
    if (m_counts) UnmapViewOfFile(m_counts);
}

void HostLink::PublishCounts() noexcept {
    if (!m_counts) return;
    for (size_t i = 0; i < session::kCountedOperations.size(); ++i) {
        m_counts->counts[i] = simnode::Tally(session::kCountedOperations[i]);
    }
}

bool HostLink::WaitFor(HANDLE target, DWORD timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) return false;
        const DWORD which = session::PumpingWait({target, m_countRequest.Get(), m_host.Get()},
                                                 static_cast<DWORD>(deadline - now));
        if (which == 0) return true;
        if (which == 1) {
            PublishCounts();
            SetEvent(m_countReady.Get());
            continue;
        }
        return false;  // the host ended, or the time ran out
    }
}

bool HostLink::WaitForIdle(DWORD timeoutMs) {
    if (!Linked()) return true;
    return WaitFor(m_idle.Get(), timeoutMs);
}

bool HostLink::Pause(DWORD timeoutMs) {
    if (!Linked()) return true;
    PublishCounts();
    SetEvent(m_paused.Get());
    return WaitFor(m_resume.Get(), timeoutMs);
}

void HostLink::Serve(DWORD timeoutMs) {
    if (!Linked()) {
        session::PumpingWait({}, timeoutMs);
        return;
    }
    // Nothing signals this event: the wait only serves until the time is up.
    session::Handle never(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    WaitFor(never.Get(), timeoutMs);
}

}  // namespace vx::simulator
