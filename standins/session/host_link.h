// The simulator's end of the session link with the Excel host (see
// session_link.h): pauses, waiting for the host's ribbon refresh, and the
// node-call counts it publishes on request.
#pragma once

#include <windows.h>

#include <optional>

#include "session/session_link.h"

namespace vx::session {

class HostLink {
public:
    // Without a host (process id 0) every wait answers at once. countsNow
    // tells the counts to publish.
    HostLink(DWORD hostProcessId, NodeCallCounts (*countsNow)());
    HostLink(const HostLink&) = delete;
    HostLink& operator=(const HostLink&) = delete;

    bool Linked() const noexcept { return m_link.has_value(); }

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

    NodeCallCounts (*m_countsNow)();
    Handle m_host;
    std::optional<LinkObjects> m_link;
};

}  // namespace vx::session
