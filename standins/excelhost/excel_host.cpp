#include "excelhost/excel_host.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "common/line_words.h"
#include "platform/ansi_text.h"
#include "session/script_words.h"

namespace vx::host {
namespace {

constexpr DWORD kSimulatorPauseTimeoutMs = 60000;
constexpr DWORD kSimulatorExitTimeoutMs = 30000;
using session::kAbruptExitCode;
constexpr int kMaxRefreshRounds = 4;

std::string Hex(std::uint32_t colour) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%06X", static_cast<unsigned>(colour));
    return text;
}

std::string LineStyleName(long style) {
    switch (style) {
    case xlDouble: return "double";
    case xlLineStyleNone: return "none";
    case xlContinuous: return "continuous";
    default: return std::to_string(style);
    }
}

std::string EdgeText(const excel::EdgeState& edge) { return Hex(edge.color) + " " + LineStyleName(edge.lineStyle); }

// The border as one colour and style when the four edges agree; otherwise
// "mixed" and each edge (neighbouring cells share their edges).
std::string BorderText(const CellView& cell) {
    if (cell.borderLineStyle != excel::kMixedLineStyle && cell.borderColor != excel::kMixedColor) {
        return Hex(cell.borderColor) + " " + LineStyleName(cell.borderLineStyle);
    }
    return "mixed (top " + EdgeText(cell.top) + ", left " + EdgeText(cell.left) + ", bottom " +
           EdgeText(cell.bottom) + ", right " + EdgeText(cell.right) + ")";
}

std::string CellText(const CellView& cell) {
    return "name " + (cell.name.empty() ? std::string("none") : cell.name) + ", border " + BorderText(cell) +
           ", font " + Hex(cell.fontColor) + ", comment " +
           (cell.comment ? lines::Quote(*cell.comment) : std::string("none"));
}

// What the add-in wrote on a cell, leaving out what the workbook file shows.
bool SameMarks(const CellView& a, const CellView& b) {
    return a.name == b.name && a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right &&
           a.fontColor == b.fontColor && a.comment == b.comment;
}

std::string ControlLine(const RibbonControl& control) {
    std::string line = "ribbon: " + control.kind + " " + control.id;
    if (!control.label.empty()) line += " " + lines::Quote(control.label);
    const ControlState& state = control.state;
    auto text = [](const char* what, const std::optional<std::string>& value) {
        return std::string(" ") + what + " " + (value ? lines::Quote(*value) : std::string("unanswered"));
    };
    for (const auto& [attribute, callback] : control.callbacks) {
        if (attribute == "getVisible") {
            line += state.visible ? (*state.visible ? " visible" : " hidden") : " visible unanswered";
        } else if (attribute == "getEnabled") {
            line += state.enabled ? (*state.enabled ? " enabled" : " disabled") : " enabled unanswered";
        } else if (attribute == "getLabel") {
            line += text("label", state.label);
        } else if (attribute == "getScreentip") {
            line += text("screentip", state.screentip);
        } else if (attribute == "getSupertip") {
            line += text("supertip", state.supertip);
        } else if (attribute == "getText") {
            line += text("text", state.text);
        } else if (attribute == "getItemCount") {
            const size_t count = state.items ? state.items->size() : 0;
            line += " items " + std::to_string(count) + (count ? ":" : "");
            if (state.items) {
                for (const std::string& item : *state.items) line += " " + lines::Quote(item);
            }
        } else if (attribute == "getImage") {
            if (state.image) {
                line += " image " + std::to_string(state.image->width) + "x" + std::to_string(state.image->height);
            } else {
                auto other = state.others.find("getImage");
                line += other != state.others.end() ? " image " + lines::Quote(other->second) : " image none";
            }
        } else if (attribute.compare(0, 3, "get") == 0 && attribute.compare(0, 7, "getItem") != 0) {
            auto other = state.others.find(attribute);
            line += " " + attribute + " " + (other != state.others.end() ? lines::Quote(other->second) : "unanswered");
        }
    }
    return line;
}

}  // namespace

ExcelHost::ExcelHost(std::string sessionPath, std::string pagePath)
    : m_sessionPath(std::move(sessionPath)), m_pagePath(std::move(pagePath)) {
    m_addIns = std::make_unique<AddInHost>(
        m_excel, [this](const std::string& line) { Say(line); }, [this](const std::string& what) { Fail(what); },
        [this] { Invalidated(); });
    m_page.title = "Excel session " + m_sessionPath.substr(m_sessionPath.find_last_of("\\/") + 1);
}

ExcelHost::~ExcelHost() = default;

void ExcelHost::Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void ExcelHost::Fail(const std::string& what) {
    ++m_failures;
    m_stepFailures.push_back(what);
    Say("  failure: " + what);
}

// ---- the ribbon ---------------------------------------------------------------------

void ExcelHost::Invalidated() {
    m_dirty = true;
    // The simulator waits on this after each request, so that it never runs
    // ahead of the refresh its request caused.
    m_simulator.SetIdle(false);
}

void ExcelHost::SettleRibbon() {
    if (m_settling) return;
    m_settling = true;
    for (int round = 0; m_dirty && round < kMaxRefreshRounds; ++round) {
        m_dirty = false;
        for (const auto& addIn : m_addIns->AddIns()) {
            if (addIn->ribbon) addIn->ribbon->Refresh(m_excel.ActiveWindow());
        }
    }
    if (m_dirty) Fail("the ribbon was invalidated again while every refresh asked it");
    m_dirty = false;
    m_settling = false;
    m_simulator.SetIdle(true);
}

// Office asks the ribbon again only once the call in progress has returned:
// here, after each message that the host's own waits dispatched.
void ExcelHost::AfterMessage() {
    if (m_dirty) SettleRibbon();
}

RibbonHost* ExcelHost::FirstRibbon() {
    for (const auto& addIn : m_addIns->AddIns()) {
        if (addIn->ribbon && addIn->ribbon->FirstOfKind("comboBox")) return addIn->ribbon.get();
    }
    return nullptr;
}

// ---- the session --------------------------------------------------------------------

void ExcelHost::StartUp() {
    Say("excelhost: session " + m_sessionPath);
    const HRESULT hr = m_excel.RegisterActive();
    if (FAILED(hr)) Fail("the Application cannot be registered as the active object: " + session::HResultText(hr));
    m_addIns->StartUp();
    SettleRibbon();
    PrintDebugLines();
    PrintBoxes();
    PrintRibbon(true);
    for (const auto& addIn : m_addIns->AddIns()) {
        if (addIn->ribbon) addIn->ribbon->TakeStats();
    }
    KeepForPage(0);
    m_page.notes.insert(m_page.notes.end(), m_stepFailures.begin(), m_stepFailures.end());
    m_stepFailures.clear();
    m_stepBoxes.clear();
}

void ExcelHost::Run() {
    StartUp();
    std::vector<session::ScriptLine> lines;
    try {
        lines = session::ReadScript(m_sessionPath);
    } catch (const std::exception& error) {
        Fail(error.what());
    }
    for (const session::ScriptLine& line : lines) {
        ++m_step;
        Say("step " + std::to_string(m_step) + ": " + line.text);
        const auto start = std::chrono::steady_clock::now();
        try {
            RunStep(line.text, line.words);
        } catch (const std::exception& error) {
            Fail(error.what());
        }
        if (m_quit) break;
        AfterStep(m_step, line.text,
                  std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    if (!m_quit) {
        ++m_step;
        Say("step " + std::to_string(m_step) + ": quit (the script ends)");
        Quit();
    }
}

// The steps of a session script, as excel_host.h lists them; each runs with
// the words after its keywords.
void ExcelHost::RunStep(const std::string& text, const std::vector<std::string>& words) {
    using Step = void (*)(ExcelHost&, Arguments);
    static const lines::Verb<Step> kSteps[] = {
        {"open", 1, 1, [](ExcelHost& h, Arguments a) { h.m_excel.Open(session::PathBeside(h.m_sessionPath, a[0])); }},
        {"activate workbook", 1, 1, [](ExcelHost& h, Arguments a) { h.m_excel.ActivateWorkbook(a[0]); }},
        {"activate sheet", 1, 1, [](ExcelHost& h, Arguments a) { h.m_excel.ActivateSheet(a[0]); }},
        {"select", 1, 1, [](ExcelHost& h, Arguments a) { h.m_excel.Select(a[0]); }},
        {"type", 1, 1, [](ExcelHost& h, Arguments a) { h.TypeInComboBox(a[0]); }},
        {"pick", 1, 1, [](ExcelHost& h, Arguments a) { h.PickInComboBox(a[0]); }},
        {"press", 1, 1, [](ExcelHost& h, Arguments a) { h.PressButton(a[0]); }},
        {"answer OK", 0, 0, [](ExcelHost& h, Arguments) { h.ArmAnswer(IDOK); }},
        {"answer Cancel", 0, 0, [](ExcelHost& h, Arguments) { h.ArmAnswer(IDCANCEL); }},
        {"wizard type", 1, 1, [](ExcelHost& h, Arguments a) { h.TypeInWizard(a[0]); }},
        {"wizard OK", 0, 0, [](ExcelHost& h, Arguments) { h.PressInWizard(IDOK); }},
        {"wizard Cancel", 0, 0, [](ExcelHost& h, Arguments) { h.PressInWizard(IDCANCEL); }},
        // Any other wizard step is refused, once there is a dialog to act in.
        {"wizard", 1, lines::kAnyCount,
         [](ExcelHost&, Arguments) {
             WizardDialog();
             throw std::runtime_error("wizard type TEXT, wizard OK or wizard Cancel");
         }},
        {"start simulator", 1, lines::kAnyCount, [](ExcelHost& h, Arguments a) { h.StartSimulator(a); }},
        {"continue simulator", 0, 0, [](ExcelHost& h, Arguments) { h.WaitForSimulator(true); }},
        {"close workbook", 0, 1,
         [](ExcelHost& h, Arguments a) {
             if (!h.m_excel.Close(a.empty() ? std::string() : a[0])) h.Say("  the close was cancelled");
         }},
        {"expect loaded", 1, 1, [](ExcelHost& h, Arguments a) { h.ExpectLoaded(a[0], true); }},
        {"expect not loaded", 1, 1, [](ExcelHost& h, Arguments a) { h.ExpectLoaded(a[0], false); }},
        {"debug on", 0, 0, [](ExcelHost& h, Arguments) { h.m_printDebug = true; }},
        {"debug off", 0, 0, [](ExcelHost& h, Arguments) { h.m_printDebug = false; }},
        {"quit", 0, 0, [](ExcelHost& h, Arguments) { h.Quit(); }},
    };
    const auto step = lines::FindStatement(kSteps, words);
    if (!step) throw std::runtime_error("unknown step: " + text);
    step.verb->action(*this, step.arguments);
}

RibbonHost& ExcelHost::ComboBoxRibbon() {
    RibbonHost* ribbon = FirstRibbon();
    if (!ribbon) throw std::runtime_error("no add-in ribbon has a combo box");
    return *ribbon;
}

void ExcelHost::TypeInComboBox(const std::string& text) {
    if (!ComboBoxRibbon().ChangeText(text, m_excel.ActiveWindow())) throw std::runtime_error("no combo box to type in");
}

void ExcelHost::PickInComboBox(const std::string& item) {
    RibbonHost& ribbon = ComboBoxRibbon();
    const RibbonControl* combo = ribbon.FirstOfKind("comboBox");
    const auto& items = combo->state.items;
    if (!items || std::find(items->begin(), items->end(), item) == items->end()) {
        throw std::runtime_error(item + " is not among the combo box's items");
    }
    ribbon.ChangeText(item, m_excel.ActiveWindow());
}

void ExcelHost::PressButton(const std::string& button) {
    bool pressed = false;
    for (const auto& addIn : m_addIns->AddIns()) {
        if (!pressed && addIn->ribbon) pressed = addIn->ribbon->Press(button, m_excel.ActiveWindow());
    }
    if (!pressed) throw std::runtime_error("no button " + button);
}

void ExcelHost::ArmAnswer(int button) {
    m_boxes.Arm(button);
    m_armedAtStep = m_step;
}

HWND ExcelHost::WizardDialog() {
    HWND dialog = FindDialogWithEdit();
    if (!dialog) throw std::runtime_error("no wizard dialog is open");
    return dialog;
}

void ExcelHost::TypeInWizard(const std::string& text) {
    SetWindowTextA(FindWindowExA(WizardDialog(), nullptr, "Edit", nullptr), text.c_str());
}

void ExcelHost::PressInWizard(int button) {
    HWND dialog = WizardDialog();
    // The dialog belongs to this thread: its procedure runs inside SendMessage.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
}

// start simulator SCRIPT [late bound] [exit abruptly at|during N]
void ExcelHost::StartSimulator(Arguments a) {
    if (m_simulator.Running()) throw std::runtime_error("the simulator is running already");
    session::SimulatorOptions options;
    size_t at = 1;
    if (a.size() >= at + 2 && a[at] == "late" && a[at + 1] == "bound") {
        options.lateBound = true;
        at += 2;
    }
    int exitStep = 0;
    bool during = false;
    if (a.size() == at + 4 && a[at] == "exit" && a[at + 1] == "abruptly" &&
        (a[at + 2] == "at" || a[at + 2] == "during")) {
        exitStep = std::stoi(a[at + 3]);
        during = a[at + 2] == "during";
        at += 4;
    }
    if (at != a.size()) throw std::runtime_error("start simulator SCRIPT [late bound] [exit abruptly at|during N]");
    (during ? options.exitDuring : options.exitAt) = exitStep;
    m_simulatorExitAt = exitStep;
    std::string error;
    if (!m_simulator.Start(session::PathBeside(m_sessionPath, a[0]), options, error)) {
        throw std::runtime_error(error);
    }
    // A new simulator counts its node calls from zero.
    m_lastCounts.reset();
    WaitForSimulator(false);
}

void ExcelHost::ExpectLoaded(const std::string& progId, bool loaded) {
    const AddIn* addIn = m_addIns->Find(progId);
    const bool isLoaded = addIn && addIn->loaded;
    if (isLoaded != loaded) Fail(progId + (loaded ? " is not loaded" : " is loaded"));
}

void ExcelHost::WaitForSimulator(bool resume) {
    if (!m_simulator.Started()) throw std::runtime_error("no simulator was started");
    if (!m_simulator.Running()) throw std::runtime_error("the simulator is not running");
    if (resume) m_simulator.Resume();
    const auto outcome = m_simulator.WaitForPause(kSimulatorPauseTimeoutMs, [this] { AfterMessage(); });
    if (outcome == session::SimulatorProcess::Outcome::Paused) return;
    if (outcome == session::SimulatorProcess::Outcome::TimedOut) {
        Fail("the simulator did not pause within " + std::to_string(kSimulatorPauseTimeoutMs / 1000) + " s");
        return;
    }
    const DWORD code = m_simulator.ExitCode();
    if (m_simulatorExitAt > 0 && code == kAbruptExitCode) {
        Say("  simulator: ended abruptly, as its script was told");
    } else if (code == 0) {
        Say("  simulator: ended (exit code 0)");
    } else {
        Fail("the simulator ended with exit code " + std::to_string(code));
    }
}

void ExcelHost::Quit() {
    m_quit = true;
    if (m_simulator.Running()) {
        const auto outcome = m_simulator.WaitForExit(kSimulatorExitTimeoutMs, [this] { AfterMessage(); });
        if (outcome == session::SimulatorProcess::Outcome::TimedOut) {
            Fail("the simulator was still running at quit; it is ended");
            m_simulator.Terminate();
        } else if (m_simulator.ExitCode() != 0 && !(m_simulatorExitAt > 0 && m_simulator.ExitCode() == kAbruptExitCode)) {
            Fail("the simulator ended with exit code " + std::to_string(m_simulator.ExitCode()));
        }
    }
    // Excel closes its workbooks, with their events, before the add-ins go.
    for (const std::string& name : m_excel.OpenWorkbookNames()) {
        try {
            m_excel.Close(name);
        } catch (const std::exception& error) {
            Fail(error.what());
        }
    }
    SettleRibbon();
    m_addIns->Shutdown();
    PrintDebugLines();
    PrintBoxes();
    m_page.steps.push_back({m_step, "quit", std::exchange(m_stepBoxes, {}), std::exchange(m_stepFailures, {}), -1});
    m_addIns.reset();
    m_excel.Shutdown();
}

void ExcelHost::AfterStep(int number, const std::string& text, double ms) {
    SettleRibbon();
    PrintDebugLines();
    PrintBoxes();
    PrintRibbon(false);
    PrintCells();
    PrintNodeCalls();
    CallbackStats total;
    for (const auto& addIn : m_addIns->AddIns()) {
        if (!addIn->ribbon) continue;
        const CallbackStats stats = addIn->ribbon->TakeStats();
        total.calls += stats.calls;
        if (stats.slowestMs >= total.slowestMs) total = {total.calls, stats.slowestMs, stats.slowest};
    }
    if (total.calls) {
        char slowest[64];
        std::snprintf(slowest, sizeof slowest, "%.1f", total.slowestMs);
        Say("  callbacks: " + std::to_string(total.calls) + ", slowest " + slowest + " ms (" + total.slowest + ")");
    }
    char time[32];
    std::snprintf(time, sizeof time, "%.0f", ms);
    Say("  time: " + std::string(time) + " ms");
    KeepForPage(number);
    m_page.steps.push_back({number, text, std::exchange(m_stepBoxes, {}), std::exchange(m_stepFailures, {}),
                            m_stepNodeCalls});
}

// ---- what each step prints ------------------------------------------------------------

void ExcelHost::PrintRibbon(bool everything) {
    for (const auto& addIn : m_addIns->AddIns()) {
        if (!addIn->ribbon) continue;
        for (const RibbonControl& control : addIn->ribbon->Controls()) {
            const std::string line = ControlLine(control);
            std::string& printed = m_printedControls[addIn->progId + "/" + control.id];
            const bool always = control.kind == "group" || control.kind == "comboBox";
            if (everything || always || printed != line) Say("  " + line);
            printed = line;
        }
    }
}

void ExcelHost::PrintCells() {
    const std::vector<WorkbookView> now = m_excel.View();
    auto findBook = [](const std::vector<WorkbookView>& views, const std::string& name) -> const WorkbookView* {
        for (const WorkbookView& view : views) {
            if (view.name == name) return &view;
        }
        return nullptr;
    };
    for (const WorkbookView& before : m_lastView) {
        if (!findBook(now, before.name)) Say("  workbook " + before.name + ": closed");
    }
    static const CellView kBlank{};
    for (const WorkbookView& book : now) {
        const WorkbookView* before = findBook(m_lastView, book.name);
        // The workbook's Names that came, changed or went.
        for (const auto& [text, name] : book.names) {
            auto old = before ? before->names.find(text) : book.names.end();
            if (before && old != before->names.end() && old->second == name) continue;
            Say("  name [" + book.name + "]" + text + ": " + name.refersTo + (name.visible ? "" : " hidden"));
        }
        if (before) {
            for (const auto& [text, name] : before->names) {
                if (!book.names.count(text)) Say("  name [" + book.name + "]" + text + ": deleted");
            }
        }
        for (const auto& [sheet, cells] : book.sheets) {
            const SheetView* old = nullptr;
            if (before) {
                auto found = before->sheets.find(sheet);
                if (found != before->sheets.end()) old = &found->second;
            }
            auto where = [&](std::pair<long, long> position) {
                return "  cell [" + book.name + "]" + sheet + "!" + ToAnsi(excel::ColumnLetters(position.second)) +
                       std::to_string(position.first) + ": ";
            };
            for (const auto& [position, cell] : cells) {
                const CellView* previous = &kBlank;
                if (old) {
                    auto found = old->find(position);
                    if (found != old->end()) previous = &found->second;
                }
                if (!SameMarks(*previous, cell)) Say(where(position) + CellText(cell));
            }
            if (!old) continue;
            for (const auto& [position, cell] : *old) {
                if (!cells.count(position) && !SameMarks(cell, kBlank)) Say(where(position) + "cleared");
            }
        }
    }
    m_lastView = now;
}

void ExcelHost::PrintBoxes() {
    for (const AnsweredBox& box : m_boxes.TakeAnswered()) {
        const std::string button = box.button == IDOK ? "OK" : "Cancel";
        if (box.expected) {
            Say("  box: " + lines::Quote(box.caption) + " " + lines::Quote(box.text) + " -> " + button);
        } else {
            Fail("unexpected box " + lines::Quote(box.caption) + " " + lines::Quote(box.text) + ", pressed Cancel");
        }
        m_stepBoxes.push_back(box);
    }
    // An answer waits for the box of the step that follows it.
    if (m_armedAtStep == m_step) return;
    if (const int unused = m_boxes.TakeUnused()) {
        Fail(std::to_string(unused) + " answer(s) armed, but no box came");
    }
}

void ExcelHost::PrintNodeCalls() {
    m_stepNodeCalls = -1;
    if (!m_simulator.Started()) return;
    std::optional<session::NodeCallCounts> counts = m_simulator.Counts([this] { AfterMessage(); });
    if (!counts) counts = m_simulator.LastPublished();
    if (!counts) return;
    const session::NodeCallCounts before = m_lastCounts.value_or(session::NodeCallCounts{});
    long total = 0;
    const std::string text = session::NodeCallText(before, *counts, &total);
    Say("  " + text + (m_simulator.Running() ? "" : " (as the simulator last counted)"));
    m_stepNodeCalls = total;
    m_lastCounts = counts;
}

void ExcelHost::PrintDebugLines() {
    for (std::string line : m_debug.Take()) {
        if (!m_printDebug) continue;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        Say("  debug: " + line);
    }
}

void ExcelHost::KeepForPage(int step) {
    // The page shows the session's first workbook, whoever opened it.
    if (m_pageWorkbook.empty() && !m_excel.OpenWorkbookNames().empty()) {
        m_pageWorkbook = m_excel.OpenWorkbookNames().front();
    }
    if (!m_pageWorkbook.empty()) {
        for (const WorkbookView& book : m_excel.View()) {
            if (book.name != m_pageWorkbook || book.firstSheet.empty()) continue;
            m_page.workbook = book.name;
            m_page.sheet = book.firstSheet;
            m_page.cells = book.sheets.at(book.firstSheet);
            m_page.sheetAfterStep = step;
        }
    }
    for (const auto& addIn : m_addIns->AddIns()) {
        if (!addIn->ribbon) continue;
        bool visible = false;
        for (const RibbonControl& control : addIn->ribbon->Controls()) {
            if (control.kind == "group" && control.state.visible.value_or(true)) visible = true;
        }
        auto kept = std::find_if(m_page.ribbons.begin(), m_page.ribbons.end(),
                                 [&](const PageRibbon& ribbon) { return ribbon.owner == addIn->progId; });
        if (kept != m_page.ribbons.end() && !visible) continue;
        PageRibbon ribbon{addIn->progId, step, addIn->ribbon->Controls()};
        for (RibbonControl& control : ribbon.controls) control.control = nullptr;
        if (kept != m_page.ribbons.end()) {
            *kept = std::move(ribbon);
        } else {
            m_page.ribbons.push_back(std::move(ribbon));
        }
    }
}

int ExcelHost::Finish() {
    if (const int alive = excel::LiveObjects()) {
        Fail("stand-in objects still alive after shutdown: " + excel::LiveObjectSummary() + " (" +
             std::to_string(alive) + ")");
    } else {
        Say("census: no stand-in object is alive");
    }
    if (!m_stepFailures.empty() && !m_page.steps.empty()) {
        auto& last = m_page.steps.back().failures;
        last.insert(last.end(), m_stepFailures.begin(), m_stepFailures.end());
    }
    m_page.passed = m_failures == 0;
    std::ofstream page(m_pagePath, std::ios::binary);
    page << RenderPage(m_page);
    if (page) {
        char full[MAX_PATH * 2];
        const DWORD length = GetFullPathNameA(m_pagePath.c_str(), sizeof full, full, nullptr);
        Say("page: " + (length && length < sizeof full ? std::string(full, length) : m_pagePath));
    } else {
        ++m_failures;
        Say("failure: the page cannot be written to " + m_pagePath);
    }
    Say(m_failures ? "session: failed (" + std::to_string(m_failures) + " failures)" : "session: passed");
    return m_failures ? 1 : 0;
}

}  // namespace vx::host
