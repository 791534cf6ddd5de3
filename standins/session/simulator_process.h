// The simulator as the host sees it: a process it starts with a script, that
// it lets run to its next pause, and whose node-call counts it asks for after
// each step (see session_link.h).
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "session/session_link.h"

namespace vx::session {

// How the simulator is told to run (its command line).
struct SimulatorOptions {
    int exitAt = 0;      // > 0: it ends abruptly before that step of its script
    int exitDuring = 0;  // > 0: it ends abruptly while that step's request is in progress
    bool lateBound = false;  // it calls the add-in through IDispatch only
};

class SimulatorProcess {
public:
    SimulatorProcess();
    ~SimulatorProcess();
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    // Starts simulator.exe (beside the host) with the script and options. A
    // simulator that has ended may be followed by a new one.
    bool Start(const std::string& script, const SimulatorOptions& options, std::string& error);
    bool Start(const std::string& script, int exitAt, std::string& error) {
        return Start(script, SimulatorOptions{exitAt}, error);
    }
    bool Started() const noexcept { return static_cast<bool>(m_process); }
    bool Running() const noexcept;
    DWORD ExitCode() const noexcept;

    enum class Outcome { Paused, Exited, TimedOut };
    // Serves calls until the simulator pauses or ends; afterMessage runs
    // after every message dispatched meanwhile.
    Outcome WaitForPause(DWORD timeoutMs, const std::function<void()>& afterMessage);
    // Lets a paused simulator go on.
    void Resume();
    Outcome WaitForExit(DWORD timeoutMs, const std::function<void()>& afterMessage);
    void Terminate() noexcept;

    // The ribbon-refresh gate the simulator waits on after its requests.
    void SetIdle(bool idle) noexcept;
    // The simulator's counts now; empty when it does not answer.
    std::optional<NodeCallCounts> Counts(const std::function<void()>& afterMessage);
    // What the simulator published last, also after it ended.
    std::optional<NodeCallCounts> LastPublished() const;

private:
    LinkObjects m_link;
    Handle m_process;
};

}  // namespace vx::session
