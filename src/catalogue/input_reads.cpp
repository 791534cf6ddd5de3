#include "catalogue/input_reads.h"

#include "platform/com_types.h"
#include "platform/sim_node.h"

namespace vx {

bool SameObject(IUnknown* a, IUnknown* b) noexcept {
    if (!a || !b) return false;
    ComPtr<IUnknown> identityA = QueryAs<IUnknown>(a);
    ComPtr<IUnknown> identityB = QueryAs<IUnknown>(b);
    return identityA && identityA == identityB;
}

// ---- ListSource --------------------------------------------------------------------

ISimNodeList* ListSource::Get() {
    if (m_fetch) {
        std::function<ComPtr<ISimNodeList>()> fetch = std::move(m_fetch);
        m_fetch = nullptr;
        m_list = fetch();
    }
    return m_list.Get();
}

// ---- ElementReads ------------------------------------------------------------------

ElementReads::Entry& ElementReads::EntryOf(const std::string& name) {
    auto it = m_entries.find(name);
    if (it != m_entries.end()) return it->second;
    Entry entry;
    entry.element.node = sim::FetchByName(m_list.Get(), name, m_road, &entry.element.hr);
    return m_entries.emplace(name, std::move(entry)).first->second;
}

const ElementReads::Element& ElementReads::Get(const std::string& name) { return EntryOf(name).element; }

std::optional<std::string> ElementReads::ValueText(const std::string& name) {
    Entry& entry = EntryOf(name);
    if (!entry.value) entry.value = entry.element.node ? entry.element.node.ValueText() : std::nullopt;
    return *entry.value;
}

bool ElementReads::IsMarked(const std::string& name) {
    Entry& entry = EntryOf(name);
    if (!entry.marked) {
        entry.marked = false;
        std::optional<Variant> mark;
        if (entry.element.node) mark = entry.element.node.Attribute(kSimAttrListMark);
        if (mark) {
            Variant number;
            entry.marked = SUCCEEDED(VariantChangeType(number.Put(), &mark->Raw(), 0, VT_I4)) &&
                           V_I4(&number.Raw()) == 1;
        }
    }
    return *entry.marked;
}

// ---- InputReads --------------------------------------------------------------------

void InputReads::Share(ElementReads& reads, ISimNode* node) noexcept {
    m_shared = &reads;
    m_sharedNode = ComPtr<ISimNode>(node);
}

ElementReads* InputReads::Input(std::string_view name) {
    auto it = m_slots.find(name);
    if (it != m_slots.end()) return it->second.reads;

    Slot slot;
    if (ComPtr<ISimNode> input = sim::ItemByName(m_inputs.Get(), name)) {
        if (m_shared && SameObject(input.Get(), m_sharedNode.Get())) {
            slot.reads = m_shared;
        } else if (ComPtr<ISimNodeList> elements = sim::GetChildren(input.Get())) {
            if (m_shared && SameObject(elements.Get(), m_shared->List())) {
                slot.reads = m_shared;
            } else {
                slot.own = std::make_unique<ElementReads>(std::move(elements), m_road);
                slot.reads = slot.own.get();
            }
        }
    }
    return m_slots.emplace(std::string(name), std::move(slot)).first->second.reads;
}

}  // namespace vx
