#include "load_time.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "common/executable_folder.h"
#include "platform/com_types.h"
#include "platform/registry_key.h"

namespace vx::bench {
namespace {

constexpr DWORD kProgramTimeoutMs = 60000;
constexpr char kAddInProgId[] = "VuriRirivIriZaZUD64.MMConnectExcel.38";
constexpr char kFloorProgId[] = "VxFloorAddin.Connect";
constexpr char kNullProgId[] = "VxNullAddin.Connect";
constexpr char kAddinsKey[] = "Software\\Microsoft\\Office\\Excel\\Addins\\";

struct ProgramRun {
    DWORD exitCode = STILL_ACTIVE;
    std::string output;
};

// Runs a command line with its output going to a file, and reads it back.
ProgramRun RunProgram(const std::string& commandLine, const std::string& outputPath) {
    ProgramRun run;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE output = CreateFileA(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (output == INVALID_HANDLE_VALUE) return run;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output;
    startup.hStdError = output;
    PROCESS_INFORMATION process{};
    std::string line = commandLine;
    if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        CloseHandle(process.hThread);
        if (WaitForSingleObject(process.hProcess, kProgramTimeoutMs) != WAIT_OBJECT_0)
            TerminateProcess(process.hProcess, 1);
        GetExitCodeProcess(process.hProcess, &run.exitCode);
        CloseHandle(process.hProcess);
    }
    CloseHandle(output);
    std::ifstream file(outputPath, std::ios::binary);
    run.output.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return run;
}

std::string Quote(const std::string& path) { return "\"" + path + "\""; }

void SetAddInKey(const std::string& progId, const std::string& name) {
    RegKey key;
    const std::string path = kAddinsKey + progId;
    if (key.Create(HKEY_CURRENT_USER, path.c_str(), KEY_WRITE) != ERROR_SUCCESS) return;
    const DWORD loadAtStart = 3;
    RegSetValueExA(key.Get(), "FriendlyName", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                   static_cast<DWORD>(name.size() + 1));
    RegSetValueExA(key.Get(), "Description", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                   static_cast<DWORD>(name.size() + 1));
    RegSetValueExA(key.Get(), "LoadBehavior", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&loadAtStart), sizeof loadAtStart);
}

void DeleteAddInKey(const std::string& progId) { RegDeleteKeyA(HKEY_CURRENT_USER, (kAddinsKey + progId).c_str()); }

// The time that the host printed for the add-in: "add-in PROGID: loaded in
// 12.3 ms (...)"; negative when it printed none.
double LoadedIn(const std::string& output, const std::string& progId) {
    const std::string marker = "add-in " + progId + ": loaded in ";
    const size_t at = output.find(marker);
    if (at == std::string::npos) return -1;
    return std::atof(output.c_str() + at + marker.size());
}

// The parts in the parentheses after the time: "create 1.2, OnConnection
// 0.3, ..., ribbon 9.1: GetCustomUI 0.1, ...; besides, the host reading the
// pictures 2.0".
LoadTimes::Parts LoadedParts(const std::string& output, const std::string& progId) {
    LoadTimes::Parts parts;
    const std::string marker = "add-in " + progId + ": loaded in ";
    const size_t at = output.find(marker);
    if (at == std::string::npos) return parts;
    const size_t open = output.find('(', at);
    const size_t close = output.find(')', open);
    const size_t line = output.find('\n', at);
    if (open == std::string::npos || close == std::string::npos || (line != std::string::npos && close > line))
        return parts;
    std::string inside = output.substr(open + 1, close - open - 1);
    for (const char* separator : {": ", "; "})
        for (size_t at; (at = inside.find(separator)) != std::string::npos;) inside.replace(at, 2, ", ");
    size_t from = 0;
    while (from < inside.size()) {
        size_t to = inside.find(", ", from);
        if (to == std::string::npos) to = inside.size();
        const std::string item = inside.substr(from, to - from);
        const size_t blank = item.find_last_of(' ');
        if (blank != std::string::npos) parts.emplace_back(item.substr(0, blank), std::atof(item.c_str() + blank + 1));
        from = to + 2;
    }
    return parts;
}

}  // namespace

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

LoadTimes MeasureLoadToRibbonReady(int rounds, const std::string& folder) {
    LoadTimes times;
    const std::string bin = kit::ExecutableFolderA();
    const std::string addIn = bin + "\\VuriRirivIriZaZUD.dll";
    const std::string floorAddIn = bin + "\\flooraddin.dll";
    const std::string nullAddIn = bin + "\\nulladdin.dll";
    const std::string output = folder + "\\program.txt";
    const std::string session = folder + "\\load.session";
    std::ofstream(session, std::ios::binary) << "quit\n";

    auto run = [&](const std::string& commandLine) {
        ProgramRun result = RunProgram(commandLine, output);
        if (result.exitCode != 0 && times.error.empty())
            times.error = commandLine + " ended with " + std::to_string(result.exitCode) + ":\n" + result.output;
        return result;
    };
    run(Quote(bin + "\\siminstall.exe") + " /install");
    run("regsvr32.exe /s " + Quote(addIn));
    run("regsvr32.exe /s " + Quote(floorAddIn));
    run("regsvr32.exe /s " + Quote(nullAddIn));
    const std::string host = Quote(bin + "\\excelhost.exe") + " " + Quote(session) + " " +
                             Quote("/page:" + folder + "\\load.html");
    for (int round = 0; round < rounds && times.error.empty(); ++round) {
        // One add-in at a time: the add-in, the floor and the baseline in turn.
        struct Measured {
            const char* progId;
            const char* name;
            std::vector<double>& ms;
            std::vector<LoadTimes::Parts>& parts;
        };
        const Measured turns[] = {{kAddInProgId, "Velmora", times.product, times.productParts},
                                  {kFloorProgId, "Floor", times.floor, times.floorParts},
                                  {kNullProgId, "Null", times.baseline, times.baselineParts}};
        for (const Measured& turn : turns) {
            for (const char* other : {kAddInProgId, kFloorProgId, kNullProgId})
                if (other != turn.progId) DeleteAddInKey(other);
            SetAddInKey(turn.progId, turn.name);
            const ProgramRun result = run(host);
            const double ms = LoadedIn(result.output, turn.progId);
            if (ms < 0 && times.error.empty()) times.error = "the host loaded no add-in:\n" + result.output;
            turn.ms.push_back(ms);
            turn.parts.push_back(LoadedParts(result.output, turn.progId));
        }
    }
    DeleteAddInKey(kFloorProgId);
    DeleteAddInKey(kNullProgId);
    RunProgram("regsvr32.exe /s /u " + Quote(nullAddIn), output);
    RunProgram("regsvr32.exe /s /u " + Quote(floorAddIn), output);
    RunProgram("regsvr32.exe /s /u " + Quote(addIn), output);
    RunProgram(Quote(bin + "\\siminstall.exe") + " /uninstall", output);
    return times;
}

}  // namespace vx::bench
