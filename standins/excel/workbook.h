// A stand-in workbook with its sheets and its workbook-level Names, and the
// collections Sheets and Names and the Name object.
//
// The application owns its workbooks and a workbook owns its sheets; each
// holds a plain pointer to its owner, cleared when the owner goes. The
// collections and Name objects hold a counted reference on their workbook,
// which never points back at them.
//
// Names are kept as Excel lists them: sorted by text without regard to case.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "excel/cell_references.h"
#include "excel/standin_object.h"

namespace vx::excel {

class Application;
class Sheet;
class Worksheet;
class ChartSheet;
class Name;

// One workbook-level Name. A Name that refers to a single cell of a sheet
// (absolutely, as Range.Name records it) has that cell as its target.
struct NameRecord {
    struct Target {
        std::wstring sheet;
        CellRef cell;
    };
    std::wstring text;
    std::wstring refersTo;
    std::optional<Target> target;
    bool deleted = false;
};

class Workbook final : public Dispatchable<IDispatch> {
public:
    // Made by Application::AddWorkbook.
    Workbook(Application& application, std::wstring name, std::wstring fullName);
    ~Workbook() override;

    // Building (test API). Sheet names are unique without regard to case.
    ComPtr<Worksheet> AddWorksheet(std::string_view name);
    ComPtr<ChartSheet> AddChartSheet(std::string_view name);
    // One of this workbook's sheets; until set, the first sheet is active.
    void SetActiveSheet(Sheet* sheet);
    template <class T>
    void SetActiveSheet(const ComPtr<T>& sheet) {
        SetActiveSheet(static_cast<Sheet*>(sheet.Get()));
    }
    // Defines a Name as Names.Add does; a name that Excel refuses raises
    // std::invalid_argument.
    void AddName(std::string_view text, std::string_view refersTo);
    void SetFullName(std::string_view fullName);

    // Reading back (test API).
    struct NameEntry {
        std::string name;
        std::string refersTo;
        friend bool operator==(const NameEntry&, const NameEntry&) = default;
    };
    std::vector<NameEntry> NameList() const;
    std::string Name() const;
    std::string FullName() const;
    const std::wstring& WideName() const noexcept { return m_name; }
    bool IsClosed() const noexcept { return m_closed; }
    Application* ParentApplication() const noexcept { return m_application; }

    // Sheets, for the collections and the sheets themselves.
    std::vector<Sheet*> SheetList(bool worksheetsOnly) const;
    long IndexOf(const Sheet& sheet) const;  // from 1 among all sheets; 0 when not here
    Sheet* ActiveSheetObject() const;
    Worksheet* FindWorksheet(std::wstring_view name) const;

    // Names, for Range, Names and Name. Lookups are case-insensitive.
    size_t NameCount() const noexcept { return m_names.size(); }
    std::shared_ptr<NameRecord> NameAt(size_t position) const;  // from 0
    std::shared_ptr<NameRecord> FindName(std::wstring_view text) const;
    std::shared_ptr<NameRecord> FindNameRefersTo(std::wstring_view refersTo) const;
    // The first Name whose target is exactly that cell.
    std::shared_ptr<NameRecord> NameOfCell(std::wstring_view sheet, CellRef cell) const;
    // Range.Name put: a new Name for the cell, or the Name of that text moved
    // to it under the new spelling. A name Excel refuses raises
    // kExcelObjectError and changes nothing.
    std::shared_ptr<NameRecord> NameCell(std::wstring_view text, std::wstring_view sheet, CellRef cell);
    // Names.Add: defines or redefines a Name.
    std::shared_ptr<NameRecord> DefineName(std::wstring_view text, std::wstring_view refersTo);
    void RenameName(NameRecord& record, std::wstring_view text);
    void DeleteName(NameRecord& record);
    ComPtr<excel::Name> NameObject(std::shared_ptr<NameRecord> record);

    // Raises kExcelObjectDisconnected once the workbook is closed.
    void CheckOpen() const;

private:
    friend class Application;
    // The application closes the workbook or goes away itself.
    void Close() noexcept { m_closed = true; }
    void Orphan() noexcept;

    Variant Run(const Member& member, const CallArgs& args) override;
    std::shared_ptr<NameRecord> Store(std::wstring_view text, std::wstring refersTo,
                                      std::optional<NameRecord::Target> target);
    void SortNames();
    void CheckNewSheetName(const std::wstring& name) const;

    Application* m_application;
    std::wstring m_name;
    std::wstring m_fullName;
    bool m_closed = false;
    std::vector<ComPtr<Sheet>> m_sheets;
    Sheet* m_activeSheet = nullptr;
    std::vector<std::shared_ptr<NameRecord>> m_names;
};

// Workbook.Sheets (all sheets) and Workbook.Worksheets (worksheets only).
class Sheets final : public Dispatchable<IDispatch> {
public:
    Sheets(ComPtr<Workbook> workbook, bool worksheetsOnly);

private:
    Variant Run(const Member& member, const CallArgs& args) override;

    ComPtr<Workbook> m_workbook;
    bool m_worksheetsOnly;
};

class Names final : public Dispatchable<IDispatch> {
public:
    explicit Names(ComPtr<Workbook> workbook);

private:
    Variant Run(const Member& member, const CallArgs& args) override;
    Variant Item(const CallArgs& args) const;
    Variant Add(const CallArgs& args) const;

    ComPtr<Workbook> m_workbook;
};

// One Name. Moving the Name (Range.Name put) keeps the object working;
// after Delete its members raise kExcelObjectDisconnected.
class Name final : public Dispatchable<IDispatch> {
public:
    Name(ComPtr<Workbook> workbook, std::shared_ptr<NameRecord> record);

    bool IsDeleted() const noexcept { return m_record->deleted; }

private:
    Variant Run(const Member& member, const CallArgs& args) override;
    NameRecord& Connected() const;

    ComPtr<Workbook> m_workbook;
    std::shared_ptr<NameRecord> m_record;
};

}  // namespace vx::excel
