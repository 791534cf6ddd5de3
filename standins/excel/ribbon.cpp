#include "excel/ribbon.h"

namespace vx::excel {
namespace {

constexpr Member kRibbonUIMembers[] = {
    {L"Invalidate", dispid::ribbonui::Invalidate, Access::Method, 0},
    {L"InvalidateControl", dispid::ribbonui::InvalidateControl, Access::Method, 1},
};

constexpr Member kRibbonControlMembers[] = {
    {L"Id", dispid::ribboncontrol::Id, Access::Get, 0, VT_BSTR},
    {L"Context", dispid::ribboncontrol::Context, Access::Get, 0, VT_DISPATCH},
    {L"Tag", dispid::ribboncontrol::Tag, Access::Get, 0, VT_BSTR},
};

}  // namespace

// ---- RibbonUI -------------------------------------------------------------------

RibbonUI::RibbonUI() : Dispatchable("RibbonUI", __uuidof(IRibbonUI), kRibbonUIMembers) {}

ComPtr<RibbonUI> RibbonUI::Create() { return MakeObject<RibbonUI>(); }

HRESULT RibbonUI::Invalidate() {
    return VtableCall("Invalidate", [] { return S_OK; });
}

HRESULT RibbonUI::InvalidateControl(BSTR controlId) {
    return VtableCall("InvalidateControl", [&] {
        m_controls.push_back(ToAnsi(controlId));
        return S_OK;
    });
}

Variant RibbonUI::Run(const Member& member, const CallArgs& args) {
    if (member.id == dispid::ribbonui::InvalidateControl) m_controls.push_back(ToAnsi(args.TextAt(0)));
    return {};
}

// ---- RibbonControl ----------------------------------------------------------------

RibbonControl::RibbonControl(std::string_view id, std::string_view tag)
    : Dispatchable("RibbonControl", __uuidof(IRibbonControl), kRibbonControlMembers),
      m_id(ToWide(id)),
      m_tag(ToWide(tag)) {}

ComPtr<RibbonControl> RibbonControl::Create(std::string_view id, std::string_view tag) {
    return MakeObject<RibbonControl>(id, tag);
}

HRESULT RibbonControl::get_Id(BSTR* id) {
    if (id) *id = nullptr;
    return VtableCall("Id", [&] {
        if (!id) return E_POINTER;
        *id = Bstr(m_id).Detach();
        return S_OK;
    });
}

HRESULT RibbonControl::get_Context(IDispatch** context) {
    if (context) *context = nullptr;
    return VtableCall("Context", [&] {
        if (!context) return E_POINTER;
        *context = ComPtr<IDispatch>(m_context).Detach();
        return S_OK;
    });
}

HRESULT RibbonControl::get_Tag(BSTR* tag) {
    if (tag) *tag = nullptr;
    return VtableCall("Tag", [&] {
        if (!tag) return E_POINTER;
        *tag = Bstr(m_tag).Detach();
        return S_OK;
    });
}

Variant RibbonControl::Run(const Member& member, const CallArgs&) {
    switch (member.id) {
    case dispid::ribboncontrol::Id: return Variant::String(m_id);
    case dispid::ribboncontrol::Context: return ObjectValue(m_context);
    default: return Variant::String(m_tag);
    }
}

}  // namespace vx::excel
