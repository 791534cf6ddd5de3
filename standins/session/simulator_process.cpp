#include "session/simulator_process.h"

#include <vector>

#include "common/executable_folder.h"
#include "platform/com_types.h"

namespace vx::session {
namespace {

constexpr DWORD kCountTimeoutMs = 5000;

// The simulator writes its lines into the host's own output, so that one
// transcript holds both sides in the order they happened.
void InheritStandardHandles(STARTUPINFOW& startup) {
    startup.dwFlags |= STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
        if (handle && handle != INVALID_HANDLE_VALUE) SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
}

}  // namespace

SimulatorProcess::SimulatorProcess() : m_link(GetCurrentProcessId(), FILE_MAP_READ) {}

SimulatorProcess::~SimulatorProcess() {
    if (Running()) Terminate();
}

bool SimulatorProcess::Start(const std::string& script, const SimulatorOptions& options, std::string& error) {
    const std::wstring exe = kit::ExecutableFolder() + L"\\simulator.exe";
    std::wstring command = L"\"" + exe + L"\" \"/script:" + ToWide(script) + L"\" /host:" +
                           std::to_wstring(GetCurrentProcessId());
    if (options.lateBound) command += L" /late-bound";
    if (options.exitAt > 0) command += L" /exit-at:" + std::to_wstring(options.exitAt);
    if (options.exitDuring > 0) command += L" /exit-during:" + std::to_wstring(options.exitDuring);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    InheritStandardHandles(startup);
    PROCESS_INFORMATION process{};
    std::vector<wchar_t> line(command.begin(), command.end());
    line.push_back(L'\0');
    if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        error = "simulator.exe cannot be started (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    CloseHandle(process.hThread);
    m_process = Handle(process.hProcess);
    return true;
}

bool SimulatorProcess::Running() const noexcept {
    return m_process && WaitForSingleObject(m_process.Get(), 0) == WAIT_TIMEOUT;
}

DWORD SimulatorProcess::ExitCode() const noexcept {
    DWORD code = STILL_ACTIVE;
    if (m_process) GetExitCodeProcess(m_process.Get(), &code);
    return code;
}

SimulatorProcess::Outcome SimulatorProcess::WaitForPause(DWORD timeoutMs,
                                                          const std::function<void()>& afterMessage) {
    if (!Running()) return Outcome::Exited;
    const DWORD which = PumpingWait({m_link.paused.Get(), m_process.Get()}, timeoutMs, afterMessage);
    if (which == 0) return Outcome::Paused;
    if (which == 1) return Outcome::Exited;
    return Outcome::TimedOut;
}

void SimulatorProcess::Resume() { SetEvent(m_link.resume.Get()); }

SimulatorProcess::Outcome SimulatorProcess::WaitForExit(DWORD timeoutMs, const std::function<void()>& afterMessage) {
    if (!m_process) return Outcome::Exited;
    const DWORD which = PumpingWait({m_process.Get()}, timeoutMs, afterMessage);
    return which == 0 ? Outcome::Exited : Outcome::TimedOut;
}

void SimulatorProcess::Terminate() noexcept {
    if (!m_process) return;
    TerminateProcess(m_process.Get(), 1);
    WaitForSingleObject(m_process.Get(), 5000);
}

void SimulatorProcess::SetIdle(bool idle) noexcept {
    if (idle) {
        SetEvent(m_link.idle.Get());
    } else {
        ResetEvent(m_link.idle.Get());
    }
}

std::optional<NodeCallCounts> SimulatorProcess::Counts(const std::function<void()>& afterMessage) {
    if (!Running() || !m_link.counts) return std::nullopt;
    SetEvent(m_link.countRequest.Get());
    const DWORD which = PumpingWait({m_link.countReady.Get(), m_process.Get()}, kCountTimeoutMs, afterMessage);
    if (which != 0) return std::nullopt;
    return *m_link.counts;
}

std::optional<NodeCallCounts> SimulatorProcess::LastPublished() const {
    if (!m_link.counts) return std::nullopt;
    return *m_link.counts;
}

}  // namespace vx::session
