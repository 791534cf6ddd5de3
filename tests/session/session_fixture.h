// Two-process sessions as a user meets the add-in: the Excel host (with the
// add-in loaded from its registration) and the simulator in its own process,
// started as programs, with the host's transcript read back into steps, cells
// and ribbon controls. The expectations of the tests come from what the
// add-in must do, never from an earlier transcript.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/checkout.h"

namespace vx::test::session {

// A cell's border and font colours as the transcript writes them (Excel's
// 0xBBGGRR): a read, written, scale and vector length variable's, and black.
constexpr char kGreen[] = "0x008000";
constexpr char kBlue[] = "0xFF0000";
constexpr char kOrange[] = "0x007FFF";
constexpr char kGrey[] = "0x808080";
constexpr char kBlack[] = "0x000000";


struct ProcessResult {
    DWORD exitCode = 0;
    bool timedOut = false;
    std::string output;  // standard output and error, as written
};
// Runs a command line, collecting its output; a process still running after
// timeoutMs is ended with all it started.
ProcessResult RunProcess(const std::wstring& commandLine, DWORD timeoutMs);
// Runs a program of the build ("siminstall.exe /install").
ProcessResult RunBuilt(const std::wstring& program, const std::wstring& arguments, DWORD timeoutMs = 60000);

// What the host printed for one cell (a "cell" line of the transcript).
struct CellLine {
    std::string name;  // "none" for a cell without a Name
    // The border of all four edges; "mixed" (both) when the edges differ.
    std::string border;
    std::string lineStyle;
    std::string font;
    std::optional<std::string> comment;
    // Each edge ("top", "left", "bottom", "right") as "0x008000 double".
    std::map<std::string, std::string> edges;
};

// What the host printed for one ribbon control (a "ribbon:" line): its flags
// (visible, hidden, ...) and texts by key (label, screentip, supertip, text,
// image), and the combo box's items.
struct ControlLine {
    std::vector<std::string> flags;
    std::map<std::string, std::string> values;
    std::vector<std::string> items;
    bool Has(const std::string& flag) const;
};

struct Transcript {
    struct Step {
        int number = 0;
        std::string text;
        std::vector<std::string> lines;
    };

    std::string output;
    DWORD exitCode = 0;
    bool timedOut = false;
    std::vector<std::string> startUp;  // the lines before the first step
    std::vector<Step> steps;

    // The first step whose text begins with prefix, from step `from` on.
    const Step* FindStep(const std::string& prefix, int from = 1) const;
    const Step& StepAt(int number) const;
    bool StartUpHas(const std::string& text) const;
    static bool Has(const Step& step, const std::string& text);
    // The step's time and its slowest ribbon callback, in milliseconds.
    static double TimeMs(const Step& step);
    static double SlowestCallbackMs(const Step& step);
    // Total node calls of the step; -1 when the step printed none.
    static long NodeCalls(const Step& step);
    // The lines the simulator printed during the step ("sim: ..."), without
    // that prefix.
    static std::vector<std::string> SimulatorLines(const Step& step);

    // A cell ("B2") of the workbook's sheet as it stood after a step;
    // nothing when it never showed anything or its workbook closed.
    std::optional<CellLine> CellAfter(int step, const std::string& workbook, const std::string& sheet,
                                      const std::string& cell) const;
    // A ribbon control as printed last, up to and including a step (0: the
    // start-up).
    std::optional<ControlLine> ControlAfter(int step, const std::string& id) const;
};

// The host with a session file; the page goes to the temporary folder.
Transcript RunSession(const std::string& sessionPath, DWORD timeoutMs = 120000);

// The stand-in text library's text of a number, as the add-in shows it.
std::string LibraryText(int number);

// The test suite's registrations: the add-in (regsvr32, as its installer
// does), the null add-in's classes, and the simulator's installation.
class SessionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

    // Whether the add-in answers Excel's ribbon request, read from a start-up.
    static bool HasRibbon(const Transcript& transcript);
};

// A registry value of the add-in keys of Excel.
std::optional<DWORD> LoadBehavior(const std::string& progId);
void SetAddInKey(const std::string& progId, DWORD loadBehavior);
void DeleteAddInKey(const std::string& progId);

}  // namespace vx::test::session
