// A session of the add-in on the stand-ins, as a GoogleTest fixture: the
// scene of common/scene.h (an Excel with the simulator's workbook, the
// add-in's entry in the COM add-in collection, the sample Calculator block,
// and the add-in object), and what a test reads of the controller.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "addin/MMConnectExcel.h"
#include "common/scene.h"
#include "controller/VelXl.h"
#include "events/AppEventListener.h"
#include "excel/standin_excel.h"
#include "platform/com_types.h"
#include "simnode/leak_check.h"

namespace vx::test {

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

// A test on a scene (common/scene.h): the add-in object beside the
// simulator's workbook and block, not connected yet. TearDown lets Excel
// exit; the stand-ins' census must then be empty. The leak check is a base
// made before the scene, so that it runs last, after the scene and the
// test's own blocks let go of everything.
class AddInSession : public testing::Test, private simnode::LeakCheck, protected Scene {
protected:
    explicit AddInSession(const SceneOptions& options = {}) : Scene(options) {}

    void TearDown() override {
        ExitExcel();
        EXPECT_EQ(excel::LiveObjects(), 0) << "still alive: " << excel::LiveObjectSummary();
    }

    IDispatch* App() const { return app->Dispatch(); }
    CVelXl& Controller() const { return *AddIn().Controller(); }
    CAppEventListener& Listener() const { return *AddIn().Listener(); }
};

}  // namespace vx::test
