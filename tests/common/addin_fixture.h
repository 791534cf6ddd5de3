// A session of the add-in on the stand-ins: an Excel with one of the
// simulator's workbooks (its first worksheet active), the add-in's entry in
// the COM add-in collection, a Calculator block, and the add-in object.
// Header only: test executables that use it link standin_excel and
// standin_simnode.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "addin/MMConnectExcel.h"
#include "common/fault_table.h"
#include "controller/VelXl.h"
#include "events/AppEventListener.h"
#include "excel/standin_excel.h"
#include "platform/com_types.h"
#include "simnode/block.h"
#include "simnode/leak_check.h"

namespace vx::test {

// Variables of the sample block: a scalar read variable, a vector read
// variable (its length name is LTEMPS), a write variable and a scaled one.
inline constexpr char kSampleBlock[] = R"(
block B1
var FLOW1 MOLE-FLOW FVN_STREAM=S1 FVN_SUBS=MIXED FVN_COMPONEN=WATER FVN_UOM=KMOL/HR
var TEMPS STREAM-VEC FVN_STREAM=S2
var DUTY HEAT-DUTY FVN_STREAM=Q1 FVN_UOM=KW
var K1 PARAMETER FVN_PARAMNO="1" FVN_UOM=C FVN_INIT_VAL="25"
read FLOW1 TEMPS
write DUTY
scale K1
handle 7
offered text "MOLE-FLOW\nSTREAM-VEC\nHEAT-DUTY\nPARAMETER"
)";

inline constexpr char kWorkbookPath[] = "C:\\blocks\\Calc.xlsx";

// What a test reads of the controller's attached block (no interface shows
// it): its nodes and lists, null without a block, and its type list.
struct AttachedView {
    ISimNode* main = nullptr;
    ISimNode* top = nullptr;
    ISimNodeList* inputs = nullptr;
    ISimNodeList* varTypes = nullptr;
    ISimNodeList* readVars = nullptr;
    ISimNodeList* writeVars = nullptr;
    ISimNodeList* scales = nullptr;
    std::vector<VarTypeEntry> types;
};

inline AttachedView AttachedOf(const CVelXl& controller) {
    AttachedView view;
    if (const std::shared_ptr<const AttachedBlock> block = controller.Attached()) {
        view.main = block->m_pMainNode.Get();
        view.top = block->m_pTopNode.Get();
        view.inputs = block->m_pInputList.Get();
        view.varTypes = block->m_pVarTypeList.Get();
        view.readVars = block->m_pReadVarList.Get();
        view.writeVars = block->m_pWriteVarList.Get();
        view.scales = block->m_pScaleList.Get();
        view.types = block->m_vecVarTypes;
    }
    return view;
}

// The group switch as Office reads it through GetEnabled: 1 shown, 0 hidden.
inline int Enabled(const CVelXl& controller) { return controller.GetEnabled() == VARIANT_TRUE ? 1 : 0; }

// The add-in object as Excel creates it, with the test's one reference.
inline ComPtr<IMMConnectExcel> NewAddIn() {
    ComPtr<IMMConnectExcel> addIn;
    EXPECT_EQ(CMMConnectExcel::CreateInstance(__uuidof(IMMConnectExcel), addIn.PutVoid()), S_OK);
    return addIn;
}

inline CMMConnectExcel& Impl(const ComPtr<IMMConnectExcel>& addIn) {
    return *static_cast<CMMConnectExcel*>(addIn.Get());
}

// Everything a scenario needs. The members are declared so that the leak
// check runs last, after the session let go of everything.
class AddInSession : public testing::Test {
protected:
    simnode::LeakCheck nodesReleased;
    // What a test arms; TearDown disarms it before Excel's exit.
    kit::FaultScope faultScope;
    simnode::Block block = simnode::Block::Parse(kSampleBlock);
    ComPtr<excel::Application> app = excel::Application::Create();
    ComPtr<excel::Workbook> workbook = app->AddWorkbook("Calc.xlsx", kWorkbookPath);
    ComPtr<excel::Worksheet> sheet = workbook->AddWorksheet("Sheet1");
    ComPtr<excel::COMAddIn> entry = app->AddCOMAddIn("VuriRirivIriZaZUD64.MMConnectExcel.38", "Velmora");
    ComPtr<IMMConnectExcel> addIn = NewAddIn();

    void SetUp() override {
        app->SetActiveWorkbook(workbook);
        app->SetActiveCell(sheet, "B2");
    }

    // Drops the add-in's hold on Excel and the block the way Excel's exit
    // does, then the test's own objects; the stand-ins' census must then
    // be empty.
    void TearDown() override {
        faultScope.End();
        Impl(addIn).OnBeginShutdown(nullptr);
        Impl(addIn).OnDisconnection(ext_dm_HostShutdown, nullptr);
        addIn = nullptr;
        entry = nullptr;
        sheet = nullptr;
        workbook = nullptr;
        app = nullptr;
        EXPECT_EQ(excel::LiveObjects(), 0) << "still alive: " << excel::LiveObjectSummary();
    }

    IDispatch* App() const { return app->Dispatch(); }
    CMMConnectExcel& AddIn() const { return Impl(addIn); }
    CVelXl& Controller() const { return *AddIn().Controller(); }
    CAppEventListener& Listener() const { return *AddIn().Listener(); }

    // Connects after Excel's start-up, so that the listener is attached.
    void Connect() { ASSERT_EQ(AddIn().OnConnection(App(), ext_cm_AfterStartup, nullptr, nullptr), S_OK); }

    // Hands the sample block over for a workbook key, as the simulator does.
    HRESULT HandOver(const std::string& key = kWorkbookPath) {
        Bstr name = Bstr::FromAnsi(key);
        BSTR raw = name.Get();
        return addIn->CESetExcelBlockNodes(block.TopNode(), block.MainNode(), &raw);
    }
};

}  // namespace vx::test
