// What one command reads of a Calculator block's inputs. Every node call is a
// round trip into the simulator's process, so within a command each input's
// element list is fetched once, each element once, and each value and list
// mark read once, however many descriptions need them. The simulator may
// change the block between commands, so these reads live for one command
// (or one ribbon refresh) and never longer.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/com_ptr.h"
#include "platform/identities.h"
#include "platform/sim_node.h"

namespace vx {

// A list that a command reads: one in hand, or one fetched from the
// simulator when the command first needs it, and then kept for the command.
class ListSource {
public:
    ListSource() noexcept = default;
    ListSource(std::nullptr_t) noexcept {}  // NOLINT: no list
    ListSource(ISimNodeList* list) noexcept : m_list(list) {}  // NOLINT: a list in hand is a source
    ListSource(ComPtr<ISimNodeList> list) noexcept : m_list(std::move(list)) {}  // NOLINT
    explicit ListSource(std::function<ComPtr<ISimNodeList>()> fetch) : m_fetch(std::move(fetch)) {}

    // The list, fetched now when it is not in hand yet; null when it cannot
    // be had.
    ISimNodeList* Get();

private:
    ComPtr<ISimNodeList> m_list;
    std::function<ComPtr<ISimNodeList>()> m_fetch;
};

// The elements of one list (the children of one block input), by name.
class ElementReads {
public:
    // road: the one the block's elements are fetched on; without one the
    // reads take a road of their own.
    explicit ElementReads(ListSource list, sim::Road road = nullptr)
        : m_list(std::move(list)), m_road(road ? std::move(road) : sim::NewRoad()) {}
    ElementReads(const ElementReads&) = delete;
    ElementReads& operator=(const ElementReads&) = delete;

    ISimNodeList* List() { return m_list.Get(); }
    const sim::Road& Road() const noexcept { return m_road; }

    // GetItem with the name: the simulator's answer (a failure code, or S_OK)
    // and the element, null when it answered none. The element is kept for
    // the rest of the command.
    struct Element {
        HRESULT hr = S_OK;
        sim::ListElement node;
    };
    const Element& Get(const std::string& name);
    // The element's value as text (a value that is no text is empty text);
    // empty when there is no element or its value cannot be read.
    std::optional<std::string> ValueText(const std::string& name);
    // Whether the simulator marks the element's value for listing: its
    // attribute 7 converts to the integer 1. No element, a failed read or any
    // other attribute does not mark.
    bool IsMarked(const std::string& name);

private:
    struct Entry {
        Element element;
        std::optional<std::optional<std::string>> value;
        std::optional<bool> marked;
    };
    Entry& EntryOf(const std::string& name);

    ListSource m_list;
    sim::Road m_road;
    std::map<std::string, Entry> m_entries;
};

// The children of a block's "Input" node, as descriptions read them.
class InputReads {
public:
    explicit InputReads(ListSource inputs, sim::Road road = nullptr)
        : m_inputs(std::move(inputs)), m_road(road ? std::move(road) : sim::NewRoad()) {}
    InputReads(const InputReads&) = delete;
    InputReads& operator=(const InputReads&) = delete;

    ISimNodeList* Inputs() { return m_inputs.Get(); }

    // The elements of the input of that name: GetItem on the inputs, then
    // GetChildren of what came back, each once; null when either yields
    // nothing.
    ElementReads* Input(std::string_view name);

    // A list that the caller reads already (the "FVN_VARTYPE" elements that
    // the classification looks names up in), with the node whose children it
    // is when the caller holds that node. An input that turns out to be that
    // very node, or whose children are that very list, is read through the
    // caller's reads: the same call would give the same answer.
    void Share(ElementReads& reads, ISimNode* node = nullptr) noexcept;

private:
    struct Slot {
        std::unique_ptr<ElementReads> own;
        ElementReads* reads = nullptr;
    };

    ListSource m_inputs;
    sim::Road m_road;
    std::map<std::string, Slot, std::less<>> m_slots;
    ElementReads* m_shared = nullptr;
    ComPtr<ISimNode> m_sharedNode;
};

// Whether two interface pointers are one COM object (their IUnknown is the
// same). For a proxy the answer comes from the proxy itself, without a
// round trip.
bool SameObject(IUnknown* a, IUnknown* b) noexcept;

}  // namespace vx
