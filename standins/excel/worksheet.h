// The sheets of a stand-in workbook: worksheets, which hold the state of
// their cells and of the edges between them, and chart sheets, which answer
// IDispatch but not _Worksheet.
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

// One edge of a cell: two neighbouring cells share the edge between them, as
// on screen, so B2's bottom edge is B3's top edge.
struct EdgeState {
    long lineStyle = xlLineStyleNone;
    std::uint32_t color = 0;
    friend bool operator==(const EdgeState&, const EdgeState&) = default;
};

// What CellState shows as the border of a cell whose four edges differ.
inline constexpr std::uint32_t kMixedColor = 0xFFFFFFFF;
inline constexpr long kMixedLineStyle = 0x7FFFFFFF;

// What a cell shows, and how often Excel's members wrote each part. A part
// that was never written has its start value and a write count of 0. The
// write counts count the calls aimed at the cell (also as part of a larger
// range), not the edges that a neighbour's borders changed.
struct CellState {
    // The colour and line style of all four edges, kMixedColor and
    // kMixedLineStyle when they differ.
    std::uint32_t borderColor = 0;
    long borderLineStyle = xlLineStyleNone;
    EdgeState top, left, bottom, right;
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
    CellState CellAt(CellRef cell) const;
    // Gives a cell a state as if the user had formatted it: its four edges
    // get the state's border (or, when that is mixed, its edges one by one),
    // which its neighbours share; the write counts are taken as given, a
    // comment gets a new identity.
    void SetCell(std::string_view reference, const CellState& state);
    // Formats a range as the user does: every edge of its cells (outside and
    // inside) gets the line style and colour; the font colour of every cell.
    // No write is counted.
    void FormatBorders(std::string_view range, long lineStyle, std::uint32_t color);
    void FormatFont(std::string_view range, std::uint32_t color);
    void SetComment(std::string_view reference, std::string_view text);
    // A new Range object for a cell or a rectangle ("B2", "A1:C3"), as Excel
    // hands them out.
    ComPtr<Range> RangeObject(std::string_view reference);
    // The cells that show anything other than their start state, or that
    // Excel's members or SetCell have written, row by row.
    std::vector<CellRef> WrittenCells() const;
    // The sheet's own active cell, A1 until another is chosen; it is
    // Application.ActiveCell while the sheet is the active workbook's active
    // sheet.
    CellRef ActiveCell() const noexcept { return m_activeCell; }
    void SetActiveCell(CellRef cell) noexcept { m_activeCell = cell; }

    // The stored state of the cells, for Range and its parts. The borders
    // live in the edges.
    struct CellRecord {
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
    // Every edge of a range, outside and inside; each counted once.
    std::vector<EdgeState*> EdgesOf(const RangeRef& range);
    std::vector<EdgeState> EdgesOf(const RangeRef& range) const;
    // Sets what is given on every edge of the range. A colour given to an
    // edge without a line draws it continuous, as Excel does.
    void SetEdges(const RangeRef& range, std::optional<long> lineStyle, std::optional<std::uint32_t> color);
    ComPtr<Range> MakeRange(const RangeRef& range);
    ComPtr<Range> MakeRange(CellRef cell);
    static unsigned NewCommentId() noexcept;

private:
    Variant Run(const Member& member, const CallArgs& args) override;
    Variant RangeOf(const CallArgs& args);
    RangeRef Resolve(const CallArgs& args, size_t i);
    RangeRef ResolveText(std::wstring_view text);
    EdgeState Edge(bool horizontal, long row, long column) const;

    std::map<std::pair<long, long>, CellRecord> m_cells;
    // The edge above cell (row, column), and the edge to its left; an edge
    // that is not here has no line and colour 0.
    std::map<std::pair<long, long>, EdgeState> m_topEdges;
    std::map<std::pair<long, long>, EdgeState> m_leftEdges;
    CellRef m_activeCell{1, 1};
};

class ChartSheet final : public Sheet {
public:
    // Made by Workbook::AddChartSheet.
    ChartSheet(Workbook& workbook, std::wstring name);
};

// A cell or range reference of the test API; a bad one raises
// std::invalid_argument.
CellRef CellOf(std::string_view reference);
RangeRef AreaOf(std::string_view reference);

}  // namespace vx::excel
