// A stand-in workbook with its sheets and its workbook-level Names, and the
// collections Sheets and Names and the Name object.
//
// The application owns its workbooks and a workbook owns its sheets; each
// holds a plain pointer to its owner, cleared when the owner goes. The
// collections and Name objects hold a counted reference on their workbook,
// which never points back at them.
//
// Names are kept as Excel lists them: sorted by their text as Name.Name
// shows it ("Sheet2!Total" for a sheet-level Name), without regard to case.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "excel/cell_references.h"
#include "excel/standin_object.h"

namespace vx::excel {

class Application;
class Sheet;
class Worksheet;
class ChartSheet;
class Name;

// One defined Name. Its text is unique without regard to case within its
// scope: the workbook, or one sheet for a sheet-level Name, which Name.Name
// shows as "Sheet2!Total". A Name whose RefersTo is one rectangle of one of
// the workbook's worksheets, written absolutely ("=Sheet1!$B$2",
// "=Sheet1!$A$1:$C$9"), has it as its target; any other RefersTo (a
// constant "=0.5", a formula, a reference the stand-in cannot read) has none.
struct NameRecord {
    struct Target {
        std::wstring sheet;
        RangeRef range;
    };
    std::wstring text;   // without the sheet: "Total", "Print_Area"
    std::wstring scope;  // the sheet of a sheet-level Name; empty for the workbook
    std::wstring refersTo;
    std::optional<Target> target;
    bool visible = true;
    bool deleted = false;

    // The text as Name.Name shows it: "Total", or "Sheet2!Total" and
    // "'My Sheet'!Total" for a sheet-level Name.
    std::wstring FullText() const;
};

// Excel's built-in names, kept sheet-level on the sheet they belong to.
inline constexpr wchar_t kPrintArea[] = L"Print_Area";
inline constexpr wchar_t kFilterDatabase[] = L"_FilterDatabase";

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
    // Defines a Name as Names.Add does: "Total" at workbook level, or
    // "Sheet2!Total" at the level of that sheet; refersTo as Excel writes it
    // ("=Sheet1!$B$2", "=Sheet1!$A$1:$B$5", "=0.5", "=Sheet1!$B$2*2"). A name
    // that Excel refuses raises std::invalid_argument.
    void AddName(std::string_view text, std::string_view refersTo, bool visible = true);
    // What Excel keeps for a print area and for an AutoFilter: the sheet-level
    // Names "Sheet1!Print_Area" (visible) and "Sheet1!_FilterDatabase"
    // (hidden), referring to the range ("A1:F20") on that sheet.
    void SetPrintArea(const Sheet& sheet, std::string_view range);
    void SetAutoFilter(const Sheet& sheet, std::string_view range);
    void SetFullName(std::string_view fullName);
    // Reading back (test API).
    struct NameEntry {
        std::string name;  // as Name.Name shows it
        std::string refersTo;
        bool visible = true;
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
    // Names.Item by text: "Sheet2!Total" finds that sheet-level Name; a bare
    // text finds the workbook-level Name, or else the active sheet's Name of
    // that text, as Excel looks a name up from the active sheet.
    std::shared_ptr<NameRecord> FindName(std::wstring_view text) const;
    std::shared_ptr<NameRecord> FindNameRefersTo(std::wstring_view refersTo) const;
    // The Name of exactly that scope and text.
    std::shared_ptr<NameRecord> FindScopedName(std::wstring_view scope, std::wstring_view text) const;
    // The first Name (in Excel's order, hidden ones too) whose target is
    // exactly that range: what Range.Name answers.
    std::shared_ptr<NameRecord> NameOfRange(std::wstring_view sheet, const RangeRef& range) const;
    std::shared_ptr<NameRecord> NameOfCell(std::wstring_view sheet, CellRef cell) const {
        return NameOfRange(sheet, CellRange(cell));
    }
    // A name as a reference on a worksheet reads it, as Range(text) does:
    // "Total" is the sheet's own Name of that text, else the workbook's;
    // "Sheet2!Total" is that sheet's. Null when there is none.
    std::shared_ptr<NameRecord> NameSeenFrom(std::wstring_view sheet, const std::optional<std::wstring>& prefix,
                                             std::wstring_view text) const;
    // Range.Name put: a new Name for the range, or the Name of that text
    // moved to it under the new spelling; "Sheet1!Local" names it at the level
    // of that sheet, any other text at workbook level. A name Excel refuses
    // raises kExcelObjectError and changes nothing.
    std::shared_ptr<NameRecord> NameRange(std::wstring_view text, std::wstring_view sheet, const RangeRef& range);
    // Names.Add: defines or redefines a Name.
    std::shared_ptr<NameRecord> DefineName(std::wstring_view text, std::wstring_view refersTo, bool visible = true);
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
    // The scope and text of a name as written: "Sheet2!Total" is that sheet's
    // (which must be one of the workbook's), anything else the workbook's.
    // Raises kExcelObjectError for a name Excel refuses.
    std::pair<std::wstring, std::wstring> ScopeAndText(std::wstring_view written) const;
    std::shared_ptr<NameRecord> Store(std::wstring scope, std::wstring_view text, std::wstring refersTo,
                                      std::optional<NameRecord::Target> target, bool visible);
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
