#include "excelhost/ribbon_host.h"

#include <utility>
#include <algorithm>
#include <chrono>
#include <set>

#include "session/session_link.h"
#include "platform/ansi_text.h"

namespace vx::host {
namespace {

constexpr excel::Member kRibbonUIMembers[] = {
    {L"Invalidate", dispid::ribbonui::Invalidate, excel::Access::Method, 0},
    {L"InvalidateControl", dispid::ribbonui::InvalidateControl, excel::Access::Method, 1},
};

constexpr wchar_t kCustomUIProgId[] = L"Msxml2.DOMDocument.6.0";
constexpr char kCustomUINamespace2006[] = "http://schemas.microsoft.com/office/2006/01/customui";
constexpr char kCustomUINamespace2009[] = "http://schemas.microsoft.com/office/2009/07/customui";
// Office asks a combo box for its items up to a limit of its own; this one
// only keeps a broken count from running away.
constexpr long kMaxItems = 1000;

std::string AttributeOf(IXMLDOMElement* element, const wchar_t* name) {
    Variant value;
    if (element->getAttribute(Bstr(name).Get(), value.Put()) != S_OK) return {};
    return value.TextOrEmpty();
}

bool IsCallbackAttribute(const std::string& name) {
    return (name.size() > 3 && name.compare(0, 3, "get") == 0) || (name.size() > 2 && name.compare(0, 2, "on") == 0);
}

// Office's element names of the controls whose callbacks the host asks.
bool IsControl(const std::string& kind) {
    static const std::set<std::string> kinds = {"group",       "button",  "toggleButton", "comboBox", "dropDown",
                                                "editBox",     "checkBox", "menu",        "splitButton",
                                                "gallery",     "labelControl", "separator", "dynamicMenu", "box",
                                                "buttonGroup"};
    return kinds.count(kind) != 0;
}

std::optional<bool> BoolOf(const Variant& value) {
    if (value.Type() == VT_EMPTY) return std::nullopt;
    Variant converted;
    if (FAILED(VariantChangeType(converted.Put(), const_cast<VARIANT*>(&value.Raw()), 0, VT_BOOL))) return std::nullopt;
    return V_BOOL(&converted.Raw()) != VARIANT_FALSE;
}

std::optional<std::string> TextOf(const Variant& value) {
    if (value.Type() == VT_EMPTY) return std::nullopt;
    if (value.Type() == VT_BSTR) return ToAnsi(V_BSTR(&value.Raw()));
    Variant converted;
    if (FAILED(VariantChangeType(converted.Put(), const_cast<VARIANT*>(&value.Raw()), 0, VT_BSTR))) return std::nullopt;
    return ToAnsi(V_BSTR(&converted.Raw()));
}

}  // namespace

// ---- HostRibbonUI ---------------------------------------------------------------

HostRibbonUI::HostRibbonUI(std::function<void()> invalidated)
    : Dispatchable("HostRibbonUI", __uuidof(IRibbonUI), kRibbonUIMembers), m_invalidated(std::move(invalidated)) {}

HRESULT HostRibbonUI::Invalidate() {
    return VtableCall("Invalidate", [&] {
        m_invalidated();
        return S_OK;
    });
}

// Office would ask only that control again; the host asks them all.
HRESULT HostRibbonUI::InvalidateControl(BSTR) {
    return VtableCall("InvalidateControl", [&] {
        m_invalidated();
        return S_OK;
    });
}

Variant HostRibbonUI::Run(const excel::Member&, const excel::CallArgs&) {
    m_invalidated();
    return {};
}

// ---- RibbonControl ----------------------------------------------------------------

const std::string* RibbonControl::Callback(std::string_view attribute) const {
    for (const auto& [name, callback] : callbacks) {
        if (name == attribute) return &callback;
    }
    return nullptr;
}

// ---- RibbonHost ---------------------------------------------------------------------

RibbonHost::RibbonHost(std::string owner, ComPtr<IDispatch> addIn, std::function<void()> invalidated, Failure failure)
    : m_owner(std::move(owner)),
      m_addIn(std::move(addIn)),
      m_invalidated(std::move(invalidated)),
      m_failure(std::move(failure)) {}

ComPtr<IXMLDOMDocument> RibbonHost::CreateParser(HRESULT& hr) {
    CLSID clsid{};
    hr = CLSIDFromProgID(kCustomUIProgId, &clsid);
    ComPtr<IXMLDOMDocument> dom;
    if (SUCCEEDED(hr)) hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument, dom.PutVoid());
    if (FAILED(hr)) return nullptr;
    dom->put_async(VARIANT_FALSE);
    return dom;
}

bool RibbonHost::Load(const std::wstring& document, IXMLDOMDocument* parser, HRESULT parserError) {
    ComPtr<IXMLDOMDocument> dom(parser);
    HRESULT hr = S_OK;
    if (!dom) {
        Fail("MSXML 6 cannot be created: " + session::HResultText(parserError));
        return false;
    }
    VARIANT_BOOL parsed = VARIANT_FALSE;
    hr = dom->loadXML(Bstr(document).Get(), &parsed);
    if (hr != S_OK || parsed == VARIANT_FALSE) {
        ComPtr<IXMLDOMParseError> error;
        Bstr reason;
        long line = 0;
        if (SUCCEEDED(dom->get_parseError(error.Put())) && error) {
            error->get_reason(reason.Put());
            error->get_line(&line);
        }
        Fail("the ribbon document does not parse (line " + std::to_string(line) + "): " + reason.Ansi());
        return false;
    }
    ComPtr<IXMLDOMElement> root;
    if (FAILED(dom->get_documentElement(root.Put())) || !root) {
        Fail("the ribbon document has no root element");
        return false;
    }
    Bstr rootName, rootNamespace;
    root->get_baseName(rootName.Put());
    root->get_namespaceURI(rootNamespace.Put());
    if (rootName.Ansi() != "customUI" ||
        (rootNamespace.Ansi() != kCustomUINamespace2006 && rootNamespace.Ansi() != kCustomUINamespace2009)) {
        Fail("the root element is " + rootName.Ansi() + " in " + rootNamespace.Ansi() + ", not Office's customUI");
        return false;
    }
    m_onLoad = AttributeOf(root.Get(), L"onLoad");

    // Every element below customUI, in document order.
    std::vector<ComPtr<IXMLDOMElement>> pending{root};
    std::vector<ComPtr<IXMLDOMElement>> order;
    while (!pending.empty()) {
        ComPtr<IXMLDOMElement> element = pending.back();
        pending.pop_back();
        order.push_back(element);
        ComPtr<IXMLDOMNodeList> children;
        if (FAILED(element->get_childNodes(children.Put())) || !children) continue;
        long count = 0;
        children->get_length(&count);
        std::vector<ComPtr<IXMLDOMElement>> elements;
        for (long i = 0; i < count; ++i) {
            ComPtr<IXMLDOMNode> node;
            if (FAILED(children->get_item(i, node.Put())) || !node) continue;
            if (ComPtr<IXMLDOMElement> child = QueryAs<IXMLDOMElement>(node.Get(), IID_IXMLDOMElement)) {
                elements.push_back(child);
            }
        }
        for (auto it = elements.rbegin(); it != elements.rend(); ++it) pending.push_back(*it);
    }

    std::set<std::string> names;
    if (!m_onLoad.empty()) names.insert(m_onLoad);
    for (const auto& element : order) {
        Bstr kindText;
        element->get_baseName(kindText.Put());
        const std::string kind = kindText.Ansi();
        if (!IsControl(kind)) continue;
        RibbonControl control;
        control.kind = kind;
        control.id = AttributeOf(element.Get(), L"id");
        if (control.id.empty()) control.id = AttributeOf(element.Get(), L"idMso");
        control.label = AttributeOf(element.Get(), L"label");
        ComPtr<IXMLDOMNamedNodeMap> attributes;
        long count = 0;
        if (SUCCEEDED(element->get_attributes(attributes.Put())) && attributes) attributes->get_length(&count);
        for (long i = 0; i < count; ++i) {
            ComPtr<IXMLDOMNode> attribute;
            if (FAILED(attributes->get_item(i, attribute.Put())) || !attribute) continue;
            Bstr name;
            Variant value;
            attribute->get_nodeName(name.Put());
            attribute->get_nodeValue(value.Put());
            if (!IsCallbackAttribute(name.Ansi())) continue;
            control.callbacks.emplace_back(name.Ansi(), value.TextOrEmpty());
            names.insert(value.TextOrEmpty());
        }
        control.control = excel::RibbonControl::Create(control.id, AttributeOf(element.Get(), L"tag"));
        m_controls.push_back(std::move(control));
    }

    // Office binds the callbacks by name when it loads the ribbon; a name the
    // add-in does not answer is a broken ribbon.
    bool resolved = true;
    for (const std::string& name : names) {
        Bstr wide = Bstr::FromAnsi(name);
        LPOLESTR list[] = {wide.Get()};
        DISPID id = DISPID_UNKNOWN;
        const HRESULT lookup = m_addIn->GetIDsOfNames(IID_NULL, list, 1, LOCALE_USER_DEFAULT, &id);
        if (FAILED(lookup)) {
            Fail("callback " + name + " does not resolve: " + session::HResultText(lookup));
            resolved = false;
            continue;
        }
        m_dispids[name] = id;
    }
    m_ribbonUI = excel::MakeObject<HostRibbonUI>(m_invalidated);
    return resolved;
}

void RibbonHost::Release() noexcept {
    for (RibbonControl& control : m_controls) control.control = nullptr;
    m_ribbonUI = nullptr;
    m_addIn = nullptr;
}

CallbackStats RibbonHost::TakeStats() { return std::exchange(m_stats, {}); }

HRESULT RibbonHost::Call(const std::string& callback, const std::string& control,
                         std::initializer_list<Variant> args, Variant* result) {
    auto found = m_dispids.find(callback);
    if (found == m_dispids.end() || !m_addIn) return DISP_E_UNKNOWNNAME;
    std::vector<VARIANTARG> reversed;
    for (auto it = args.end(); it != args.begin();) reversed.push_back((--it)->Raw());
    DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    EXCEPINFO info{};
    UINT argError = 0;
    const auto start = std::chrono::steady_clock::now();
    const HRESULT hr = m_addIn->Invoke(found->second, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                                       result ? result->Put() : nullptr, &info, &argError);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
    ++m_stats.calls;
    m_stats.msByCallback[callback] += ms;
    if (ms >= m_stats.slowestMs) {
        m_stats.slowestMs = ms;
        m_stats.slowest = callback;
    }
    if (FAILED(hr)) Fail("callback " + callback + " of " + control + " answered " + session::HResultText(hr));
    return hr;
}

void RibbonHost::CallOnLoad() {
    if (m_onLoad.empty() || !m_dispids.count(m_onLoad)) return;
    Call(m_onLoad, "customUI", {Variant::Dispatch(m_ribbonUI->Dispatch())}, nullptr);
}

void RibbonHost::Ask(RibbonControl& control, IDispatch* context) {
    control.control->SetContext(context);
    ControlState state;
    const Variant self = Variant::Dispatch(control.control->Dispatch());
    auto ask = [&](const std::string& callback) {
        Variant value;
        Call(callback, control.id, {self}, &value);
        return value;
    };
    for (const auto& [attribute, callback] : control.callbacks) {
        if (attribute == "getVisible") {
            state.visible = BoolOf(ask(callback));
        } else if (attribute == "getEnabled") {
            state.enabled = BoolOf(ask(callback));
        } else if (attribute == "getLabel") {
            state.label = TextOf(ask(callback));
        } else if (attribute == "getScreentip") {
            state.screentip = TextOf(ask(callback));
        } else if (attribute == "getSupertip") {
            state.supertip = TextOf(ask(callback));
        } else if (attribute == "getText") {
            state.text = TextOf(ask(callback));
        } else if (attribute == "getItemCount") {
            const Variant count = ask(callback);
            Variant converted;
            long items = 0;
            if (count.Type() != VT_EMPTY &&
                SUCCEEDED(VariantChangeType(converted.Put(), const_cast<VARIANT*>(&count.Raw()), 0, VT_I4))) {
                items = std::min(V_I4(&converted.Raw()), kMaxItems);
            }
            std::vector<std::string> labels;
            const std::string* itemLabel = control.Callback("getItemLabel");
            for (long i = 0; i < items; ++i) {
                Variant label;
                if (itemLabel) Call(*itemLabel, control.id, {self, Variant::I4(i)}, &label);
                labels.push_back(TextOf(label).value_or(""));
            }
            state.items = std::move(labels);
        } else if (attribute == "getImage") {
            const Variant image = ask(callback);
            Picture picture;
            const auto start = std::chrono::steady_clock::now();
            const bool read = image.ObjectOrNull() && PictureFromOle(image.ObjectOrNull(), picture);
            m_stats.picturesMs +=
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            if (read) {
                state.image = std::move(picture);
            } else if (auto name = TextOf(image)) {
                state.others["getImage"] = *name;
            }
        } else if (attribute.compare(0, 3, "get") == 0 && attribute != "getItemLabel" &&
                   attribute.compare(0, 7, "getItem") != 0) {
            if (auto text = TextOf(ask(callback))) state.others[attribute] = *text;
        }
    }
    control.state = std::move(state);
}

void RibbonHost::Refresh(IDispatch* context) {
    for (RibbonControl& control : m_controls) {
        if (control.control) Ask(control, context);
    }
}

RibbonControl* RibbonHost::FindControl(const std::string& idOrLabel) {
    for (RibbonControl& control : m_controls) {
        if (AnsiEqualIgnoringCase(control.id, idOrLabel)) return &control;
    }
    for (RibbonControl& control : m_controls) {
        const std::string& label = control.state.label ? *control.state.label : control.label;
        if (!label.empty() && AnsiEqualIgnoringCase(label, idOrLabel)) return &control;
    }
    return nullptr;
}

RibbonControl* RibbonHost::FirstOfKind(std::string_view kind) {
    for (RibbonControl& control : m_controls) {
        if (control.kind == kind) return &control;
    }
    return nullptr;
}

bool RibbonHost::Press(const std::string& idOrLabel, IDispatch* context) {
    RibbonControl* control = FindControl(idOrLabel);
    const std::string* action = control ? control->Callback("onAction") : nullptr;
    if (!action) return false;
    control->control->SetContext(context);
    Call(*action, control->id, {Variant::Dispatch(control->control->Dispatch())}, nullptr);
    return true;
}

bool RibbonHost::ChangeText(const std::string& text, IDispatch* context) {
    RibbonControl* control = FirstOfKind("comboBox");
    if (!control) control = FirstOfKind("editBox");
    const std::string* change = control ? control->Callback("onChange") : nullptr;
    if (!change) return false;
    control->control->SetContext(context);
    Call(*change, control->id, {Variant::Dispatch(control->control->Dispatch()), Variant::AnsiString(text)}, nullptr);
    return true;
}

}  // namespace vx::host
