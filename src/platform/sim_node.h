// Small typed helpers over the simulator's node interfaces (ISimNode,
// ISimNodeList). The simulator reports a missing node either by a failure
// code or by an empty result; the helpers fold both into an empty pointer and
// hand the HRESULT back where a caller needs it. Converting a name to a BSTR
// can only fail for lack of memory, which raises std::bad_alloc.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/com_ptr.h"
#include "platform/com_types.h"
#include "platform/identities.h"

namespace vx::sim {

ComPtr<ISimNode> FindChild(ISimNode* node, std::string_view name, HRESULT* hr = nullptr);
ComPtr<ISimNodeList> GetChildren(ISimNode* node, HRESULT* hr = nullptr);
// The children of node's child of that name; empty when either is missing.
ComPtr<ISimNodeList> ChildrenOf(ISimNode* node, std::string_view childName);

// GetItem with a name (BSTR) or a 0-based position (VT_I4) as the first of
// its five locations; the other four are empty.
ComPtr<ISimNode> ItemByName(ISimNodeList* list, std::string_view name, HRESULT* hr = nullptr);
ComPtr<ISimNode> ItemAt(ISimNodeList* list, long position, HRESULT* hr = nullptr);

// The number of children; empty when the call fails.
std::optional<long> Count(ISimNodeList* list);

// The node's value; empty when the read fails.
std::optional<Variant> Value(ISimNode* node);
// The node's value as text: a BSTR is converted, any other value is empty
// text; empty optional when the read fails.
std::optional<std::string> ValueText(ISimNode* node);
// The node's name; empty optional when the call fails.
std::optional<std::string> Name(ISimNode* node);
// One attribute by number; empty when the call fails.
std::optional<Variant> Attribute(ISimNode* node, long number);

// ---- elements fetched from a list, by one of two roads ----------------------
//
// The vtable road: GetItem hands over a typed ISimNode, for which COM builds a
// typed proxy from the node type library (the expensive part of fetching a
// node from the simulator's process). The dispatch road: GetItem through the
// list's IDispatch::Invoke hands the node over as VT_DISPATCH, for which a
// plain automation proxy serves, and the node's reads go through Invoke too.
// The nodes are dual, so both roads reach the same methods and count alike.
// The add-in takes the dispatch road. When a simulator does not serve a call
// through IDispatch, that call and every later one on the same road take the
// vtable road.
enum class NodeRoad { Vtable, Dispatch };
// Across the process boundary the dispatch road is the cheaper one: a node
// fetched through it costs about a third of a typed proxy's fetch
// (docs/performance.md).
inline constexpr NodeRoad kDefaultNodeRoad = NodeRoad::Dispatch;

// The road of one block's elements: chosen for the simulator that handed the
// block over, and closed to the dispatch road once that simulator refused a
// call through IDispatch. Shared by the block's reads and every element
// fetched on it; nothing outside them sees it.
class ElementRoad {
public:
    explicit ElementRoad(NodeRoad chosen = kDefaultNodeRoad) noexcept : m_chosen(chosen) {}
    NodeRoad Chosen() const noexcept { return m_chosen; }
    bool TakesDispatch() const noexcept { return m_chosen == NodeRoad::Dispatch && !m_refused; }
    bool Refused() const noexcept { return m_refused; }
    void Refuse() noexcept { m_refused = true; }

private:
    NodeRoad m_chosen;
    bool m_refused = false;
};
using Road = std::shared_ptr<ElementRoad>;
Road NewRoad(NodeRoad chosen = kDefaultNodeRoad);

// An element fetched from a list, to be read.
class ListElement {
public:
    ListElement() noexcept = default;
    explicit operator bool() const noexcept { return m_typed || m_late; }

    std::optional<Variant> Value() const;
    // A BSTR value is converted, any other value is empty text.
    std::optional<std::string> ValueText() const;
    std::optional<std::string> Name() const;
    std::optional<Variant> Attribute(long number) const;
    // The element as it was handed over, to compare with another.
    IUnknown* Object() const noexcept {
        return m_late ? static_cast<IUnknown*>(m_late.Get()) : static_cast<IUnknown*>(m_typed.Get());
    }

private:
    friend ListElement FetchElement(ISimNodeList* list, Variant first, const Road& road, HRESULT* hr);
    ComPtr<ISimNode> m_typed;
    ComPtr<IDispatch> m_late;
    Road m_road;  // set with m_late: the road its reads take
};

// GetItem by name or position on the road; hr as ItemByName's. Without a
// road the call takes a road of its own, the add-in's choice.
ListElement FetchByName(ISimNodeList* list, std::string_view name, const Road& road = nullptr, HRESULT* hr = nullptr);
ListElement FetchAt(ISimNodeList* list, long position, const Road& road = nullptr, HRESULT* hr = nullptr);

}  // namespace vx::sim
