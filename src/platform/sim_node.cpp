#include "platform/sim_node.h"

#include <initializer_list>
#include <utility>

#include "platform/dispatch.h"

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

// ---- the two roads -----------------------------------------------------------------

namespace {

// The members of the node interfaces by DISPID, as simnode.idl numbers them.
constexpr DISPID kDispGetName = 1;
constexpr DISPID kDispGetValue = 2;
constexpr DISPID kDispGetAttribute = 4;
constexpr DISPID kDispGetItem = 2;

// Invokes a method; arguments in their declared order. The method's own
// failure comes back through EXCEPINFO and is answered as its HRESULT. Empty
// when the IDispatch part does not serve the call (a refusal of the dispatch
// layer); the road is then closed to Invoke. Any other failure is the call's
// own: an RPC error from a simulator that has gone away must not send the
// rest of the block's reads down the dearer road.
std::optional<HRESULT> InvokeMethod(IDispatch* target, DISPID member, std::initializer_list<Variant> arguments,
                                    Variant& result, ElementRoad& road) {
    Invoked call = TryInvoke(target, member, DISPATCH_METHOD, arguments);
    if (call.hr == DISP_E_EXCEPTION) return FAILED(call.exception) ? call.exception : E_FAIL;
    if (SUCCEEDED(call.hr)) {
        result = std::move(call.result);
        return call.hr;
    }
    if (call.hr != E_NOTIMPL && HRESULT_FACILITY(call.hr) != FACILITY_DISPATCH) return call.hr;
    road.Refuse();
    return std::nullopt;
}

}  // namespace

Road NewRoad(NodeRoad chosen) { return std::make_shared<ElementRoad>(chosen); }

ListElement FetchElement(ISimNodeList* list, Variant first, const Road& given, HRESULT* hr) {
    ListElement element;
    const Road road = given ? given : NewRoad();
    if (list && road->TakesDispatch()) {
        Variant result;
        // location1 is the name or position; location2 to location5 are empty.
        if (std::optional<HRESULT> status =
                InvokeMethod(list, kDispGetItem, {first, Variant(), Variant(), Variant(), Variant()}, result, *road)) {
            Report(hr, *status);
            if (SUCCEEDED(*status)) {
                element.m_late = QueryAs<IDispatch>(result.ObjectOrNull());
                element.m_road = road;
            }
            return element;
        }
    }
    element.m_typed = Item(list, std::move(first), hr);
    return element;
}

ListElement FetchByName(ISimNodeList* list, std::string_view name, const Road& road, HRESULT* hr) {
    return FetchElement(list, Variant::AnsiString(name), road, hr);
}

ListElement FetchAt(ISimNodeList* list, long position, const Road& road, HRESULT* hr) {
    return FetchElement(list, Variant::I4(position), road, hr);
}

namespace {

// A read of a node fetched by the dispatch road: through Invoke, or through
// the vtable once the road is closed.
template <class Typed>
std::optional<Variant> LateRead(IDispatch* node, ElementRoad& road, DISPID member,
                                std::initializer_list<Variant> arguments, Typed typed) {
    Variant result;
    if (!road.Refused()) {
        if (std::optional<HRESULT> status = InvokeMethod(node, member, arguments, result, road)) {
            if (FAILED(*status)) return std::nullopt;
            return result;
        }
    }
    return typed(QueryAs<ISimNode>(node).Get());
}

}  // namespace

std::optional<Variant> ListElement::Value() const {
    if (!m_late) return sim::Value(m_typed.Get());
    return LateRead(m_late.Get(), *m_road, kDispGetValue, {Variant()}, [](ISimNode* node) { return sim::Value(node); });
}

std::optional<std::string> ListElement::ValueText() const {
    std::optional<Variant> value = Value();
    if (!value) return std::nullopt;
    return value->TextOrEmpty();
}

std::optional<std::string> ListElement::Name() const {
    if (!m_late) return sim::Name(m_typed.Get());
    std::optional<Variant> name = LateRead(m_late.Get(), *m_road, kDispGetName, {Variant()}, [](ISimNode* node) {
        std::optional<std::string> text = sim::Name(node);
        return text ? std::optional<Variant>(Variant::AnsiString(*text)) : std::nullopt;
    });
    if (!name) return std::nullopt;
    return name->TextOrEmpty();
}

std::optional<Variant> ListElement::Attribute(long number) const {
    if (!m_late) return sim::Attribute(m_typed.Get(), number);
    // The number, then the reserved argument.
    return LateRead(m_late.Get(), *m_road, kDispGetAttribute, {Variant::I4(number), Variant()},
                    [number](ISimNode* node) { return sim::Attribute(node, number); });
}

}  // namespace vx::sim
