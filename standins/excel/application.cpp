#include "excel/application.h"

#include <olectl.h>

#include <algorithm>
#include <stdexcept>

#include "excel/range.h"
#include "excel/workbook.h"
#include "excel/worksheet.h"

namespace vx::excel {
namespace {

constexpr Member kApplicationMembers[] = {
    {L"COMAddIns", dispid::application::COMAddIns, Access::Get, 0},
    {L"ActiveWorkbook", dispid::application::ActiveWorkbook, Access::Get, 0},
    {L"ActiveCell", dispid::application::ActiveCell, Access::Get, 0},
    {L"ActiveSheet", dispid::application::ActiveSheet, Access::Get, 0},
    {L"Workbooks", dispid::application::Workbooks, Access::Get, 0},
    {L"Selection", dispid::application::Selection, Access::Get, 0},
    {L"Hwnd", dispid::application::Hwnd, Access::Get, 0},
    {L"FindConnectionPoint", DISPID_UNKNOWN, Access::Vtable, 0, VT_UNKNOWN},
    {L"EnumConnectionPoints", DISPID_UNKNOWN, Access::Vtable, 0, VT_UNKNOWN},
};

constexpr Member kConnectionPointMembers[] = {
    {L"GetConnectionInterface", DISPID_UNKNOWN, Access::Vtable, 0},
    {L"GetConnectionPointContainer", DISPID_UNKNOWN, Access::Vtable, 0, VT_UNKNOWN},
    {L"Advise", DISPID_UNKNOWN, Access::Vtable, 0, VT_UI4},
    {L"Unadvise", DISPID_UNKNOWN, Access::Vtable, 0},
    {L"EnumConnections", DISPID_UNKNOWN, Access::Vtable, 0, VT_UNKNOWN},
};

constexpr Member kCOMAddInsMembers[] = {
    {L"Item", dispid::comaddins::Item, Access::Method, 1},
    {L"Count", dispid::comaddins::Count, Access::Get, 0},
};

constexpr Member kCOMAddInMembers[] = {
    {L"Description", dispid::comaddin::Description, Access::GetPut, 0},
    {L"ProgId", dispid::comaddin::ProgId, Access::Get, 0},
    {L"Connect", dispid::comaddin::Connect, Access::GetPut, 0},
    {L"Object", dispid::comaddin::Object, Access::GetPut, 0},
};

constexpr Member kWorkbooksMembers[] = {
    {L"Count", dispid::workbooks::Count, Access::Get, 0},
    {L"Item", dispid::workbooks::Item, Access::Get, 1},
    {L"_Default", DISPID_VALUE, Access::Get, 1},
    {L"Open", kWorkbooksOpen, Access::Method, 1},
};

}  // namespace

// ---- EventsConnectionPoint ----------------------------------------------------

EventsConnectionPoint::EventsConnectionPoint(Application& container)
    : ExcelObject("EventsConnectionPoint", kConnectionPointMembers),
      m_container(&container),
      m_iid(IID_ExcelAppEvents) {}

HRESULT EventsConnectionPoint::GetConnectionInterface(IID* iid) {
    return VtableCall("GetConnectionInterface", [&] {
        if (!iid) return E_POINTER;
        *iid = m_iid;
        return S_OK;
    });
}

HRESULT EventsConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
    if (container) *container = nullptr;
    return VtableCall("GetConnectionPointContainer", [&] {
        if (!container) return E_POINTER;
        if (!m_container) return E_UNEXPECTED;  // the application is gone
        ComPtr<IConnectionPointContainer> owner(static_cast<IConnectionPointContainer*>(m_container));
        *container = owner.Detach();
        return S_OK;
    });
}

HRESULT EventsConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
    if (cookie) *cookie = 0;
    return VtableCall("Advise", [&] {
        if (!sink || !cookie) return E_POINTER;
        // The events interface is a dispinterface: what answers it is an IDispatch.
        ComPtr<IDispatch> events = QueryAs<IDispatch>(sink, m_iid);
        if (!events) return CONNECT_E_CANNOTCONNECT;
        m_sinks.push_back({m_nextCookie, std::move(events)});
        *cookie = m_nextCookie++;
        return S_OK;
    });
}

HRESULT EventsConnectionPoint::Unadvise(DWORD cookie) {
    return VtableCall("Unadvise", [&] {
        auto it = std::find_if(m_sinks.begin(), m_sinks.end(),
                               [cookie](const Connection& connection) { return connection.cookie == cookie; });
        if (it == m_sinks.end()) return CONNECT_E_NOCONNECTION;
        // The sink is released after it left the list, so that its
        // destruction finds the list consistent.
        ComPtr<IDispatch> leaving = std::move(it->sink);
        m_sinks.erase(it);
        return S_OK;
    });
}

HRESULT EventsConnectionPoint::EnumConnections(IEnumConnections** connections) {
    if (connections) *connections = nullptr;
    return VtableCall("EnumConnections", [] { return E_NOTIMPL; });
}

HRESULT EventsConnectionPoint::Fire(DISPID id, const std::vector<Variant>& args, ObjectPassing passing) {
    std::vector<ComPtr<IDispatch>> sinks;
    for (const Connection& connection : m_sinks) sinks.push_back(connection.sink);
    if (sinks.empty()) return S_FALSE;

    HRESULT answer = S_OK;
    for (const auto& sink : sinks) {
        // Each sink gets its own copies, so that one sink cannot spoil the
        // arguments of the next.
        std::vector<Variant> copies(args);
        std::vector<IDispatch*> objects(copies.size(), nullptr);
        std::vector<VARIANTARG> reversed(copies.size());
        for (size_t i = 0; i < copies.size(); ++i) {
            VARIANT& source = copies[copies.size() - 1 - i].Raw();
            if (passing == ObjectPassing::ByReference && V_VT(&source) == VT_DISPATCH) {
                objects[i] = V_DISPATCH(&source);
                V_VT(&reversed[i]) = VT_DISPATCH | VT_BYREF;
                V_DISPATCHREF(&reversed[i]) = &objects[i];
            } else {
                reversed[i] = source;
            }
        }
        DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr,
                          static_cast<UINT>(reversed.size()), 0};
        const HRESULT hr =
            sink->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
        if (SUCCEEDED(answer)) answer = hr;
    }
    return answer;
}

// ---- COMAddIn and COMAddIns ---------------------------------------------------

COMAddIn::COMAddIn(std::string_view progId, std::string_view description)
    : Dispatchable("COMAddIn", IID_OfficeCOMAddIn, kCOMAddInMembers),
      m_progId(ToWide(progId)),
      m_description(ToWide(description)) {}

std::string COMAddIn::ProgId() const { return ToAnsi(m_progId); }

Variant COMAddIn::Run(const Member& member, const CallArgs& args) {
    switch (member.id) {
    case dispid::comaddin::Description:
        if (!args.IsPut()) return Variant::String(m_description);
        m_description = args.ValueText();
        return {};
    case dispid::comaddin::ProgId: return Variant::String(m_progId);
    case dispid::comaddin::Connect:
        if (!args.IsPut()) return Variant::Bool(m_connected);
        m_connected = args.ValueBool();
        return {};
    case dispid::comaddin::Object:
        if (!args.IsPut()) return ObjectValue(m_object);
        m_object = args.ValueObject();
        return {};
    default: throw DispatchRefusal(DISP_E_MEMBERNOTFOUND);
    }
}

COMAddIns::COMAddIns(ComPtr<Application> application)
    : Dispatchable("COMAddIns", IID_OfficeCOMAddIns, kCOMAddInsMembers), m_application(std::move(application)) {}

// Item by position from 1 or by ProgID (without regard to case); Office
// raises "subscript out of range" for any other.
Variant COMAddIns::Run(const Member& member, const CallArgs& args) {
    const auto& addIns = m_application->AddInList();
    if (member.id == dispid::comaddins::Count) return Variant::I4(static_cast<long>(addIns.size()));
    const CollectionIndex index = IndexAt(args, 0);
    if (index.text) {
        for (const auto& addIn : addIns) {
            if (SameText(addIn->WideProgId(), *index.text)) return ObjectValue(addIn);
        }
    } else if (index.position >= 1 && static_cast<size_t>(index.position) <= addIns.size()) {
        return ObjectValue(addIns[static_cast<size_t>(index.position) - 1]);
    }
    Raise(DISP_E_BADINDEX);
}

// ---- Workbooks ------------------------------------------------------------------

Workbooks::Workbooks(ComPtr<Application> application)
    : Dispatchable("Workbooks", IID_ExcelWorkbooks, kWorkbooksMembers), m_application(std::move(application)) {}

Variant Workbooks::Run(const Member& member, const CallArgs& args) {
    const auto& workbooks = m_application->WorkbookList();
    if (member.id == dispid::workbooks::Count) return Variant::I4(static_cast<long>(workbooks.size()));
    if (member.id == kWorkbooksOpen) {
        if (!m_application->Opener()) Raise(kNotStoodIn);
        return ObjectValue(m_application->Opener()(args.TextAt(0)));
    }
    const CollectionIndex index = IndexAt(args, 0);
    if (index.text) {
        for (const auto& workbook : workbooks) {
            if (SameText(workbook->WideName(), *index.text)) return ObjectValue(workbook);
        }
    } else if (index.position >= 1 && static_cast<size_t>(index.position) <= workbooks.size()) {
        return ObjectValue(workbooks[static_cast<size_t>(index.position) - 1]);
    }
    Raise(DISP_E_BADINDEX);
}

// ---- Window -----------------------------------------------------------------------

Window::Window() : Dispatchable("Window", IID_ExcelWindow, {}) {}

ComPtr<Window> Window::Create() { return MakeObject<Window>(); }

// ---- Application ------------------------------------------------------------------

Application::Application()
    : Dispatchable("Application", IID_ExcelApplication, kApplicationMembers),
      m_events(MakeObject<EventsConnectionPoint>(*this)) {}

Application::~Application() {
    for (const auto& workbook : m_workbooks) workbook->Orphan();
    m_events->Orphan();
}

ComPtr<Application> Application::Create() { return MakeObject<Application>(); }

HRESULT Application::EnumConnectionPoints(IEnumConnectionPoints** points) {
    if (points) *points = nullptr;
    return VtableCall("EnumConnectionPoints", [] { return E_NOTIMPL; });
}

HRESULT Application::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
    if (point) *point = nullptr;
    return VtableCall("FindConnectionPoint", [&] {
        if (!point) return E_POINTER;
        const bool offered = (m_offer == EventsOffer::Standard && IsEqualIID(iid, IID_ExcelAppEvents)) ||
                             (m_offer == EventsOffer::Alternative && IsEqualIID(iid, IID_ExcelAppEventsAlt));
        if (!offered) return CONNECT_E_NOCONNECTION;
        ComPtr<IConnectionPoint> found(static_cast<IConnectionPoint*>(m_events.Get()));
        *point = found.Detach();
        return S_OK;
    });
}

bool Application::Owns(const Workbook* workbook) const noexcept {
    return std::any_of(m_workbooks.begin(), m_workbooks.end(),
                       [workbook](const auto& owned) { return owned.Get() == workbook; });
}

ComPtr<Workbook> Application::AddWorkbook(std::string_view name, std::string_view fullName) {
    auto workbook = MakeObject<Workbook>(*this, ToWide(name), ToWide(fullName));
    m_workbooks.push_back(workbook);
    return workbook;
}

void Application::CloseWorkbook(Workbook* workbook) {
    if (!workbook || !Owns(workbook)) throw std::invalid_argument("the workbook is not open in this application");
    if (m_activeWorkbook == workbook) m_activeWorkbook = nullptr;
    workbook->Orphan();
    std::erase_if(m_workbooks, [workbook](const auto& owned) { return owned.Get() == workbook; });
}

void Application::SetActiveWorkbook(Workbook* workbook) {
    if (workbook && !Owns(workbook)) throw std::invalid_argument("the workbook is not open in this application");
    m_activeWorkbook = workbook;
}

void Application::SetActiveCell(Worksheet* sheet, std::string_view reference) {
    if (!sheet) {
        ClearActiveCell();
        return;
    }
    Workbook* workbook = sheet->ParentWorkbook();
    if (!workbook || !Owns(workbook)) {
        throw std::invalid_argument("the sheet's workbook is not open in this application");
    }
    sheet->SetActiveCell(CellOf(reference));
    workbook->SetActiveSheet(sheet);
    m_activeWorkbook = workbook;
}

void Application::SetSelection(ObjectArg selection) { m_selection = ComPtr<IDispatch>(selection.Get()); }

ComPtr<COMAddIn> Application::AddCOMAddIn(std::string_view progId, std::string_view description) {
    auto addIn = MakeObject<COMAddIn>(progId, description);
    m_addIns.push_back(addIn);
    return addIn;
}

void Application::OfferEvents(EventsOffer offer) {
    m_offer = offer;
    m_events->m_iid = offer == EventsOffer::Alternative ? IID_ExcelAppEventsAlt : IID_ExcelAppEvents;
}

Variant Application::Run(const Member& member, const CallArgs&) {
    switch (member.id) {
    case dispid::application::COMAddIns: return ObjectValue(MakeObject<COMAddIns>(ComPtr<Application>(this)));
    case dispid::application::ActiveWorkbook:
        return ObjectValue(m_activeWorkbook ? m_activeWorkbook->Dispatch() : nullptr);
    case dispid::application::ActiveCell: return ActiveCell();
    case dispid::application::ActiveSheet: return ActiveSheet();
    case dispid::application::Workbooks: return ObjectValue(MakeObject<Workbooks>(ComPtr<Application>(this)));
    case dispid::application::Selection: return ObjectValue(m_selection);
    case dispid::application::Hwnd: return Variant::I4(m_hwnd);
    default: throw DispatchRefusal(DISP_E_MEMBERNOTFOUND);
    }
}

// Excel answers Nothing when there is no active cell (no workbook, or a chart
// sheet active).
Variant Application::ActiveCell() {
    Sheet* sheet = m_activeWorkbook ? m_activeWorkbook->ActiveSheetObject() : nullptr;
    auto* worksheet = dynamic_cast<Worksheet*>(sheet);
    if (!worksheet) return ObjectValue(nullptr);
    return ObjectValue(worksheet->MakeRange(worksheet->ActiveCell()));
}

Variant Application::ActiveSheet() const {
    Sheet* sheet = m_activeWorkbook ? m_activeWorkbook->ActiveSheetObject() : nullptr;
    return ObjectValue(sheet ? sheet->Dispatch() : nullptr);
}

// ---- Events -------------------------------------------------------------------------

HRESULT Application::Fire(DISPID id, const std::vector<Variant>& args, ObjectPassing passing) {
    return m_events->Fire(id, args, passing);
}

HRESULT Application::FireWorkbookActivate(ObjectArg workbook) {
    return Fire(dispid::appevents::WorkbookActivate, {Variant::Dispatch(workbook.Get())});
}

HRESULT Application::FireWorkbookDeactivate(ObjectArg workbook) {
    return Fire(dispid::appevents::WorkbookDeactivate, {Variant::Dispatch(workbook.Get())});
}

HRESULT Application::FireNewWorkbook(ObjectArg workbook) {
    return Fire(dispid::appevents::NewWorkbook, {Variant::Dispatch(workbook.Get())});
}

HRESULT Application::FireSheetActivate(ObjectArg sheet) {
    return Fire(dispid::appevents::SheetActivate, {Variant::Dispatch(sheet.Get())});
}

HRESULT Application::FireSheetDeactivate(ObjectArg sheet) {
    return Fire(dispid::appevents::SheetDeactivate, {Variant::Dispatch(sheet.Get())});
}

HRESULT Application::FireSheetChange(ObjectArg sheet, ObjectArg target) {
    return Fire(dispid::appevents::SheetChange,
                {Variant::Dispatch(sheet.Get()), Variant::Dispatch(target.Get())});
}

HRESULT Application::FireSheetSelectionChange(ObjectArg sheet, ObjectArg target) {
    return Fire(dispid::appevents::SheetSelectionChange,
                {Variant::Dispatch(sheet.Get()), Variant::Dispatch(target.Get())});
}

HRESULT Application::FireWindowActivate(ObjectArg workbook, ObjectArg window) {
    return Fire(dispid::appevents::WindowActivate,
                {Variant::Dispatch(workbook.Get()), Variant::Dispatch(window.Get())});
}

HRESULT Application::FireWorkbookBeforeClose(ObjectArg workbook, bool* cancel) {
    VARIANT_BOOL value = (cancel && *cancel) ? VARIANT_TRUE : VARIANT_FALSE;
    Variant cancelArg;
    V_VT(&cancelArg.Raw()) = VT_BOOL | VT_BYREF;
    V_BOOLREF(&cancelArg.Raw()) = &value;
    const HRESULT hr =
        Fire(dispid::appevents::WorkbookBeforeClose, {Variant::Dispatch(workbook.Get()), cancelArg});
    if (cancel) *cancel = value != VARIANT_FALSE;
    return hr;
}

}  // namespace vx::excel
