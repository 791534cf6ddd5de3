#include "session/session_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <thread>

#include "common/executable_folder.h"
#include "common/line_words.h"
#include "platform/com_types.h"

namespace vx::test::session {
namespace {

constexpr wchar_t kAddInDll[] = L"VuriRirivIriZaZUD.dll";
constexpr wchar_t kNullAddInDll[] = L"nulladdin.dll";
constexpr char kAddinsKey[] = "Software\\Microsoft\\Office\\Excel\\Addins\\";

std::wstring Quote(const std::wstring& text) { return L"\"" + text + L"\""; }

void ExpectRan(const ProcessResult& result, const std::wstring& what) {
    EXPECT_FALSE(result.timedOut) << ToAnsi(what);
    EXPECT_EQ(result.exitCode, 0u) << ToAnsi(what) << "\n" << result.output;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

bool StartsWith(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

double NumberAfter(const std::string& line, const std::string& key) {
    const size_t at = line.find(key);
    return at == std::string::npos ? -1 : std::atof(line.c_str() + at + key.size());
}

}  // namespace

ProcessResult RunProcess(const std::wstring& commandLine, DWORD timeoutMs) {
    ProcessResult result;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        result.exitCode = static_cast<DWORD>(-1);
        return result;
    }
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process{};
    std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
    line.push_back(L'\0');
    // Whatever the program starts goes when the job does.
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job) SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                                        nullptr, &startup, &process);
    const DWORD startError = started ? 0 : GetLastError();
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        if (job) CloseHandle(job);
        result.exitCode = static_cast<DWORD>(-1);
        result.output = "cannot start (error " + std::to_string(startError) + "): " + ToAnsi(commandLine);
        return result;
    }
    if (job) AssignProcessToJobObject(job, process.hProcess);
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    std::thread reader([&] {
        char buffer[4096];
        DWORD read = 0;
        while (ReadFile(readEnd, buffer, sizeof buffer, &read, nullptr) && read) result.output.append(buffer, read);
    });
    if (WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_TIMEOUT) {
        result.timedOut = true;
        if (job) TerminateJobObject(job, 1);
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, 5000);
    }
    GetExitCodeProcess(process.hProcess, &result.exitCode);
    // The pipe closes when the last process that holds its end (the program
    // and what it started) is gone.
    if (job) {
        CloseHandle(job);
        job = nullptr;
    }
    reader.join();
    CloseHandle(readEnd);
    CloseHandle(process.hProcess);
    return result;
}

ProcessResult RunBuilt(const std::wstring& program, const std::wstring& arguments, DWORD timeoutMs) {
    return RunProcess(Quote(kit::ExecutableFolder() + L"\\" + program) + L" " + arguments, timeoutMs);
}

// ---- the transcript -------------------------------------------------------------------

bool ControlLine::Has(const std::string& flag) const {
    return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

const Transcript::Step* Transcript::FindStep(const std::string& prefix, int from) const {
    for (const Step& step : steps) {
        if (step.number >= from && StartsWith(step.text, prefix)) return &step;
    }
    return nullptr;
}

const Transcript::Step& Transcript::StepAt(int number) const {
    static const Step kNone;
    for (const Step& step : steps) {
        if (step.number == number) return step;
    }
    return kNone;
}

bool Transcript::StartUpHas(const std::string& text) const {
    return std::any_of(startUp.begin(), startUp.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

bool Transcript::Has(const Step& step, const std::string& text) {
    return std::any_of(step.lines.begin(), step.lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

double Transcript::TimeMs(const Step& step) {
    for (const std::string& line : step.lines) {
        if (StartsWith(line, "  time: ")) return NumberAfter(line, "time: ");
    }
    return -1;
}

double Transcript::SlowestCallbackMs(const Step& step) {
    for (const std::string& line : step.lines) {
        if (StartsWith(line, "  callbacks: ")) return NumberAfter(line, "slowest ");
    }
    return 0;
}

long Transcript::NodeCalls(const Step& step) {
    for (const std::string& line : step.lines) {
        if (StartsWith(line, "  node calls ")) return static_cast<long>(NumberAfter(line, "node calls "));
    }
    return -1;
}

std::vector<std::string> Transcript::SimulatorLines(const Step& step) {
    std::vector<std::string> lines;
    for (const std::string& line : step.lines) {
        if (StartsWith(line, "  sim: ")) lines.push_back(line.substr(7));
    }
    return lines;
}

std::optional<CellLine> Transcript::CellAfter(int step, const std::string& workbook, const std::string& sheet,
                                              const std::string& cell) const {
    static const std::regex kCell(
        R"(^  cell \[([^\]]+)\]([^!]+)!([A-Z]+[0-9]+): name (\S+), border (?:(0x[0-9A-F]+) (\S+)|mixed \(top ([^,]+), left ([^,]+), bottom ([^,]+), right ([^)]+)\)), font (0x[0-9A-F]+), comment (.*)$)");
    const std::string cleared = "  cell [" + workbook + "]" + sheet + "!" + cell + ": cleared";
    const char* const sides[] = {"top", "left", "bottom", "right"};
    std::optional<CellLine> state;
    for (const Step& each : steps) {
        if (each.number > step) break;
        for (const std::string& line : each.lines) {
            if (line == "  workbook " + workbook + ": closed") state.reset();
            if (line == cleared) {
                state = CellLine{"none", "0x000000", "none", "0x000000", std::nullopt};
                for (const char* side : sides) state->edges[side] = "0x000000 none";
            }
            std::smatch match;
            if (!std::regex_match(line, match, kCell)) continue;
            if (match[1] != workbook || match[2] != sheet || match[3] != cell) continue;
            CellLine parsed{match[4], "mixed", "mixed", match[11], std::nullopt};
            if (match[5].matched) {
                parsed.border = match[5];
                parsed.lineStyle = match[6];
                for (const char* side : sides) parsed.edges[side] = parsed.border + " " + parsed.lineStyle;
            } else {
                for (int i = 0; i < 4; ++i) parsed.edges[sides[i]] = match[7 + i];
            }
            if (match[12] != "none") {
                const std::vector<std::string> words = vx::lines::Words(match[12].str());
                parsed.comment = words.empty() ? std::string() : words[0];
            }
            state = parsed;
        }
    }
    return state;
}

std::optional<ControlLine> Transcript::ControlAfter(int step, const std::string& id) const {
    std::optional<std::string> last;
    auto scan = [&](const std::vector<std::string>& lines) {
        for (const std::string& line : lines) {
            if (!StartsWith(line, "  ribbon: ")) continue;
            const std::vector<std::string> words = vx::lines::Words(line);
            if (words.size() >= 3 && words[2] == id) last = line;
        }
    };
    scan(startUp);
    for (const Step& each : steps) {
        if (each.number > step) break;
        scan(each.lines);
    }
    if (!last) return std::nullopt;
    static const std::vector<std::string> kValued = {"label", "screentip", "supertip", "text", "image"};
    ControlLine control;
    const std::vector<std::string> words = vx::lines::Words(*last);
    for (size_t i = 3; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "items" && i + 1 < words.size()) {
            const int count = std::atoi(words[++i].c_str());
            for (int n = 0; n < count && i + 1 < words.size(); ++n) control.items.push_back(words[++i]);
        } else if (std::find(kValued.begin(), kValued.end(), word) != kValued.end() && i + 1 < words.size()) {
            control.values[word] = words[++i];
        } else {
            control.flags.push_back(word);
        }
    }
    return control;
}

Transcript RunSession(const std::string& sessionPath, DWORD timeoutMs) {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring page = std::wstring(temp) + L"vx_session.html";
    const ProcessResult run = RunBuilt(L"excelhost.exe", Quote(ToWide(sessionPath)) + L" " + Quote(L"/page:" + page),
                                       timeoutMs);
    Transcript transcript;
    transcript.output = run.output;
    transcript.exitCode = run.exitCode;
    transcript.timedOut = run.timedOut;
    static const std::regex kStep(R"(^step ([0-9]+): (.*)$)");
    for (const std::string& line : Lines(run.output)) {
        std::smatch match;
        if (std::regex_match(line, match, kStep)) {
            transcript.steps.push_back({std::stoi(match[1]), match[2], {}});
        } else if (transcript.steps.empty()) {
            transcript.startUp.push_back(line);
        } else {
            transcript.steps.back().lines.push_back(line);
        }
    }
    return transcript;
}

std::string LibraryText(int number) {
    // The library needs its strings library from its own folder.
    static HMODULE library = LoadLibraryExW((kit::ExecutableFolder() + L"\\uitextres\\uitextres.dll").c_str(), nullptr,
                                            LOAD_WITH_ALTERED_SEARCH_PATH);
    using Lookup = const char*(__cdecl*)(int);
    auto lookup = library ? reinterpret_cast<Lookup>(reinterpret_cast<void*>(GetProcAddress(library, "GetSorResStringEx")))
                          : nullptr;
    return lookup ? lookup(number) : std::string();
}

// ---- registrations ------------------------------------------------------------------

void SessionTest::SetUpTestSuite() {
    ExpectRan(RunBuilt(L"siminstall.exe", L"/install"), L"siminstall /install");
    ExpectRan(RunProcess(L"regsvr32.exe /s " + Quote(kit::ExecutableFolder() + L"\\" + kAddInDll), 60000),
              L"regsvr32 add-in");
    ExpectRan(RunProcess(L"regsvr32.exe /s " + Quote(kit::ExecutableFolder() + L"\\" + kNullAddInDll), 60000),
              L"regsvr32 nulladdin");
}

void SessionTest::TearDownTestSuite() {
    ExpectRan(RunProcess(L"regsvr32.exe /s /u " + Quote(kit::ExecutableFolder() + L"\\" + kNullAddInDll), 60000),
              L"regsvr32 /u nulladdin");
    ExpectRan(RunProcess(L"regsvr32.exe /s /u " + Quote(kit::ExecutableFolder() + L"\\" + kAddInDll), 60000),
              L"regsvr32 /u add-in");
    ExpectRan(RunBuilt(L"siminstall.exe", L"/uninstall"), L"siminstall /uninstall");
}

bool SessionTest::HasRibbon(const Transcript& transcript) {
    return transcript.StartUpHas("ribbon VuriRirivIriZaZUD64.MMConnectExcel.38: ");
}

std::optional<DWORD> LoadBehavior(const std::string& progId) {
    DWORD value = 0, size = sizeof value;
    if (RegGetValueA(HKEY_CURRENT_USER, (kAddinsKey + progId).c_str(), "LoadBehavior", RRF_RT_REG_DWORD, nullptr,
                     &value, &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return value;
}

void SetAddInKey(const std::string& progId, DWORD loadBehavior) {
    ASSERT_EQ(RegSetKeyValueA(HKEY_CURRENT_USER, (kAddinsKey + progId).c_str(), "LoadBehavior", REG_DWORD,
                              &loadBehavior, sizeof loadBehavior),
              ERROR_SUCCESS);
}

void DeleteAddInKey(const std::string& progId) { RegDeleteTreeA(HKEY_CURRENT_USER, (kAddinsKey + progId).c_str()); RegDeleteKeyA(HKEY_CURRENT_USER, (kAddinsKey + progId).c_str()); }

}  // namespace vx::test::session
