#include "cross_process.h"

#include <chrono>
#include <fstream>

#include "actions.h"
#include "node_road.h"
#include "common/executable_folder.h"
#include "common/line_words.h"
#include "platform/identities.h"
#include "session/session_link.h"
#include "session/simulator_process.h"

namespace vx::bench {
namespace {

constexpr DWORD kPauseTimeoutMs = 60000;
constexpr DWORD kExitTimeoutMs = 30000;

bool Write(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
    return static_cast<bool>(file);
}

std::string ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The simulator's lines go to a file of their own, read back on failure.
class RedirectedOutput {
public:
    explicit RedirectedOutput(const std::string& path) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        m_file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (m_file == INVALID_HANDLE_VALUE) return;
        m_out = GetStdHandle(STD_OUTPUT_HANDLE);
        m_err = GetStdHandle(STD_ERROR_HANDLE);
        SetStdHandle(STD_OUTPUT_HANDLE, m_file);
        SetStdHandle(STD_ERROR_HANDLE, m_file);
    }
    ~RedirectedOutput() {
        if (m_file == INVALID_HANDLE_VALUE) return;
        SetStdHandle(STD_OUTPUT_HANDLE, m_out);
        SetStdHandle(STD_ERROR_HANDLE, m_err);
        CloseHandle(m_file);
    }
    RedirectedOutput(const RedirectedOutput&) = delete;
    RedirectedOutput& operator=(const RedirectedOutput&) = delete;

private:
    HANDLE m_file = INVALID_HANDLE_VALUE;
    HANDLE m_out = nullptr;
    HANDLE m_err = nullptr;
};

// The Application of the world as Excel's running Application, where the
// simulator looks for it.
class ActiveApplication {
public:
    explicit ActiveApplication(IDispatch* application) {
        m_hr = RegisterActiveObject(application, session::CLSID_ExcelApplication, ACTIVEOBJECT_STRONG, &m_cookie);
    }
    ~ActiveApplication() {
        if (SUCCEEDED(m_hr)) RevokeActiveObject(m_cookie, nullptr);
    }
    ActiveApplication(const ActiveApplication&) = delete;
    ActiveApplication& operator=(const ActiveApplication&) = delete;
    HRESULT Status() const { return m_hr; }

private:
    DWORD m_cookie = 0;
    HRESULT m_hr;
};

}  // namespace

MarshallingLibraries::MarshallingLibraries() {
    struct Library {
        const GUID& libid;
        const wchar_t* file;
    };
    const Library libraries[] = {
        {LIBID_SimNodeLib, L"simnode.tlb"},
        {LIBID_VuriRirivIriZaZUDLib, L"VuriRirivIriZaZUD.dll"},  // embedded as its TYPELIB resource
    };
    for (const Library& library : libraries) {
        ComPtr<ITypeLib> loaded;
        TLIBATTR* attributes = nullptr;
        std::wstring path = kit::ExecutableFolder() + L"\\" + library.file;
        if (FAILED(LoadTypeLibEx(path.c_str(), REGKIND_NONE, loaded.Put())) ||
            FAILED(loaded->GetLibAttr(&attributes))) {
            m_error = "cannot load " + ToAnsi(std::wstring_view(library.file));
            continue;
        }
        ComPtr<ITypeLib> registered;
        const bool already = SUCCEEDED(LoadRegTypeLib(library.libid, attributes->wMajorVerNum,
                                                      attributes->wMinorVerNum, attributes->lcid, registered.Put()));
        loaded->ReleaseTLibAttr(attributes);
        if (already) continue;
        if (FAILED(RegisterTypeLib(loaded.Get(), path.data(), nullptr))) {
            m_error = "cannot register " + ToAnsi(std::wstring_view(library.file));
            continue;
        }
        m_registered.push_back(loaded);
    }
}

MarshallingLibraries::~MarshallingLibraries() {
    for (const ComPtr<ITypeLib>& library : m_registered) {
        TLIBATTR* attributes = nullptr;
        if (FAILED(library->GetLibAttr(&attributes))) continue;
        UnRegisterTypeLib(attributes->guid, attributes->wMajorVerNum, attributes->wMinorVerNum, attributes->lcid,
                          attributes->syskind);
        library->ReleaseTLibAttr(attributes);
    }
}

TimedRun RunAcrossProcesses(const GeneratedBlock& block, Side side, NodeRoad road, const std::string& folder) {
    TimedRun run;
    const std::string blockPath = folder + "\\bench.blk";
    const std::string scriptPath = folder + "\\bench.sim";
    const std::string workbookPath = folder + "\\Calc1.xlsx";
    const std::string outputPath = folder + "\\simulator.txt";
    if (!Write(blockPath, block.text) ||
        !Write(scriptPath, "block " + lines::Word(blockPath) + "\nworkbook " + lines::Word(workbookPath) +
                               "\nconnect\nhand over\npause\n")) {
        run.error = "cannot write the simulator's files in " + folder;
        return run;
    }

    World world(block, side, BlockPlace::Simulator, workbookPath, road);
    ActiveApplication active(world.Application());
    if (FAILED(active.Status())) {
        run.error = "the Application cannot be registered as the active object";
        return run;
    }
    session::SimulatorProcess simulator;
    {
        RedirectedOutput output(outputPath);
        if (!simulator.Start(scriptPath, 0, run.error)) return run;
    }
    if (simulator.WaitForPause(kPauseTimeoutMs, [] {}) != session::SimulatorProcess::Outcome::Paused ||
        !world.TakeHandedOverBlock()) {
        simulator.Terminate();
        run.error = "the simulator did not hand its block over:\n" + ReadAll(outputPath);
        return run;
    }

    for (const UserAction& action : UserActions(block)) {
        if (action.prepare) action.prepare(world);
        const auto start = std::chrono::steady_clock::now();
        action.act(world);
        run.ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    run.state = world.State();

    // The proxies go while the simulator still serves their releases.
    world.Release();
    simulator.Resume();
    if (simulator.WaitForExit(kExitTimeoutMs, [] {}) != session::SimulatorProcess::Outcome::Exited) {
        simulator.Terminate();
        run.error = "the simulator did not end:\n" + ReadAll(outputPath);
    } else if (simulator.ExitCode() != 0) {
        run.error = "the simulator ended with exit code " + std::to_string(simulator.ExitCode()) + ":\n" +
                    ReadAll(outputPath);
    }
    return run;
}

}  // namespace vx::bench
