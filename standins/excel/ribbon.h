// The Office ribbon objects that Office hands to an add-in: the ribbon
// (IRibbonUI, given to the onLoad callback) and a control (IRibbonControl,
// given to every control callback). Both are dual: the vtable methods and
// Invoke by DISPID reach the same members, counted and faultable alike.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "excel/standin_object.h"
#include "platform/office.h"

namespace vx::excel {

class RibbonUI final : public Dispatchable<IRibbonUI> {
public:
    static ComPtr<RibbonUI> Create();
    RibbonUI();

    HRESULT STDMETHODCALLTYPE Invalidate() override;
    HRESULT STDMETHODCALLTYPE InvalidateControl(BSTR controlId) override;

    // The control ids passed to InvalidateControl, in order.
    const std::vector<std::string>& InvalidatedControls() const noexcept { return m_controls; }

private:
    Variant Run(const Member& member, const CallArgs& args) override;

    std::vector<std::string> m_controls;
};

class RibbonControl final : public Dispatchable<IRibbonControl> {
public:
    static ComPtr<RibbonControl> Create(std::string_view id, std::string_view tag = {});
    RibbonControl(std::string_view id, std::string_view tag);

    void SetId(std::string_view id) { m_id = ToWide(id); }
    void SetTag(std::string_view tag) { m_tag = ToWide(tag); }
    void SetContext(ObjectArg context) noexcept { m_context = ComPtr<IDispatch>(context.Get()); }

    HRESULT STDMETHODCALLTYPE get_Id(BSTR* id) override;
    HRESULT STDMETHODCALLTYPE get_Context(IDispatch** context) override;
    HRESULT STDMETHODCALLTYPE get_Tag(BSTR* tag) override;

private:
    Variant Run(const Member& member, const CallArgs& args) override;

    std::wstring m_id;
    std::wstring m_tag;
    ComPtr<IDispatch> m_context;
};

}  // namespace vx::excel
