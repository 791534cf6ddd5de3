// The sheets of a stand-in workbook: worksheets, which hold the state of
// their cells, and chart sheets, which answer IDispatch but not _Worksheet.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "excel/cell_references.h"
#include "excel/standin_object.h"

namespace vx::excel {

class Workbook;
class Range;

struct CommentState {
    std::string text;
    unsigned id = 0;  // the comment's identity: kept while its text changes, new for a new comment
};

// What a cell shows, and how often Excel's members wrote each part. A part
// that was never written has its start value and a write count of 0.
struct CellState {
    std::uint32_t borderColor = 0;
    long borderLineStyle = xlLineStyleNone;
    std::uint32_t fontColor = 0;
    std::optional<CommentState> comment;
    int borderColorWrites = 0;
    int borderLineStyleWrites = 0;
    int fontColorWrites = 0;
    int commentWrites = 0;  // AddComment, Comment.Text with a text, Comment.Delete
};

// What worksheets and chart sheets share: Name, Parent, Index. A sheet holds
// a plain pointer to its workbook, which owns it; once the workbook is closed
// or gone, its members raise kExcelObjectDisconnected.
class Sheet : public Dispatchable<IDispatch> {
public:
    std::string Name() const;
    const std::wstring& WideName() const noexcept { return m_name; }
    Workbook* ParentWorkbook() const noexcept { return m_workbook; }
    bool IsConnected() const noexcept;
    // The workbook, or the error Excel raises for a closed one.
    Workbook& ConnectedWorkbook() const;

protected:
    Sheet(const char* kind, const IID& iid, std::span<const Member> members, Workbook& workbook,
          std::wstring name);

    Variant Run(const Member& member, const CallArgs& args) override;

private:
    friend class Workbook;
    void Orphan() noexcept { m_workbook = nullptr; }

    Workbook* m_workbook;
    std::wstring m_name;
};

class Worksheet final : public Sheet {
public:
    // Made by Workbook::AddWorksheet.
    Worksheet(Workbook& workbook, std::wstring name);

    // The state of one cell ("B2"); a bad reference raises std::invalid_argument.
    CellState Cell(std::string_view reference) const;
    // Gives a cell a state as if the user had formatted it; the write counts
    // are taken as given, a comment gets a new identity.
    void SetCell(std::string_view reference, const CellState& state);
    void SetComment(std::string_view reference, std::string_view text);
    // A new Range object for one cell, as Excel hands them out.
    ComPtr<Range> RangeObject(std::string_view reference);
    // The cells that Excel's members or SetCell have written, row by row.
    std::vector<CellRef> WrittenCells() const;
    // The sheet's own active cell, A1 until another is chosen; it is
    // Application.ActiveCell while the sheet is the active workbook's active
    // sheet.
    CellRef ActiveCell() const noexcept { return m_activeCell; }
    void SetActiveCell(CellRef cell) noexcept { m_activeCell = cell; }

    // The stored state of the cells, for Range and its parts.
    struct CellRecord {
        std::uint32_t borderColor = 0;
        long borderLineStyle = xlLineStyleNone;
        std::uint32_t fontColor = 0;
        std::optional<std::wstring> comment;
        unsigned commentId = 0;
        int borderColorWrites = 0;
        int borderLineStyleWrites = 0;
        int fontColorWrites = 0;
        int commentWrites = 0;
    };
    CellRecord& Record(CellRef cell);
    const CellRecord* FindRecord(CellRef cell) const;
    ComPtr<Range> MakeRange(CellRef cell);
    static unsigned NewCommentId() noexcept;

private:
    Variant Run(const Member& member, const CallArgs& args) override;
    Variant RangeOf(const CallArgs& args);
    CellRef Resolve(const CallArgs& args, size_t i);
    CellRef ResolveText(std::wstring_view text);

    std::map<std::pair<long, long>, CellRecord> m_cells;
    CellRef m_activeCell{1, 1};
};

class ChartSheet final : public Sheet {
public:
    // Made by Workbook::AddChartSheet.
    ChartSheet(Workbook& workbook, std::wstring name);
};

// A cell reference of the test API; a bad one raises std::invalid_argument.
CellRef CellOf(std::string_view reference);

}  // namespace vx::excel
