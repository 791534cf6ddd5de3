#include "fault_matrix/road.h"

#include <gtest/gtest.h>

#include <exception>
#include <set>

#include "controller/VelXl.h"
#include "events/AppEventListener.h"
#include "platform/identities.h"
#include "helplauncher/help_probe.h"
#include "wizard/wizard_probe.h"

namespace vx::test {

void ForEachNodeObject(const simnode::Block& block, const std::function<void(simnode::StandinObject&)>& visit) {
    std::set<const void*> seen;
    std::vector<simnode::CSimNode*> pending{block.Top(), &block.Main(), block.Offered()};
    while (!pending.empty()) {
        simnode::CSimNode* node = pending.back();
        pending.pop_back();
        if (!node || !seen.insert(node).second) continue;
        visit(*node);
        simnode::CSimNodeList& children = node->Children();
        if (seen.insert(&children).second) visit(children);
        for (size_t i = 0; i < children.Size(); ++i) pending.push_back(children.At(i));
    }
}

void ExpectCensusAtBaseline(const simnode::Census& nodes, const std::string& what) {
    EXPECT_EQ(excel::LiveObjects(), 0) << what << ": still alive: " << excel::LiveObjectSummary();
    EXPECT_EQ(simnode::TakeCensus(), nodes) << what << ": nodes or references left";
    EXPECT_EQ(standin::wizard::LiveObjects(), 0) << what;
    EXPECT_EQ(standin::wizard::ConnectedSinks(), 0) << what;
    EXPECT_EQ(standin::help::LiveObjects(), 0) << what;
}

Road::Road() : Scene({.otherWorkbook = "C:\\blocks\\Other.xlsx", .ribbon = true}) {
    // Absent names answer no node, so that length names classify.
    block.AbsentItems(simnode::AbsentItem::NullNode);
    // The simulator has opened the workbook: it is the active one.
    workbook->AddName("DUTY", "=Sheet1!$B$4");
    app->SetActiveCell(otherSheet, "A1");
    app->SetActiveCell(sheet, "B4");
    m_previousBoxes = SetMessageBoxHandler([this](HWND owner, std::string_view text, std::string_view caption, UINT type) {
        m_boxes.push_back({owner, std::string(text), std::string(caption), type});
        return IDOK;
    });
    // The road writes thousands of debug lines; nobody reads them here.
    m_previousDebug = SetDebugSink([](std::string_view) {});
}

// Lets everything go the way Excel's exit does, then the stand-ins.
Road::~Road() {
    ExitExcel();
    SetMessageBoxHandler(std::move(m_previousBoxes));
    SetDebugSink(std::move(m_previousDebug));
}

CVelXl* Road::Controller() const { return AddIn().Controller(); }
CAppEventListener* Road::Listener() const { return AddIn().Listener(); }

std::string Road::RefersTo(const std::string& text) const {
    for (const auto& name : workbook->NameList())
        if (name.name == text) return name.refersTo;
    return {};
}

std::vector<const BoundaryAnswer*> Road::AnswersOf(const std::string& call) const {
    std::vector<const BoundaryAnswer*> answers;
    for (const BoundaryAnswer& answer : m_answers)
        if (answer.call == call) answers.push_back(&answer);
    return answers;
}

void Road::ForgetCalls() {
    m_answers.clear();
    m_escaped.clear();
    m_boxes.clear();
}

template <class Call>
void Road::Boundary(const std::string& what, Call&& call) {
    try {
        const HRESULT hr = call();
        m_answers.push_back({what, hr, {}});
    } catch (const std::exception& error) {
        m_escaped.push_back(what + ": " + error.what());
    } catch (...) {
        m_escaped.push_back(what);
    }
}

void Road::Callback(const wchar_t* name, std::vector<Variant> args, Variant* result) {
    Boundary(ToAnsi(std::wstring_view(name)), [&] {
        DISPID id = DISPID_UNKNOWN;
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        HRESULT hr = addIn->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
        if (FAILED(hr)) return hr;
        std::vector<VARIANT> raw;
        for (auto it = args.rbegin(); it != args.rend(); ++it) raw.push_back(it->Raw());
        DISPPARAMS params{raw.empty() ? nullptr : raw.data(), nullptr, static_cast<UINT>(raw.size()), 0};
        Variant answer;
        EXCEPINFO exception{};
        hr = addIn->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, answer.Put(), &exception,
                           nullptr);
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrHelpFile);
        if (result) *result = answer;
        m_lastResult = std::move(answer);
        return hr;
    });
    if (!m_answers.empty() && m_answers.back().call == ToAnsi(std::wstring_view(name)))
        m_answers.back().result = std::move(m_lastResult);
}

Variant Road::Control(const char* id) {
    ComPtr<excel::RibbonControl> control = excel::RibbonControl::Create(id);
    control->SetContext(window);
    return Variant::Dispatch(control->Dispatch());
}

// ---- the callers --------------------------------------------------------------------

void Road::Start() {
    Boundary("OnConnection", [&] { return AddIn().OnConnection(app->Dispatch(), ext_cm_Startup, nullptr, nullptr); });
    Boundary("OnStartupComplete", [&] { return AddIn().OnStartupComplete(nullptr); });
    Boundary("GetCustomUI", [&] {
        Bstr document;
        return QueryAs<IRibbonExtensibility>(addIn.Get())->GetCustomUI(nullptr, document.Put());
    });
    Callback(L"OnLoad", {Variant::Dispatch(ribbon->Dispatch())});
}

void Road::HandOver() { HandOver(block); }

void Road::HandOver(const simnode::Block& of) {
    Boundary("CESetExcelBlockNodes", [&] { return Scene::HandOver(of, kWorkbookPath); });
}

void Road::LeaveForOther() {
    Boundary("WorkbookDeactivate", [&] { return app->FireWorkbookDeactivate(workbook); });
    app->SetActiveWorkbook(other);
    Boundary("WorkbookActivate", [&] { return app->FireWorkbookActivate(other); });
    Boundary("WindowActivate", [&] { return app->FireWindowActivate(other, window); });
}

void Road::Activate() {
    Boundary("WorkbookDeactivate", [&] { return app->FireWorkbookDeactivate(other); });
    app->SetActiveWorkbook(workbook);
    Boundary("WorkbookActivate", [&] { return app->FireWorkbookActivate(workbook); });
    Boundary("WindowActivate", [&] { return app->FireWindowActivate(workbook, window); });
}

void Road::Select(const char* cell) {
    ComPtr<excel::Range> range = sheet->RangeObject(cell);
    app->SetActiveCell(sheet, cell);
    app->SetSelection(range->Dispatch());
    Boundary("SheetSelectionChange", [&] { return app->FireSheetSelectionChange(sheet, range); });
}

void Road::RefreshRibbon() {
    Callback(L"GetEnabled", {Control("Velmora")});
    Variant count;
    Callback(L"GetItemCount", {Control("ComboDefVarClick")}, &count);
    const long items = count.Type() == VT_I4 ? V_I4(&count.Raw()) : 0;
    for (long i = 0; i < items; ++i) Callback(L"GetItemLabel", {Control("ComboDefVarClick"), Variant::I4(i)});
    Callback(L"GetText", {Control("ComboDefVarClick")});
    Callback(L"GetSuperTip", {Control("ComboDefVarClick")});
    for (const char* button : {"ButtonDefVarClick", "ButtonCancelClick", "ButtonDeleteClick", "ButtonRefreshClick",
                               "ButtonChangedClick", "ButtonHelpClick"}) {
        Callback(L"GetImage", {Control(button)});
        Callback(L"GetButtonLabel", {Control(button)});
        Callback(L"GetScreenTip", {Control(button)});
        Callback(L"GetSuperTip", {Control(button)});
    }
}

void Road::Pick(const char* name) { Callback(L"OnChange", {Control("ComboDefVarClick"), Variant::AnsiString(name)}); }

void Road::Press(const char* button) { Callback(L"ButtonClicked", {Control(button)}); }

void Road::WizardOk(const char* name) {
    // The dialog is missing when the wizard could not be shown; then nobody
    // presses anything.
    if (!standin::wizard::Dialog()) return;
    Boundary("wizard OK", [&] { return standin::wizard::PressOk(name) ? S_OK : E_FAIL; });
}

void Road::UpdateRequest(const char* name, const char* cell, VARIANT_BOOL mode) {
    Boundary("UpdateExcel", [&] {
        Bstr key = Bstr::FromAnsi(kWorkbookPath);
        Bstr variable = Bstr::FromAnsi(name);
        ComPtr<excel::Range> range = sheet->RangeObject(cell);
        return addIn->UpdateExcel(key.Get(), variable.Get(), range->Dispatch(), mode);
    });
}

void Road::NewVarName(const char* name) {
    Boundary("SetNewVarName", [&] {
        Bstr text = Bstr::FromAnsi(name);
        return addIn->SetNewVarName(text.Get());
    });
}

void Road::BeforeClose() {
    Boundary("WorkbookBeforeClose", [&] {
        bool cancel = false;
        const HRESULT hr = app->FireWorkbookBeforeClose(workbook, &cancel);
        EXPECT_FALSE(cancel) << "the add-in stopped a workbook from closing";
        return hr;
    });
}

void Road::Close() {
    BeforeClose();
    Boundary("WorkbookDeactivate", [&] { return app->FireWorkbookDeactivate(workbook); });
    app->CloseWorkbook(workbook);
    app->SetActiveWorkbook(other);
    Boundary("WorkbookActivate", [&] { return app->FireWorkbookActivate(other); });
    Boundary("WindowActivate", [&] { return app->FireWindowActivate(other, window); });
}

void Road::Shutdown() {
    Boundary("OnBeginShutdown", [&] { return AddIn().OnBeginShutdown(nullptr); });
    Boundary("OnDisconnection", [&] { return AddIn().OnDisconnection(ext_dm_HostShutdown, nullptr); });
}

}  // namespace vx::test
