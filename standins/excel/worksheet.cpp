#include "excel/worksheet.h"

#include <set>
#include <stdexcept>

#include "excel/range.h"
#include "excel/workbook.h"

namespace vx::excel {
namespace {

// Range(Cell1, [Cell2]): Cell2 missing or left off names one cell; Empty
// raises (CallArgs).
constexpr Member kWorksheetMembers[] = {
    {L"Name", dispid::worksheet::Name, Access::Get, 0},
    {L"Parent", dispid::worksheet::Parent, Access::Get, 0},
    {L"Range", dispid::worksheet::Range, Access::Get, 2},
    {L"Index", dispid::worksheet::Index, Access::Get, 0},
};

// A chart sheet shares the sheet members (and their DISPIDs) of a worksheet,
// but has no cells.
constexpr Member kChartSheetMembers[] = {
    {L"Name", dispid::worksheet::Name, Access::Get, 0},
    {L"Parent", dispid::worksheet::Parent, Access::Get, 0},
    {L"Index", dispid::worksheet::Index, Access::Get, 0},
};

// The common value of four, or the mixed marker.
template <class T>
T Common(T a, T b, T c, T d, T mixed) {
    return a == b && b == c && c == d ? a : mixed;
}

}  // namespace

CellRef CellOf(std::string_view reference) {
    if (auto cell = ParseCellReference(ToWide(reference))) return *cell;
    throw std::invalid_argument("not a cell reference: " + std::string(reference));
}

RangeRef AreaOf(std::string_view reference) {
    if (auto range = ParseRangeReference(ToWide(reference))) return *range;
    throw std::invalid_argument("not a range reference: " + std::string(reference));
}

// ---- Sheet ----------------------------------------------------------------

Sheet::Sheet(const char* kind, const IID& iid, std::span<const Member> members, Workbook& workbook,
             std::wstring name)
    : Dispatchable(kind, iid, members), m_workbook(&workbook), m_name(std::move(name)) {}

std::string Sheet::Name() const { return ToAnsi(m_name); }

bool Sheet::IsConnected() const noexcept { return m_workbook && !m_workbook->IsClosed(); }

Workbook& Sheet::ConnectedWorkbook() const {
    if (!IsConnected()) Raise(kExcelObjectDisconnected);
    return *m_workbook;
}

Variant Sheet::Run(const Member& member, const CallArgs&) {
    Workbook& workbook = ConnectedWorkbook();
    switch (member.id) {
    case dispid::worksheet::Name: return Variant::String(m_name);
    case dispid::worksheet::Parent: return ObjectValue(workbook.Dispatch());
    case dispid::worksheet::Index: return Variant::I4(workbook.IndexOf(*this));
    default: throw DispatchRefusal(DISP_E_MEMBERNOTFOUND);
    }
}

// ---- Worksheet --------------------------------------------------------------

Worksheet::Worksheet(Workbook& workbook, std::wstring name)
    : Sheet("Worksheet", IID_ExcelWorksheet, kWorksheetMembers, workbook, std::move(name)) {}

CellState Worksheet::Cell(std::string_view reference) const { return CellAt(CellOf(reference)); }

CellState Worksheet::CellAt(CellRef cell) const {
    CellState state;
    state.top = Edge(true, cell.row, cell.column);
    state.bottom = Edge(true, cell.row + 1, cell.column);
    state.left = Edge(false, cell.row, cell.column);
    state.right = Edge(false, cell.row, cell.column + 1);
    state.borderColor = Common(state.top.color, state.left.color, state.bottom.color, state.right.color, kMixedColor);
    state.borderLineStyle = Common(state.top.lineStyle, state.left.lineStyle, state.bottom.lineStyle,
                                   state.right.lineStyle, kMixedLineStyle);
    if (const CellRecord* record = FindRecord(cell)) {
        state.fontColor = record->fontColor;
        if (record->comment) state.comment = CommentState{ToAnsi(*record->comment), record->commentId};
        state.borderColorWrites = record->borderColorWrites;
        state.borderLineStyleWrites = record->borderLineStyleWrites;
        state.fontColorWrites = record->fontColorWrites;
        state.commentWrites = record->commentWrites;
    }
    return state;
}

void Worksheet::SetCell(std::string_view reference, const CellState& state) {
    const CellRef cell = CellOf(reference);
    CellRecord& record = Record(cell);
    if (state.borderLineStyle != kMixedLineStyle && state.borderColor != kMixedColor) {
        for (EdgeState* edge : EdgesOf(CellRange(cell))) *edge = {state.borderLineStyle, state.borderColor};
    } else {
        m_topEdges[{cell.row, cell.column}] = state.top;
        m_topEdges[{cell.row + 1, cell.column}] = state.bottom;
        m_leftEdges[{cell.row, cell.column}] = state.left;
        m_leftEdges[{cell.row, cell.column + 1}] = state.right;
    }
    record.fontColor = state.fontColor;
    record.comment.reset();
    record.commentId = 0;
    if (state.comment) {
        record.comment = ToWide(state.comment->text);
        record.commentId = NewCommentId();
    }
    record.borderColorWrites = state.borderColorWrites;
    record.borderLineStyleWrites = state.borderLineStyleWrites;
    record.fontColorWrites = state.fontColorWrites;
    record.commentWrites = state.commentWrites;
}

void Worksheet::FormatBorders(std::string_view range, long lineStyle, std::uint32_t color) {
    for (EdgeState* edge : EdgesOf(AreaOf(range))) *edge = {lineStyle, color};
}

void Worksheet::FormatFont(std::string_view range, std::uint32_t color) {
    const RangeRef area = AreaOf(range);
    for (long row = area.first.row; row <= area.last.row; ++row) {
        for (long column = area.first.column; column <= area.last.column; ++column) {
            Record({row, column}).fontColor = color;
        }
    }
}

void Worksheet::SetComment(std::string_view reference, std::string_view text) {
    CellRecord& record = Record(CellOf(reference));
    record.comment = ToWide(text);
    record.commentId = NewCommentId();
}

ComPtr<Range> Worksheet::RangeObject(std::string_view reference) { return MakeRange(AreaOf(reference)); }

std::vector<CellRef> Worksheet::WrittenCells() const {
    std::set<std::pair<long, long>> cells;
    for (const auto& [position, record] : m_cells) cells.insert(position);
    // Each edge that shows a line or a colour shows on both its cells.
    for (const auto& [position, edge] : m_topEdges) {
        if (edge == EdgeState{}) continue;
        if (position.first <= kMaxRows) cells.insert(position);
        if (position.first > 1) cells.insert({position.first - 1, position.second});
    }
    for (const auto& [position, edge] : m_leftEdges) {
        if (edge == EdgeState{}) continue;
        if (position.second <= kMaxColumns) cells.insert(position);
        if (position.second > 1) cells.insert({position.first, position.second - 1});
    }
    std::vector<CellRef> list;
    for (const auto& [row, column] : cells) list.push_back({row, column});
    return list;
}

EdgeState Worksheet::Edge(bool horizontal, long row, long column) const {
    const auto& edges = horizontal ? m_topEdges : m_leftEdges;
    auto it = edges.find({row, column});
    return it == edges.end() ? EdgeState{} : it->second;
}

std::vector<EdgeState*> Worksheet::EdgesOf(const RangeRef& range) {
    std::vector<EdgeState*> edges;
    for (long row = range.first.row; row <= range.last.row + 1; ++row) {
        for (long column = range.first.column; column <= range.last.column; ++column) {
            edges.push_back(&m_topEdges[{row, column}]);
        }
    }
    for (long row = range.first.row; row <= range.last.row; ++row) {
        for (long column = range.first.column; column <= range.last.column + 1; ++column) {
            edges.push_back(&m_leftEdges[{row, column}]);
        }
    }
    return edges;
}

std::vector<EdgeState> Worksheet::EdgesOf(const RangeRef& range) const {
    std::vector<EdgeState> edges;
    for (long row = range.first.row; row <= range.last.row + 1; ++row) {
        for (long column = range.first.column; column <= range.last.column; ++column) {
            edges.push_back(Edge(true, row, column));
        }
    }
    for (long row = range.first.row; row <= range.last.row; ++row) {
        for (long column = range.first.column; column <= range.last.column + 1; ++column) {
            edges.push_back(Edge(false, row, column));
        }
    }
    return edges;
}

void Worksheet::SetEdges(const RangeRef& range, std::optional<long> lineStyle, std::optional<std::uint32_t> color) {
    for (EdgeState* edge : EdgesOf(range)) {
        if (lineStyle) edge->lineStyle = *lineStyle;
        if (color) {
            edge->color = *color;
            if (edge->lineStyle == xlLineStyleNone) edge->lineStyle = xlContinuous;
        }
    }
}

Worksheet::CellRecord& Worksheet::Record(CellRef cell) { return m_cells[{cell.row, cell.column}]; }

const Worksheet::CellRecord* Worksheet::FindRecord(CellRef cell) const {
    auto it = m_cells.find({cell.row, cell.column});
    return it == m_cells.end() ? nullptr : &it->second;
}

ComPtr<Range> Worksheet::MakeRange(CellRef cell) { return MakeRange(CellRange(cell)); }

ComPtr<Range> Worksheet::MakeRange(const RangeRef& range) {
    return MakeObject<Range>(ComPtr<Worksheet>(this), range);
}

unsigned Worksheet::NewCommentId() noexcept {
    static unsigned last = 0;
    return ++last;
}

Variant Worksheet::Run(const Member& member, const CallArgs& args) {
    if (member.id == dispid::worksheet::Range) return RangeOf(args);
    return Sheet::Run(member, args);
}

// Range(Cell1, [Cell2]): Cell1 alone is a reference or a Name; with Cell2,
// the range from one to the other (the smallest rectangle holding both).
Variant Worksheet::RangeOf(const CallArgs& args) {
    ConnectedWorkbook();
    RangeRef range = Resolve(args, 0);
    if (args.Given(1)) range = range.Spanning(Resolve(args, 1));
    return ObjectValue(MakeRange(range));
}

RangeRef Worksheet::Resolve(const CallArgs& args, size_t i) {
    const VARTYPE type = V_VT(&args.At(i));
    if (type == VT_DISPATCH || type == VT_UNKNOWN) Raise(kNotStoodIn);  // Range(range objects)
    return ResolveText(args.TextAt(i));
}

// A reference ("B2", "A1:C3", with or without this sheet's name before it)
// or the text of a Name, read from this sheet: the sheet's own Name of that
// text, else the workbook's. A Name gives its range when it refers to one
// rectangle of this sheet; Excel raises for a Name on another sheet, a
// constant or a formula, for a reference to another sheet, and for any other
// text. Unions ("A1,B2") and whole rows or columns are not stood in.
RangeRef Worksheet::ResolveText(std::wstring_view text) {
    const auto qualified = SplitSheetPrefix(text);
    if (!qualified) Raise(kExcelObjectError);
    if (qualified->sheet && !SameText(*qualified->sheet, WideName())) Raise(kExcelObjectError);
    const std::wstring_view local = qualified->local;
    if (local.find(L',') != std::wstring_view::npos) Raise(kNotStoodIn);
    if (auto range = ParseRangeReference(local)) return *range;
    if (local.find(L':') != std::wstring_view::npos) Raise(kExcelObjectError);
    auto record = ConnectedWorkbook().NameSeenFrom(WideName(), qualified->sheet, local);
    if (record && record->target && SameText(record->target->sheet, WideName())) return record->target->range;
    Raise(kExcelObjectError);
}

// ---- ChartSheet -------------------------------------------------------------

ChartSheet::ChartSheet(Workbook& workbook, std::wstring name)
    : Sheet("ChartSheet", IID_ExcelChart, kChartSheetMembers, workbook, std::move(name)) {}

}  // namespace vx::excel
