// The stand-ins of one fuzzing episode, in a random state: an Excel with no,
// one or several workbooks (the simulator's and others, worksheets and chart
// sheets, Names, active ones or none), the simulator's blocks, the ribbon
// objects, objects of the wrong interface and released-looking ones, and the
// add-in object under test, connected or not, with blocks handed over or
// not. Mutate changes the stand-ins between calls as Excel, the user and the
// simulator would, faults included.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "addin/MMConnectExcel.h"
#include "arguments.h"
#include "events/AppEventListener.h"
#include "excel/standin_excel.h"
#include "rng.h"
#include "simnode/block.h"
#include "stray_objects.h"

namespace vx::fuzz {

class World {
public:
    explicit World(Rng& rng);
    // Lets the add-in go as Excel's exit does, then every stand-in.
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // One random change of the stand-ins' state.
    void Mutate();

    CMMConnectExcel& AddIn() const { return *static_cast<CMMConnectExcel*>(addIn.Get()); }
    // The add-in's event listener now, with a reference for the call; none
    // before start-up completes and after shutdown.
    ComPtr<IDispatch> Listener() const;
    // The wizard's event sink that the controller connected, kept once seen:
    // the wizard may go on calling it after the controller is gone. None
    // before the first wizard was launched.
    ComPtr<IDispatch> WizardSink();
    const ArgumentPool& Pool() const { return m_pool; }
    // The nodes an ISimNode argument can be (live ones and dead ones).
    const std::vector<ISimNode*>& Nodes() const { return m_nodes; }
    // A workbook key: mostly one of the open workbooks' full names.
    std::string Key();
    // Whether the add-in published itself, which keeps it alive for the rest
    // of the process: its entry holds it as its Object, whatever the add-in
    // read back from there (Nothing, when that read failed).
    bool AddInPublished() const;

    Rng& rng;
    ComPtr<excel::Application> app;
    std::vector<ComPtr<excel::Workbook>> workbooks;
    std::vector<ComPtr<excel::Worksheet>> worksheets;
    std::vector<ComPtr<excel::ChartSheet>> charts;
    std::vector<ComPtr<excel::Range>> ranges;
    std::vector<ComPtr<excel::Window>> windows;
    ComPtr<excel::COMAddIn> entry;
    ComPtr<excel::RibbonUI> ribbon;
    std::vector<ComPtr<excel::RibbonControl>> controls;
    std::vector<simnode::Block> blocks;
    std::vector<ComPtr<DeadObject>> dead;
    std::vector<ComPtr<ReenteringNode>> reentering;  // main nodes whose calls let the simulator in
    std::vector<ComPtr<BareObject>> bare;
    ComPtr<IMMConnectExcel> addIn;
    int lockedServer = 0;  // LockServer(TRUE) calls not yet given back
    ComPtr<IDispatch> wizardSink;

private:
    void AddWorkbook(const std::string& name, const std::string& fullName);
    // One of the workbooks that are still open, or none.
    excel::Workbook* OpenWorkbook();
    void StartAddIn();
    void FailSomething();
    void RebuildPool();

    ArgumentPool m_pool;
    std::vector<ISimNode*> m_nodes;
};

}  // namespace vx::fuzz
