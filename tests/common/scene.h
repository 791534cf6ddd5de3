// A scene of the add-in on the stand-ins, the world most tests start from:
// an Excel (the in-process stand-in) with the simulator's workbook Calc.xlsx
// (its worksheet Sheet1 active, B2 the active cell), the add-in's entry in
// the COM add-in collection, the simulator's Calculator block loaded from
// examples/blocks/small_calculator.blk, and the add-in object as Excel
// creates it. The test connects it and hands the block over (Connect,
// HandOver), or drives those steps itself.
//
//   Scene scene({.otherWorkbook = "C:\\data\\Other.xlsx", .ribbon = true});
//   scene.Connect();
//   ASSERT_EQ(scene.HandOver(), S_OK);
//   scene.sheet->Fail("Index", E_FAIL);   // disarmed again by the scene's FaultScope
//   ...
//   scene.ExitExcel();                     // Excel's exit; every Excel object gone
//   EXPECT_EQ(excel::LiveObjects(), 0);
//
// The scene's FaultScope ends before Excel's exit. The nodes' census is the
// test's to take: a simnode::LeakCheck made before the scene (as
// AddInSession does), or a census against a baseline where the test keeps
// blocks of its own beside the scene's (as the road of the fault and
// interleaving matrices does).
//
// The scene's parts serve worlds that are built otherwise (the fuzzer's,
// drawn from a seed): the checkout's files, the example blocks, the add-in
// object, the simulator's hand-over and Excel's exit.
#pragma once

#include <string>
#include <string_view>

#include "addin/MMConnectExcel.h"
#include "common/checkout.h"
#include "common/fault_table.h"
#include "excel/standin_excel.h"
#include "platform/com_ptr.h"
#include "simnode/block.h"

namespace vx::test {

// The block of examples/blocks/ that the scene loads.
inline constexpr char kSampleBlockFile[] = "small_calculator.blk";
// The simulator's workbook's full name, its key for the hand-over.
inline constexpr char kWorkbookPath[] = "C:\\blocks\\Calc.xlsx";

// ---- the parts ----------------------------------------------------------------------

// A block of examples/blocks/ by its file name; raises std::runtime_error
// when the file cannot be read.
simnode::Block LoadExampleBlock(std::string_view file);
inline simnode::Block SampleBlock() { return LoadExampleBlock(kSampleBlockFile); }

// The add-in object as Excel creates it, with the caller's one reference.
ComPtr<IMMConnectExcel> NewAddIn();
inline CMMConnectExcel& Impl(const ComPtr<IMMConnectExcel>& addIn) {
    return *static_cast<CMMConnectExcel*>(addIn.Get());
}
// The simulator's CESetExcelBlockNodes: a block's nodes for a workbook key.
HRESULT HandOverNodes(IMMConnectExcel* addIn, ISimNode* top, ISimNode* main, std::string_view key);
// Excel's exit as the add-in meets it: OnBeginShutdown, OnDisconnection.
void ShutDown(CMMConnectExcel& addIn);

// ---- the scene ----------------------------------------------------------------------

struct SceneOptions {
    // A second workbook, which the simulator did not open, by its full name
    // (its Name is the file's name), with its worksheet Sheet1; none when
    // empty.
    std::string otherWorkbook;
    // Office's ribbon object, for OnLoad, and an Excel window, for the
    // ribbon controls' context and the window events.
    bool ribbon = false;
};

class Scene {
public:
    explicit Scene(const SceneOptions& options = {});
    // ExitExcel, if the test did not.
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    CMMConnectExcel& AddIn() const { return Impl(addIn); }

    // Connects after Excel's start-up, so that the listener is attached.
    void Connect();
    // Office loads the ribbon (needs the ribbon option).
    void LoadRibbon();
    // Hands the scene's block, or another one, over for a workbook key, as
    // the simulator does.
    HRESULT HandOver(const std::string& key = kWorkbookPath);
    HRESULT HandOver(const simnode::Block& of, const std::string& key = kWorkbookPath);

    // Disarms what the test armed, lets the add-in go the way Excel's exit
    // does, then the scene's Excel objects. Once is enough.
    void ExitExcel();

    // What a test arms; ExitExcel disarms it before Excel's exit.
    kit::FaultScope faultScope;
    simnode::Block block = SampleBlock();
    ComPtr<excel::Application> app;
    ComPtr<excel::Workbook> workbook;
    ComPtr<excel::Worksheet> sheet;
    ComPtr<excel::Workbook> other;       // with the otherWorkbook option
    ComPtr<excel::Worksheet> otherSheet;
    ComPtr<excel::COMAddIn> entry;
    ComPtr<excel::RibbonUI> ribbon;      // with the ribbon option
    ComPtr<excel::Window> window;
    ComPtr<IMMConnectExcel> addIn;
};

}  // namespace vx::test
