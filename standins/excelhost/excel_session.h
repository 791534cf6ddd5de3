// The Excel of the host process: the stand-in Application served from here,
// registered in the running object table as Excel registers itself, Excel's
// main window, and what a user does in Excel (open, activate, select, close)
// with the application events Excel raises for it.
//
// Workbooks come from small text files (examples/workbooks), one statement
// per line ("sheet NAME", "name TEXT REF", "border REF STYLE COLOUR", ...;
// docs/formats.md lists them).
//
// A workbook's Name is the file's name and its FullName the file's full path.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "excel/standin_excel.h"

namespace vx::host {

// What a cell shows, as the host prints it and draws it.
struct CellView {
    std::string name;  // the Name that refers to exactly this cell, as Range.Name finds it
    // The four edges' common border, or excel::kMixedColor and
    // excel::kMixedLineStyle with the edges one by one.
    std::uint32_t borderColor = 0;
    long borderLineStyle = xlLineStyleNone;
    excel::EdgeState top, left, bottom, right;
    std::uint32_t fontColor = 0;
    std::optional<std::string> comment;
    std::string value;
    friend bool operator==(const CellView&, const CellView&) = default;
};

// The cells of one worksheet that show anything, by (row, column).
using SheetView = std::map<std::pair<long, long>, CellView>;

// One defined Name of a workbook, as Name.Name shows it.
struct NameView {
    std::string refersTo;
    bool visible = true;
    friend bool operator==(const NameView&, const NameView&) = default;
};

struct WorkbookView {
    std::string name;
    std::string firstSheet;  // the name of the first worksheet
    std::map<std::string, SheetView> sheets;
    std::map<std::string, NameView> names;  // by Name.Name
};

class ExcelSession {
public:
    ExcelSession();
    ~ExcelSession();
    ExcelSession(const ExcelSession&) = delete;
    ExcelSession& operator=(const ExcelSession&) = delete;

    excel::Application& App() noexcept { return *m_application.Get(); }
    IDispatch* AppDispatch() noexcept { return m_application->Dispatch(); }
    HWND MainWindow() const noexcept { return m_window; }

    // The running object table entry under Excel's Application CLSID.
    HRESULT RegisterActive();
    void RevokeActive() noexcept;

    // The user's actions. Each raises std::runtime_error for what Excel would
    // refuse (an unknown workbook, sheet or cell).
    ComPtr<excel::Workbook> Open(const std::string& path);
    void ActivateWorkbook(const std::string& name);
    void ActivateSheet(const std::string& name);
    void Select(const std::string& reference);
    // Closes the named workbook, or the active one for an empty name; false
    // when an event handler cancelled the close.
    bool Close(const std::string& name);
    std::vector<std::string> OpenWorkbookNames() const;

    // The window the ribbon's controls stand in (their Context), or null.
    IDispatch* ActiveWindow();

    // What every open workbook shows now.
    std::vector<WorkbookView> View() const;

    // Leaves the application: the workbooks close without events (Excel's
    // quit raises its closing events before the add-ins go; the caller does
    // that), and every reference the session holds goes.
    void Shutdown() noexcept;

private:
    struct OpenBook {
        ComPtr<excel::Workbook> workbook;
        ComPtr<excel::Window> window;
        std::map<std::string, std::string> selection;                          // sheet -> active cell
        std::map<std::string, std::map<std::pair<long, long>, std::string>> values;  // sheet -> cell -> text
    };
    struct BookReader;  // a workbook file's statements, as Load reads them

    OpenBook& Find(const std::string& name);
    OpenBook& Active();
    // Makes the workbook Excel's active one and raises the events of a
    // workbook that becomes active.
    void Activate(OpenBook& book);
    void SyncActiveCell(OpenBook& book);
    std::unique_ptr<OpenBook> Load(const std::string& path);

    ComPtr<excel::Application> m_application;
    HWND m_window = nullptr;
    DWORD m_rotCookie = 0;
    std::vector<std::unique_ptr<OpenBook>> m_books;  // in opening order
    OpenBook* m_active = nullptr;
};

}  // namespace vx::host
