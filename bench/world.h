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
#include "platform/sim_node.h"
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

// Where a world's block lives: in this process (the node stand-in parsed
// here), or in the simulator program's process, which hands it over through
// the add-in's published object as the simulator does.
enum class BlockPlace { InProcess, Simulator };

class World {
public:
    // road: the one on which the add-in fetches the block's list elements.
    World(const GeneratedBlock& generated, Side side, BlockPlace place = BlockPlace::InProcess,
          std::string workbookFullName = "C:\\blocks\\Calc1.xlsx", sim::NodeRoad road = sim::kDefaultNodeRoad);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    Side Which() const { return m_side; }
    IDispatch* Application() const { return m_app->Dispatch(); }
    // After the simulator handed its block over: the nodes it handed over,
    // as both sides use them from then on. False when none arrived.
    bool TakeHandedOverBlock();
    // Lets go of everything that holds the simulator's nodes.
    void Release();

    // ---- the user actions ----
    // The add-in lets go of a block attached before (the simulator's own
    // hand-over), so that Attach measures an attachment from scratch, as the
    // reference's is.
    void Detach();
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
    // The node tree of a world whose block lives in this process.
    const simnode::Block& Tree() const { return m_block; }

private:
    void Press(const char* id);
    ISimNode* MainNode() const;
    ISimNode* TopNode() const;

    const GeneratedBlock& m_generated;
    Side m_side;
    BlockPlace m_place;
    std::string m_fullName;
    simnode::Block m_block;
    ComPtr<ISimNode> m_handedMain, m_handedTop;
    ComPtr<excel::Application> m_app;
    ComPtr<excel::Workbook> m_workbook;
    ComPtr<excel::Worksheet> m_sheet;
    ComPtr<excel::Worksheet> m_secondSheet;
    ComPtr<excel::COMAddIn> m_entry;
    ComPtr<excel::RibbonUI> m_ribbon;
    ComPtr<IMMConnectExcel> m_addIn;
    std::unique_ptr<ReferenceController> m_reference;
    std::vector<std::string> m_items;
    std::vector<long> m_results;
};

}  // namespace vx::bench
