// The stand-in Excel Application: its workbooks, COM add-in entries, active
// objects, main window handle, and the connection point of its application
// events (AppEvents), with helpers that raise those events as Excel does.
//
//   auto app = excel::Application::Create();
//   auto wb = app->AddWorkbook("Calc.xlsx", "C:\\blocks\\Calc.xlsx");
//   auto sheet = wb->AddWorksheet("Sheet1");
//   app->SetActiveWorkbook(wb);
//   app->SetActiveCell(sheet, "B2");
//   app->FireWorkbookActivate(wb);
//
// The application owns its workbooks, add-in entries and connection point;
// each of them holds at most a plain pointer back, cleared when the
// application goes.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "excel/cell_references.h"
#include "excel/standin_object.h"

namespace vx::excel {

class Application;
class Workbook;
class Worksheet;

// Which identifier the application offers its event connection point under.
enum class EventsOffer {
    Standard,     // AppEvents {00024413-0000-0000-C000-000000000046}, as Excel does
    Alternative,  // only {00024413-0001-0000-C000-000000000046}
    None,         // no connection point at all
};

// How Fire passes object arguments.
enum class ObjectPassing {
    ByValue,      // VT_DISPATCH, as Excel raises its events
    ByReference,  // VT_DISPATCH | VT_BYREF
};

// The connection point of the application events. Advise asks the sink for
// the events interface (the identifier the point is offered under), as Excel
// does, and holds that reference until Unadvise.
class EventsConnectionPoint final : public ExcelObject<IConnectionPoint> {
public:
    explicit EventsConnectionPoint(Application& container);

    HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override;
    HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** container) override;
    HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override;
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override;
    HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** connections) override;

    size_t Connections() const noexcept { return m_sinks.size(); }
    // Invokes every advised sink with the arguments in declared order (they
    // arrive reversed in DISPPARAMS). Answers the first failure of a sink,
    // else the last sink's result; S_FALSE when no sink is advised.
    HRESULT Fire(DISPID id, const std::vector<Variant>& args, ObjectPassing passing = ObjectPassing::ByValue);

private:
    friend class Application;
    void Orphan() noexcept { m_container = nullptr; }

    struct Connection {
        DWORD cookie;
        ComPtr<IDispatch> sink;
    };
    Application* m_container;
    IID m_iid;
    DWORD m_nextCookie = 1;
    std::vector<Connection> m_sinks;
};

// An entry of Application.COMAddIns. Its Object put keeps a reference on the
// object until the entry goes or another object is put.
class COMAddIn final : public Dispatchable<IDispatch> {
public:
    COMAddIn(std::string_view progId, std::string_view description);

    std::string ProgId() const;
    const std::wstring& WideProgId() const noexcept { return m_progId; }
    bool Connected() const noexcept { return m_connected; }
    void SetConnected(bool connected) noexcept { m_connected = connected; }
    const ComPtr<IDispatch>& ObjectRef() const noexcept { return m_object; }
    void SetObjectRef(ObjectArg object) noexcept { m_object = ComPtr<IDispatch>(object.Get()); }

private:
    Variant Run(const Member& member, const CallArgs& args) override;

    std::wstring m_progId;
    std::wstring m_description;
    bool m_connected = true;
    ComPtr<IDispatch> m_object;
};

class COMAddIns final : public Dispatchable<IDispatch> {
public:
    explicit COMAddIns(ComPtr<Application> application);

private:
    Variant Run(const Member& member, const CallArgs& args) override;

    ComPtr<Application> m_application;
};

// Workbooks.Open. The add-in never opens a workbook; programs that drive Excel
// from outside do, by name.
inline constexpr DISPID kWorkbooksOpen = 0x783;

// What Workbooks.Open does with a file name: adds the workbook to the
// application and answers it, or raises an Excel error.
using WorkbookOpener = std::function<ComPtr<Workbook>(const std::wstring& fileName)>;

class Workbooks final : public Dispatchable<IDispatch> {
public:
    explicit Workbooks(ComPtr<Application> application);

private:
    Variant Run(const Member& member, const CallArgs& args) override;

    ComPtr<Application> m_application;
};

// An Excel window, as WindowActivate hands it over.
class Window final : public Dispatchable<IDispatch> {
public:
    static ComPtr<Window> Create();
    Window();
};

class Application final : public Dispatchable<IDispatch, IConnectionPointContainer> {
public:
    static ComPtr<Application> Create();
    Application();
    ~Application() override;

    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** points) override;
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

    // Building (test API).
    ComPtr<Workbook> AddWorkbook(std::string_view name, std::string_view fullName);
    // Closes a workbook: it leaves Workbooks, stops being active, and its
    // objects raise kExcelObjectDisconnected from then on.
    void CloseWorkbook(Workbook* workbook);
    void CloseWorkbook(const ComPtr<Workbook>& workbook) { CloseWorkbook(workbook.Get()); }
    // ActiveSheet and ActiveCell follow the active workbook: its active sheet
    // and, when that is a worksheet, the worksheet's own active cell.
    void SetActiveWorkbook(Workbook* workbook);  // null: no workbook is active
    void SetActiveWorkbook(const ComPtr<Workbook>& workbook) { SetActiveWorkbook(workbook.Get()); }
    // Goes to a cell as Application.Goto does: its workbook becomes the active
    // workbook, the sheet that workbook's active sheet, and the cell the
    // sheet's active cell. A null sheet leaves no active cell.
    void SetActiveCell(Worksheet* sheet, std::string_view reference);
    void SetActiveCell(const ComPtr<Worksheet>& sheet, std::string_view reference) {
        SetActiveCell(sheet.Get(), reference);
    }
    // Leaves Excel without an active cell: no workbook is active (as when
    // every workbook window is hidden), so ActiveWorkbook, ActiveSheet and
    // ActiveCell answer Nothing.
    void ClearActiveCell() { SetActiveWorkbook(nullptr); }
    void SetSelection(ObjectArg selection);  // any object, or null for Nothing
    ComPtr<COMAddIn> AddCOMAddIn(std::string_view progId, std::string_view description);
    void SetHwnd(std::int32_t hwnd) noexcept { m_hwnd = hwnd; }
    // Without an opener, Workbooks.Open raises kNotStoodIn.
    void SetWorkbookOpener(WorkbookOpener opener) { m_opener = std::move(opener); }
    const WorkbookOpener& Opener() const noexcept { return m_opener; }
    void OfferEvents(EventsOffer offer);

    // The event connection point, for its connections, calls and faults.
    EventsConnectionPoint& Events() noexcept { return *m_events.Get(); }

    // Excel's application events, with Excel's argument layout.
    HRESULT FireWorkbookActivate(ObjectArg workbook);
    HRESULT FireWorkbookDeactivate(ObjectArg workbook);
    HRESULT FireNewWorkbook(ObjectArg workbook);
    HRESULT FireSheetActivate(ObjectArg sheet);
    HRESULT FireSheetDeactivate(ObjectArg sheet);
    HRESULT FireSheetChange(ObjectArg sheet, ObjectArg target);
    HRESULT FireSheetSelectionChange(ObjectArg sheet, ObjectArg target);
    HRESULT FireWindowActivate(ObjectArg workbook, ObjectArg window);
    // Cancel goes as VT_BOOL | VT_BYREF; what the sink leaves in it comes
    // back through cancel (which may be null: false is sent).
    HRESULT FireWorkbookBeforeClose(ObjectArg workbook, bool* cancel);
    // Any event with any arguments, in declared order.
    HRESULT Fire(DISPID id, const std::vector<Variant>& args, ObjectPassing passing = ObjectPassing::ByValue);

    // For the collections.
    const std::vector<ComPtr<Workbook>>& WorkbookList() const noexcept { return m_workbooks; }
    const std::vector<ComPtr<COMAddIn>>& AddInList() const noexcept { return m_addIns; }

private:
    Variant Run(const Member& member, const CallArgs& args) override;
    Variant ActiveCell();
    Variant ActiveSheet() const;
    bool Owns(const Workbook* workbook) const noexcept;

    std::vector<ComPtr<Workbook>> m_workbooks;
    std::vector<ComPtr<COMAddIn>> m_addIns;
    Workbook* m_activeWorkbook = nullptr;
    ComPtr<IDispatch> m_selection;
    std::int32_t m_hwnd = 0x00010F2A;
    EventsOffer m_offer = EventsOffer::Standard;
    ComPtr<EventsConnectionPoint> m_events;
    WorkbookOpener m_opener;
};

}  // namespace vx::excel
