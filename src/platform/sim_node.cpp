#include "platform/sim_node.h"

namespace vx::sim {
namespace {

void Report(HRESULT* out, HRESULT hr) {
    if (out) *out = hr;
}

ComPtr<ISimNode> Item(ISimNodeList* list, Variant first, HRESULT* hr) {
    ComPtr<ISimNode> item;
    HRESULT status = E_POINTER;
    if (list) {
        Variant empty;
        status = list->GetItem(first.Raw(), empty.Raw(), empty.Raw(), empty.Raw(), empty.Raw(), item.Put());
    }
    Report(hr, status);
    if (FAILED(status)) item.Reset();
    return item;
}

}  // namespace

ComPtr<ISimNode> FindChild(ISimNode* node, std::string_view name, HRESULT* hr) {
    ComPtr<ISimNode> child;
    HRESULT status = E_POINTER;
    if (node) {
        Bstr bstrName = Bstr::FromAnsi(name);
        status = node->FindChild(bstrName.Get(), child.Put());
    }
    Report(hr, status);
    if (FAILED(status)) child.Reset();
    return child;
}

ComPtr<ISimNodeList> GetChildren(ISimNode* node, HRESULT* hr) {
    ComPtr<ISimNodeList> children;
    HRESULT status = E_POINTER;
    if (node) status = node->GetChildren(children.Put());
    Report(hr, status);
    if (FAILED(status)) children.Reset();
    return children;
}

ComPtr<ISimNodeList> ChildrenOf(ISimNode* node, std::string_view childName) {
    ComPtr<ISimNode> child = FindChild(node, childName);
    return child ? GetChildren(child.Get()) : nullptr;
}

ComPtr<ISimNode> ItemByName(ISimNodeList* list, std::string_view name, HRESULT* hr) {
    return Item(list, Variant::AnsiString(name), hr);
}

ComPtr<ISimNode> ItemAt(ISimNodeList* list, long position, HRESULT* hr) {
    return Item(list, Variant::I4(position), hr);
}

std::optional<long> Count(ISimNodeList* list) {
    long count = 0;
    if (!list || FAILED(list->GetCount(&count))) return std::nullopt;
    return count;
}

std::optional<Variant> Value(ISimNode* node) {
    if (!node) return std::nullopt;
    Variant empty, value;
    if (FAILED(node->GetValue(empty.Raw(), value.Put()))) return std::nullopt;
    return value;
}

std::optional<std::string> ValueText(ISimNode* node) {
    std::optional<Variant> value = Value(node);
    if (!value) return std::nullopt;
    return value->TextOrEmpty();
}

std::optional<std::string> Name(ISimNode* node) {
    if (!node) return std::nullopt;
    Variant empty;
    Bstr name;
    if (FAILED(node->GetName(empty.Raw(), name.Put()))) return std::nullopt;
    return name.Ansi();
}

std::optional<Variant> Attribute(ISimNode* node, long number) {
    if (!node) return std::nullopt;
    Variant empty, value;
    if (FAILED(node->GetAttribute(number, empty.Raw(), value.Put()))) return std::nullopt;
    return value;
}

}  // namespace vx::sim
