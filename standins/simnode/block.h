// A Calculator block of the simulator, standing in as a node tree: the top node
// (the simulation), the block's main node and under it "Input" with the
// block inputs the add-in reads:
//
//   "FVN_VARTYPE"  one element per variable, named after it, value = type
//                  keyword; its attribute 5 is the offered-types node when the
//                  block offers types (a node whose value is the keywords
//                  separated by line feeds, or whose children's values are the
//                  keywords, or neither)
//   "READ_VAR", "WRITE_VAR"  elements "1", "2", ... whose values are names
//   "SCALE"        elements named after variables
//   "HANDLE"       an integer (0 unless set)
//   "FVN_BLOCK" ... "FVN_INIT_VAL"  the sixteen field inputs: one element per
//                  variable, named after it, with a value and, when the
//                  simulator marks the value for listing, attribute 7
//
// The main node is the element of the top node's child "Blocks".
//
// Build it in C++ or from text: the block format (.blk, one statement per
// line, such as "var FLOW1 MOLE-FLOW FVN_STREAM=S1" or "absent null") is
// described in docs/formats.md.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com_ptr.h"
#include "platform/com_types.h"
#include "sim_node_standin.h"

namespace simnode {

class Block {
public:
    // The skeleton: top node, main node mainName, "Input" with every input
    // listed above, all empty but HANDLE (0).
    explicit Block(std::string mainName = "B1");
    // Raises std::invalid_argument naming the line of a statement it cannot read.
    static Block Parse(std::string_view text);
    // Reads and parses a file; raises std::runtime_error when it cannot be read.
    static Block Load(const std::string& path);

    // ---- what the simulator hands to the add-in ----
    ISimNode* MainNode() const { return m_pMain.Get(); }
    ISimNode* TopNode() const { return m_pTop.Get(); }

    // ---- the tree, borrowed (valid while the block lives) ----
    CSimNode& Main() const { return *m_pMain.Get(); }
    CSimNode* Top() const { return m_pTop.Get(); }
    CSimNode& Input() const;
    // The child of "Input" of that name; raises std::out_of_range when omitted.
    CSimNode& InputNode(std::string_view name) const;
    // Its child list, as GetChildren hands it out.
    CSimNodeList& List(std::string_view inputName) const { return InputNode(inputName).Children(); }
    // The offered-types node that the block made (attribute 5), or null.
    CSimNode* Offered() const;

    // ---- building ----
    Block& Var(std::string name, vx::Variant type);
    Block& Var(std::string name, std::string_view type) { return Var(std::move(name), Text(type)); }
    Block& Read(std::string name);
    Block& Write(std::string name);
    Block& Scale(std::string name, vx::Variant value = {});
    Block& Handle(vx::Variant value);
    // The element var of input (made when missing); mark is attribute 7.
    Block& Field(std::string_view input, std::string var, vx::Variant value,
                 std::optional<vx::Variant> mark = std::nullopt);
    // The offered-types node, made when missing: OfferedText sets its value,
    // OfferedList appends one child per value.
    Block& OfferedText(std::string_view text);
    Block& OfferedList(const std::vector<vx::Variant>& values);
    Block& OfferedNode();
    Block& Omit(std::string_view input);
    Block& NoTop();
    // Applies to every list of the block, and to those of nodes added later.
    Block& AbsentItems(AbsentItem how, HRESULT failure = E_INVALIDARG);
    // The same for the lookups by name: GetItem by name, FindChild and
    // FindLabel ignore letter case, or compare exactly.
    Block& NameLookupsIgnoreCase(bool ignore);

    static vx::Variant Text(std::string_view text) { return vx::Variant::AnsiString(text); }

private:
    CSimNode& AddElement(std::string_view input, std::string name, vx::Variant value);
    void Adopt(CSimNode& node) const;

    vx::ComPtr<CSimNode> m_pTop;
    vx::ComPtr<CSimNode> m_pMain;
    vx::ComPtr<CSimNode> m_pOffered;  // made by OfferedNode; attribute 5 may have been replaced since
    std::optional<std::pair<AbsentItem, HRESULT>> m_absent;
    std::optional<bool> m_lookupsIgnoreCase;
};

}  // namespace simnode
