// The typical road of the add-in on the stand-ins, driven as its three
// callers drive it: Office calls the ribbon callbacks by name through
// IDispatch, Excel raises its application events, the simulator calls
// IMMConnectExcel through its vtable, and the wizard raises its events. Every
// call into the add-in is kept with its answer, and a C++ exception that
// leaves one is kept too, so that a test sees what crossed the boundary.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "addin/MMConnectExcel.h"
#include "common/capture.h"
#include "common/scene.h"
#include "excel/standin_excel.h"
#include "simnode/block.h"

namespace vx::test {

// Every node and list of a block, reached from its top, main and offered
// nodes.
void ForEachNodeObject(const simnode::Block& block, const std::function<void(simnode::StandinObject&)>& visit);

// Everything a road made is gone with it: Excel's objects, the nodes'
// references (against the census taken before), the wizard's and the help
// launcher's objects.
void ExpectCensusAtBaseline(const simnode::Census& nodes, const std::string& what);

// One call into the add-in and what it answered.
struct BoundaryAnswer {
    std::string call;
    HRESULT hr;
    Variant result;  // a callback's [out, retval] as Invoke answered it
};

// The scene (common/scene.h) with the ribbon and one other workbook,
// Other.xlsx: the simulator's workbook active, its first worksheet active,
// B4 the active cell, bound to DUTY by an earlier session. The block is the
// sample block, whose lists answer no node for an absent name, and K1 is a
// parameter whose name Excel refuses (a cell reference). Message boxes are
// answered OK and kept. The road's own calls into the add-in (Start,
// HandOver...) are the steps a test drives; they hide the scene's.
class Road : public Scene {
public:
    Road();
    ~Road();
    Road(const Road&) = delete;
    Road& operator=(const Road&) = delete;

    // ---- what the callers do ----------------------------------------------------
    // Excel's start-up: OnConnection, OnStartupComplete, the ribbon document
    // and onLoad.
    void Start();
    // The simulator's CESetExcelBlockNodes for the workbook: the road's
    // block, or another one.
    void HandOver();
    void HandOver(const simnode::Block& of);
    // The user goes to the other workbook, and comes back.
    void LeaveForOther();
    void Activate();
    // The user selects a cell of the first worksheet.
    void Select(const char* cell);
    // Office asks every callback of the group, the combo box and the buttons.
    void RefreshRibbon();
    // The user picks or types a name in the combo box.
    void Pick(const char* name);
    void Press(const char* button);
    // The user presses OK in the wizard's dialog with that name.
    void WizardOk(const char* name);
    // The simulator's UpdateExcel for a variable and its cell (full update,
    // unless another mode is given).
    void UpdateRequest(const char* name, const char* cell, VARIANT_BOOL mode = VARIANT_FALSE);
    // The simulator's SetNewVarName for the active cell.
    void NewVarName(const char* name);
    // The user closes the workbook; Excel activates the other one.
    void Close();
    // Excel's question before it closes the workbook, the first of Close.
    void BeforeClose();
    // Excel's exit: OnBeginShutdown, OnDisconnection.
    void Shutdown();

    // ---- what a test reads -------------------------------------------------------
    const std::vector<BoundaryAnswer>& Answers() const { return m_answers; }
    // The answers of one call, in order.
    std::vector<const BoundaryAnswer*> AnswersOf(const std::string& call) const;
    const std::vector<std::string>& Escaped() const { return m_escaped; }
    const std::vector<ShownBox>& Boxes() const { return m_boxes; }
    void ForgetCalls();

    // Null after shutdown.
    CVelXl* Controller() const;
    CAppEventListener* Listener() const;
    // The text a workbook Name refers to, empty when there is no such Name.
    std::string RefersTo(const std::string& text) const;
    excel::CellState Cell(const char* cell) const { return sheet->Cell(cell); }

private:
    // Runs one call into the add-in, keeping its answer, and any exception
    // that leaves it.
    template <class Call>
    void Boundary(const std::string& what, Call&& call);
    // A callback invoked by name, as Office invokes it; args in declared order.
    void Callback(const wchar_t* name, std::vector<Variant> args, Variant* result = nullptr);
    Variant Control(const char* id);

    std::vector<BoundaryAnswer> m_answers;
    Variant m_lastResult;
    std::vector<std::string> m_escaped;
    std::vector<ShownBox> m_boxes;
    MessageBoxHandler m_previousBoxes;
    DebugSink m_previousDebug;
};

}  // namespace vx::test
