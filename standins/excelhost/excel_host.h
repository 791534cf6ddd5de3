// One session of the Excel host: start-up with the add-ins, the user's steps
// of a session script with the transcript of each, and the shutdown. The
// session script has one step per line ("open FILE", "select REF", "press
// BUTTON", "start simulator SCRIPT", ...; docs/formats.md lists them).
//
// After each step the host prints the ribbon (the group and combo box lines
// always, the other controls when they changed), the workbooks' Names and
// cells that changed, the boxes it answered, the simulator's node calls and
// the step's time.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "excelhost/addin_host.h"
#include "excelhost/debug_lines.h"
#include "excelhost/excel_session.h"
#include "excelhost/html_page.h"
#include "excelhost/message_boxes.h"
#include "session/simulator_process.h"

namespace vx::host {

class ExcelHost {
public:
    ExcelHost(std::string sessionPath, std::string pagePath);
    ~ExcelHost();
    ExcelHost(const ExcelHost&) = delete;
    ExcelHost& operator=(const ExcelHost&) = delete;

    // Start-up, every step, quit. Afterwards nothing COM is held.
    void Run();
    // After the apartment is gone: the census of stand-in objects, the page,
    // and the verdict. Answers the process exit code.
    int Finish();

private:
    void StartUp();
    void RunStep(const std::string& text, const std::vector<std::string>& words);
    void Quit();

    // What the steps do beyond a call of the session's Excel.
    using Arguments = std::span<const std::string>;
    RibbonHost& ComboBoxRibbon();
    void TypeInComboBox(const std::string& text);
    void PickInComboBox(const std::string& item);
    void PressButton(const std::string& button);
    void ArmAnswer(int button);
    static HWND WizardDialog();
    void TypeInWizard(const std::string& text);
    void PressInWizard(int button);
    void StartSimulator(Arguments a);
    void ExpectLoaded(const std::string& progId, bool loaded);
    void AfterStep(int number, const std::string& text, double ms);

    // The ribbon is asked again once the call that invalidated it returned.
    void Invalidated();
    void SettleRibbon();
    void AfterMessage();
    void WaitForSimulator(bool resume);

    void PrintRibbon(bool everything);
    void PrintCells();
    void PrintBoxes();
    void PrintNodeCalls();
    void PrintDebugLines();
    void KeepForPage(int step);
    void Say(const std::string& line);
    void Fail(const std::string& what);
    RibbonHost* FirstRibbon();

    std::string m_sessionPath;
    std::string m_pagePath;
    ExcelSession m_excel;
    BoxAnswerer m_boxes;
    DebugLines m_debug;
    session::SimulatorProcess m_simulator;
    std::unique_ptr<AddInHost> m_addIns;
    bool m_dirty = false;
    bool m_settling = false;
    bool m_printDebug = false;
    bool m_simulatorMayExit = false;
    int m_simulatorExitAt = 0;
    int m_failures = 0;
    int m_step = 0;
    int m_armedAtStep = -1;
    std::vector<std::string> m_stepFailures;
    std::vector<AnsweredBox> m_stepBoxes;
    std::vector<WorkbookView> m_lastView;
    std::map<std::string, std::string> m_printedControls;
    std::optional<session::NodeCallCounts> m_lastCounts;
    long m_stepNodeCalls = -1;
    std::string m_pageWorkbook;
    PageContent m_page;
    bool m_quit = false;
};

}  // namespace vx::host
