#include "platform/sim_node.h"

#include <utility>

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

// Across the process boundary the dispatch road is the cheaper one: a node
// fetched through it costs about a third of a typed proxy's fetch
// (docs/performance.md).
NodeRoad g_road = NodeRoad::Dispatch;
bool g_dispatchRefused = false;

bool DispatchRoad() noexcept { return g_road == NodeRoad::Dispatch && !g_dispatchRefused; }

// Invokes a method; arguments in DISPPARAMS order (the last one first). The
// method's own failure comes back through EXCEPINFO and is answered as its
// HRESULT. Empty when the IDispatch part does not serve the call (a refusal
// of the dispatch layer); the dispatch road is then closed for the process.
// Any other failure is the call's own: an RPC error from a simulator that has
// gone away must not send the rest of the session down the dearer road.
std::optional<HRESULT> InvokeMethod(IDispatch* target, DISPID member, VARIANT* arguments, UINT count,
                                    Variant& result) {
    DISPPARAMS params{arguments, nullptr, count, 0};
    EXCEPINFO exception{};
    const HRESULT hr = target->Invoke(member, IID_NULL, 0, DISPATCH_METHOD, &params, result.Put(), &exception,
                                      nullptr);
    if (hr == DISP_E_EXCEPTION) {
        if (exception.pfnDeferredFillIn) exception.pfnDeferredFillIn(&exception);
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrHelpFile);
        return FAILED(exception.scode) ? exception.scode : E_FAIL;
    }
    if (SUCCEEDED(hr)) return hr;
    if (hr != E_NOTIMPL && HRESULT_FACILITY(hr) != FACILITY_DISPATCH) return hr;
    g_dispatchRefused = true;
    return std::nullopt;
}

}  // namespace

NodeRoad CurrentNodeRoad() noexcept { return g_road; }

NodeRoad SetNodeRoad(NodeRoad road) noexcept {
    g_dispatchRefused = false;
    return std::exchange(g_road, road);
}

ListElement FetchElement(ISimNodeList* list, Variant first, HRESULT* hr) {
    ListElement element;
    if (list && DispatchRoad()) {
        VARIANT arguments[5];  // location5 ... location1
        for (VARIANT& argument : arguments) VariantInit(&argument);
        arguments[4] = first.Raw();
        Variant result;
        if (std::optional<HRESULT> status = InvokeMethod(list, kDispGetItem, arguments, 5, result)) {
            Report(hr, *status);
            if (SUCCEEDED(*status)) element.m_late = QueryAs<IDispatch>(result.ObjectOrNull());
            return element;
        }
    }
    element.m_typed = Item(list, std::move(first), hr);
    return element;
}

ListElement FetchByName(ISimNodeList* list, std::string_view name, HRESULT* hr) {
    return FetchElement(list, Variant::AnsiString(name), hr);
}

ListElement FetchAt(ISimNodeList* list, long position, HRESULT* hr) {
    return FetchElement(list, Variant::I4(position), hr);
}

namespace {

// A read of a node fetched by the dispatch road: through Invoke, or through
// the vtable once the road is closed.
template <class Typed>
std::optional<Variant> LateRead(IDispatch* node, DISPID member, VARIANT* arguments, UINT count, Typed typed) {
    Variant result;
    if (!g_dispatchRefused) {
        if (std::optional<HRESULT> status = InvokeMethod(node, member, arguments, count, result)) {
            if (FAILED(*status)) return std::nullopt;
            return result;
        }
    }
    return typed(QueryAs<ISimNode>(node).Get());
}

}  // namespace

std::optional<Variant> ListElement::Value() const {
    if (!m_late) return sim::Value(m_typed.Get());
    Variant empty;
    return LateRead(m_late.Get(), kDispGetValue, &empty.Raw(), 1, [](ISimNode* node) { return sim::Value(node); });
}

std::optional<std::string> ListElement::ValueText() const {
    std::optional<Variant> value = Value();
    if (!value) return std::nullopt;
    return value->TextOrEmpty();
}

std::optional<std::string> ListElement::Name() const {
    if (!m_late) return sim::Name(m_typed.Get());
    Variant empty;
    std::optional<Variant> name = LateRead(m_late.Get(), kDispGetName, &empty.Raw(), 1, [](ISimNode* node) {
        std::optional<std::string> text = sim::Name(node);
        return text ? std::optional<Variant>(Variant::AnsiString(*text)) : std::nullopt;
    });
    if (!name) return std::nullopt;
    return name->TextOrEmpty();
}

std::optional<Variant> ListElement::Attribute(long number) const {
    if (!m_late) return sim::Attribute(m_typed.Get(), number);
    VARIANT arguments[2];  // reserved, number
    VariantInit(&arguments[0]);
    Variant numberArgument = Variant::I4(number);
    arguments[1] = numberArgument.Raw();
    return LateRead(m_late.Get(), kDispGetAttribute, arguments, 2,
                    [number](ISimNode* node) { return sim::Attribute(node, number); });
}

}  // namespace vx::sim
