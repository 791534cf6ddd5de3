// One add-in's ribbon as Office runs it: the document that GetCustomUI
// returns, parsed with MSXML; every callback name it binds looked up through
// the add-in's IDispatch; onLoad called with the host's IRibbonUI; and the
// get-callbacks called by name with Office's argument layout and a ribbon
// control (Id, Context, Tag) per control.
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <msxml2.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "excel/standin_excel.h"
#include "excelhost/picture.h"
#include "platform/office.h"

namespace vx::host {

// The ribbon object that Office hands to onLoad. Invalidate and
// InvalidateControl only say that the ribbon must be asked again; the host
// does that once the call in progress has returned, as Office does.
class HostRibbonUI final : public excel::Dispatchable<IRibbonUI> {
public:
    explicit HostRibbonUI(std::function<void()> invalidated);

    HRESULT STDMETHODCALLTYPE Invalidate() override;
    HRESULT STDMETHODCALLTYPE InvalidateControl(BSTR controlId) override;

private:
    Variant Run(const excel::Member& member, const excel::CallArgs& args) override;

    std::function<void()> m_invalidated;
};

// What the get-callbacks answered for one control; an absent value is one
// the document binds no callback for, or one the callback left unanswered.
struct ControlState {
    std::optional<bool> visible;
    std::optional<bool> enabled;
    std::optional<std::string> label;
    std::optional<std::string> screentip;
    std::optional<std::string> supertip;
    std::optional<std::string> text;
    std::optional<std::vector<std::string>> items;
    std::optional<Picture> image;
    std::map<std::string, std::string> others;  // further get-callbacks, by attribute
    friend bool operator==(const ControlState&, const ControlState&) = default;
};

struct RibbonControl {
    std::string kind;    // element name: group, comboBox, button, separator, ...
    std::string id;      // id or idMso
    std::string label;   // a fixed label attribute
    std::vector<std::pair<std::string, std::string>> callbacks;  // attribute -> callback name
    ComPtr<excel::RibbonControl> control;
    ControlState state;

    const std::string* Callback(std::string_view attribute) const;
};

// How each callback went, for the transcript and the load time's parts.
struct CallbackStats {
    int calls = 0;
    double slowestMs = 0;
    std::string slowest;
    std::map<std::string, double> msByCallback;  // the time spent in each callback, in all
    double picturesMs = 0;                        // the host's own reading of the pictures answered
};

class RibbonHost {
public:
    using Failure = std::function<void(const std::string&)>;

    RibbonHost(std::string owner, ComPtr<IDispatch> addIn, std::function<void()> invalidated, Failure failure);
    RibbonHost(const RibbonHost&) = delete;
    RibbonHost& operator=(const RibbonHost&) = delete;

    // The XML parser that Load reads documents with (MSXML 6); Office has its
    // own at hand before it loads any add-in, and so does the host.
    static ComPtr<IXMLDOMDocument> CreateParser(HRESULT& hr);

    // Parses the document with parser (the host's; null when it could not be
    // made) and looks up every callback it names; false, after reporting,
    // when the document cannot be used.
    bool Load(const std::wstring& document, IXMLDOMDocument* parser, HRESULT parserError);
    // onLoad of customUI, with the ribbon object.
    void CallOnLoad();
    // Asks every get-callback of every control again; context is the window
    // the controls stand in.
    void Refresh(IDispatch* context);

    // The user's actions on a control, found by id or by its label; false,
    // after reporting, when there is no such control or callback.
    bool Press(const std::string& idOrLabel, IDispatch* context);
    bool ChangeText(const std::string& text, IDispatch* context);
    RibbonControl* FindControl(const std::string& idOrLabel);
    RibbonControl* FirstOfKind(std::string_view kind);

    const std::string& Owner() const noexcept { return m_owner; }
    const std::vector<RibbonControl>& Controls() const noexcept { return m_controls; }
    int CallbackNames() const noexcept { return static_cast<int>(m_dispids.size()); }
    CallbackStats TakeStats();
    const CallbackStats& Stats() const noexcept { return m_stats; }

    // Lets go of the ribbon object and the controls (at shutdown).
    void Release() noexcept;

private:
    HRESULT Call(const std::string& callback, const std::string& control, std::initializer_list<Variant> args,
                 Variant* result);
    void Ask(RibbonControl& control, IDispatch* context);
    void Fail(const std::string& what) { m_failure(m_owner + ": " + what); }

    std::string m_owner;
    ComPtr<IDispatch> m_addIn;
    std::function<void()> m_invalidated;
    Failure m_failure;
    std::string m_onLoad;
    std::map<std::string, DISPID> m_dispids;
    std::vector<RibbonControl> m_controls;
    ComPtr<HostRibbonUI> m_ribbonUI;
    CallbackStats m_stats;
};

}  // namespace vx::host
