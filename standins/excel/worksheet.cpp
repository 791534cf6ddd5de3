#include "excel/worksheet.h"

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

CellState SnapshotOf(const Worksheet::CellRecord& record) {
    CellState state;
    state.borderColor = record.borderColor;
    state.borderLineStyle = record.borderLineStyle;
    state.fontColor = record.fontColor;
    if (record.comment) state.comment = CommentState{ToAnsi(*record.comment), record.commentId};
    state.borderColorWrites = record.borderColorWrites;
    state.borderLineStyleWrites = record.borderLineStyleWrites;
    state.fontColorWrites = record.fontColorWrites;
    state.commentWrites = record.commentWrites;
    return state;
}

}  // namespace

CellRef CellOf(std::string_view reference) {
    if (auto cell = ParseCellReference(ToWide(reference))) return *cell;
    throw std::invalid_argument("not a cell reference: " + std::string(reference));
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

CellState Worksheet::Cell(std::string_view reference) const {
    const CellRecord* record = FindRecord(CellOf(reference));
    return record ? SnapshotOf(*record) : CellState{};
}

void Worksheet::SetCell(std::string_view reference, const CellState& state) {
    CellRecord& record = Record(CellOf(reference));
    record.borderColor = state.borderColor;
    record.borderLineStyle = state.borderLineStyle;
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

void Worksheet::SetComment(std::string_view reference, std::string_view text) {
    CellRecord& record = Record(CellOf(reference));
    record.comment = ToWide(text);
    record.commentId = NewCommentId();
}

ComPtr<Range> Worksheet::RangeObject(std::string_view reference) { return MakeRange(CellOf(reference)); }

std::vector<CellRef> Worksheet::WrittenCells() const {
    std::vector<CellRef> cells;
    for (const auto& [position, record] : m_cells) cells.push_back({position.first, position.second});
    return cells;
}

Worksheet::CellRecord& Worksheet::Record(CellRef cell) { return m_cells[{cell.row, cell.column}]; }

const Worksheet::CellRecord* Worksheet::FindRecord(CellRef cell) const {
    auto it = m_cells.find({cell.row, cell.column});
    return it == m_cells.end() ? nullptr : &it->second;
}

ComPtr<Range> Worksheet::MakeRange(CellRef cell) { return MakeObject<Range>(ComPtr<Worksheet>(this), cell); }

unsigned Worksheet::NewCommentId() noexcept {
    static unsigned last = 0;
    return ++last;
}

Variant Worksheet::Run(const Member& member, const CallArgs& args) {
    if (member.id == dispid::worksheet::Range) return RangeOf(args);
    return Sheet::Run(member, args);
}

// Range(Cell1, [Cell2]): only one-cell ranges are stood in, so Cell2, when
// given, must name the same cell as Cell1.
Variant Worksheet::RangeOf(const CallArgs& args) {
    ConnectedWorkbook();
    const CellRef first = Resolve(args, 0);
    if (args.Given(1) && Resolve(args, 1) != first) Raise(kNotStoodIn);
    return ObjectValue(MakeRange(first));
}

CellRef Worksheet::Resolve(const CallArgs& args, size_t i) {
    const VARTYPE type = V_VT(&args.At(i));
    if (type == VT_DISPATCH || type == VT_UNKNOWN) Raise(kNotStoodIn);  // Range(range objects)
    return ResolveText(args.TextAt(i));
}

// A cell reference, optionally with this sheet's name before it, or the text
// of a workbook Name that refers to a cell of this sheet. Excel raises for
// anything else, and for a reference or Name on another sheet.
CellRef Worksheet::ResolveText(std::wstring_view text) {
    const auto qualified = SplitSheetPrefix(text);
    if (!qualified) Raise(kExcelObjectError);
    if (qualified->sheet && !SameText(*qualified->sheet, WideName())) Raise(kExcelObjectError);
    const std::wstring_view local = qualified->local;

    const size_t colon = local.find(L':');
    if (colon != std::wstring_view::npos) {
        const auto from = ParseCellReference(local.substr(0, colon));
        const auto to = ParseCellReference(local.substr(colon + 1));
        if (!from || !to) Raise(kExcelObjectError);
        if (*from != *to) Raise(kNotStoodIn);
        return *from;
    }
    if (auto cell = ParseCellReference(local)) return *cell;
    if (!qualified->sheet) {
        auto record = ConnectedWorkbook().FindName(local);
        if (record && record->target && SameText(record->target->sheet, WideName())) return record->target->cell;
    }
    Raise(kExcelObjectError);
}

// ---- ChartSheet -------------------------------------------------------------

ChartSheet::ChartSheet(Workbook& workbook, std::wstring name)
    : Sheet("ChartSheet", IID_ExcelChart, kChartSheetMembers, workbook, std::move(name)) {}

}  // namespace vx::excel
