// The simulator's end of the session link with the Excel host (see
// excelhost/session_link.h): pauses, waiting for the host's ribbon refresh,
// and the node-call counts it publishes on request.
#pragma once

#include <windows.h>

#include "excelhost/session_link.h"

namespace vx::simulator {

class HostLink {
public:
    // Without a host (process id 0) every wait answers at once.
    explicit HostLink(DWORD hostProcessId);
    HostLink(const HostLink&) = delete;
    HostLink& operator=(const HostLink&) = delete;
    ~HostLink();

    bool Linked() const noexcept { return m_hostProcessId != 0; }

    // Serves calls until the host has no ribbon refresh due; false when the
    // time ran out or the host went away.
    bool WaitForIdle(DWORD timeoutMs);
    // Tells the host that the script paused and serves calls until the host
    // says go on; false when the time ran out or the host went away.
    bool Pause(DWORD timeoutMs);
    // Serves calls for a while, answering count requests.
    void Serve(DWORD timeoutMs);
    // Publishes the counts without being asked (before the simulator ends).
    void Publish() noexcept { PublishCounts(); }

private:
    // Waits for target, answering count requests meanwhile; false on time-out
    // or when the host process ended.
    bool WaitFor(HANDLE target, DWORD timeoutMs);
    void PublishCounts() noexcept;

    DWORD m_hostProcessId;
    session::Handle m_host;
    session::Handle m_paused;
    session::Handle m_resume;
    session::Handle m_idle;
    session::Handle m_countRequest;
    session::Handle m_countReady;
    session::Handle m_mapping;
    session::NodeCallCounts* m_counts = nullptr;
};

}  // namespace vx::simulator
