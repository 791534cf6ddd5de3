// One side of the benchmark: an Excel stand-in with the block's workbook (its
// Names bound on the first worksheet), the generated block in the node
// stand-in, and either the add-in (reached as Office and the simulator reach
// it, through IMMConnectExcel) or the literal reference working on them.
// Both sides get the same user actions; what they leave behind is compared.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "block_generator.h"
#include "excel/standin_excel.h"
#include "platform/com_ptr.h"
#include "platform/identities.h"
#include "reference/reference_controller.h"
#include "simnode/block.h"

namespace vx::bench {

enum class Side { Product, Reference };

// What a user can see of a side, and what the block holds afterwards.
struct WorldState {
    struct Cell {
        std::string reference;
        std::uint32_t borderColor;
        long borderLineStyle;
        std::uint32_t fontColor;
        bool hasComment;
        std::string comment;
        friend bool operator==(const Cell&, const Cell&) = default;
    };
    std::vector<excel::Workbook::NameEntry> names;
    std::vector<Cell> cells;
    std::vector<std::string> items;  // the combo box's items as the last ribbon refresh read them
    std::string comboText;
    std::vector<std::string> varTypeLabels;
    std::vector<std::string> handleWrites;
    std::vector<long> results;  // HRESULTs of the update requests
};

// The differences between two states, one line each; empty when equal.
std::vector<std::string> Differences(const WorldState& product, const WorldState& reference);

class World {
public:
    World(const GeneratedBlock& generated, Side side);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    Side Which() const { return m_side; }

    // ---- the user actions ----
    void Attach();               // the simulator hands the block over
    void RibbonRefresh();        // Office asks the item count, then every item label
    void Select(const std::string& cell);  // the user selects a cell (Excel's event)
    void Pick(const std::string& name);    // the user picks a name in the combo box
    void Define();               // the Define button
    void Cancel();
    void Delete();               // answered OK
    void Refresh();
    void Changed();
    void Update(VARIANT_BOOL mode, const Binding& binding);  // the simulator's UpdateExcel

    WorldState State() const;

private:
    void Press(const char* id);

    const GeneratedBlock& m_generated;
    Side m_side;
    simnode::Block m_block;
    ComPtr<excel::Application> m_app;
    ComPtr<excel::Workbook> m_workbook;
    ComPtr<excel::Worksheet> m_sheet;
    ComPtr<excel::COMAddIn> m_entry;
    ComPtr<excel::RibbonUI> m_ribbon;
    ComPtr<IMMConnectExcel> m_addIn;
    std::unique_ptr<ReferenceController> m_reference;
    std::vector<std::string> m_items;
    std::vector<long> m_results;
};

}  // namespace vx::bench
