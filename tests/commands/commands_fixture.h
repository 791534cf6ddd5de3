// The controller with the sample block attached to the simulator's workbook
// (Sheet1 active, B2 the active cell), the stand-in text library loaded, and
// helpers to bind cells and read what Excel holds.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/capture.h"
#include "controller/controller_fixture.h"
#include "controller/text_resources.h"
#include "variables/cell_marking.h"

namespace vx::test {

inline constexpr std::uint32_t kGreen = 0x008000, kBlue = 0xFF0000, kOrange = 0x007FFF, kGrey = 0x808080,
                               kDarkRed = 0x000080;

class CommandTest : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        LoadStandInTextLibrary();
        // Absent names answer no node, so that length names classify.
        block.AbsentItems(simnode::AbsentItem::NullNode);
        block.Var("GAIN", "PARAMETER").Scale("GAIN");
        Attach();
    }

    // Binds a cell as the add-in does: a Name and the marks of its class.
    void Bind(const std::string& cell, const std::string& name) {
        NameCell(sheet, cell, name);
        Controller().MarkCellForVar(name, RangeArg(sheet, cell), Controller().ClassifyVarName(name));
    }

    void Select(const std::string& cell) { app->SetActiveCell(sheet, cell); }

    bool HasName(const std::string& text) const {
        for (const auto& entry : workbook->NameList())
            if (entry.name == text) return true;
        return false;
    }
    std::string RefersTo(const std::string& text) const {
        for (const auto& entry : workbook->NameList())
            if (entry.name == text) return entry.refersTo;
        return {};
    }
    bool Marked(const std::string& cell) const { return sheet->Cell(cell).borderLineStyle == xlDouble; }
    std::uint32_t Colour(const std::string& cell) const { return sheet->Cell(cell).borderColor; }
    bool HasComment(const std::string& cell) const { return sheet->Cell(cell).comment.has_value(); }

    // Presses a button of the ribbon as Office does.
    void Press(const char* id) {
        ComPtr<excel::RibbonControl> control = excel::RibbonControl::Create(id);
        EXPECT_EQ(Controller().ButtonClicked(control->Dispatch()), S_OK) << id;
    }

    std::vector<std::string> VarTypeLabels() const { return block.List(kSimInputVarType).Labels(); }
};

}  // namespace vx::test
