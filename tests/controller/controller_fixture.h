// The workbook controller on its own, driven directly on the stand-ins: an
// Excel with the simulator's workbook (Sheet1 active, B2 the active cell), the
// sample Calculator block, a ribbon loaded through OnLoad, and a controller
// made the way the add-in makes it.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "common/addin_fixture.h"
#include "common/fault_table.h"
#include "common/test_registry.h"
#include "controller/VelXl.h"
#include "controller/text_resources.h"
#include "excel/standin_excel.h"
#include "simnode/block.h"
#include "simnode/leak_check.h"
#include "uitextres/uitextres_probe.h"

namespace vx::test {

inline const std::string kQuorvexMm = std::string(kRegQuorvexKey) + kRegVersion + kRegMmKey;
inline const std::string kQuorvexWowMm = std::string(kRegQuorvexWowKey) + kRegVersion + kRegMmKey;

// Loads the stand-in text library for the rest of the process. The registry
// value that points at it is removed again, so that later tests see no
// installation.
inline void LoadStandInTextLibrary() {
    if (IsTextLibraryLoaded()) return;
    RegistryScope registry({{HKEY_LOCAL_MACHINE, kQuorvexMm}});
    registry.SetString(HKEY_LOCAL_MACHINE, kQuorvexMm, kRegValueCommonDir, standin::TextLibraryFolder());
    LoadTextResources();
    ASSERT_TRUE(IsTextLibraryLoaded());
}

class ControllerTest : public testing::Test {
protected:
    simnode::LeakCheck nodesReleased;
    // What a test arms; TearDown disarms it before the controller goes.
    kit::FaultScope faultScope;
    simnode::Block block = SampleBlock();
    ComPtr<excel::Application> app = excel::Application::Create();
    ComPtr<excel::Workbook> workbook = app->AddWorkbook("Calc.xlsx", kWorkbookPath);
    ComPtr<excel::Worksheet> sheet = workbook->AddWorksheet("Sheet1");
    ComPtr<excel::RibbonUI> ribbon = excel::RibbonUI::Create();
    // Shared, as the add-in object holds it: the wizard's sink reaches it
    // through a weak reference.
    std::shared_ptr<CVelXl> controller;

    void SetUp() override {
        app->SetActiveWorkbook(workbook);
        app->SetActiveCell(sheet, "B2");
        controller = std::make_shared<CVelXl>(app->Dispatch(), nullptr);
        controller->OnLoad(ribbon->Dispatch());
    }

    void TearDown() override {
        faultScope.End();
        controller.reset();
        ribbon = nullptr;
        sheet = nullptr;
        workbook = nullptr;
        app = nullptr;
        EXPECT_EQ(excel::LiveObjects(), 0) << "still alive: " << excel::LiveObjectSummary();
    }

    CVelXl& Controller() const { return *controller; }

    void Attach(const std::string& fullName = kWorkbookPath) {
        Controller().AttachBlock(block.TopNode(), block.MainNode(), fullName);
    }
    void Attach(const simnode::Block& other, const std::string& fullName = kWorkbookPath) {
        Controller().AttachBlock(other.TopNode(), other.MainNode(), fullName);
    }

    // Names a cell through Range.Name, as binding a variable does.
    void NameCell(const ComPtr<excel::Worksheet>& on, const std::string& cell, const std::string& name) {
        xl::Range::Wrap(ComPtr<IDispatch>(on->RangeObject(cell)->Dispatch())).PutName(name);
    }

    xl::Workbook WorkbookArg(const ComPtr<excel::Workbook>& of) const { return xl::Workbook::Query(of->Dispatch()); }
    xl::Worksheet SheetArg(const ComPtr<excel::Worksheet>& of) const { return xl::Worksheet::Query(of->Dispatch()); }
    xl::Range RangeArg(const ComPtr<excel::Worksheet>& on, const std::string& cell) const {
        return xl::Range::Query(on->RangeObject(cell)->Dispatch());
    }

    int Invalidations() const { return ribbon->Calls("Invalidate"); }

    // The first count items of the combo box as Office reads them after its
    // item count; an item that answers nothing reads as empty text.
    std::vector<std::string> Labels(size_t count) const {
        std::vector<std::string> labels;
        for (size_t i = 0; i < count; ++i) {
            std::string label;
            Controller().GetItemLabel(static_cast<long>(i), label);
            labels.push_back(label);
        }
        return labels;
    }
};

}  // namespace vx::test
