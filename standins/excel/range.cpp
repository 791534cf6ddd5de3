#include "excel/range.h"

#include <algorithm>
#include <cmath>

#include "excel/workbook.h"

namespace vx::excel {
namespace {

// Address's five arguments and AddComment's text are optional: missing, or
// left off; Empty raises (CallArgs).
constexpr Member kRangeMembers[] = {
    {L"Name", dispid::range::Name, Access::GetPut, 0},
    {L"Address", dispid::range::Address, Access::Get, 5},
    {L"Column", dispid::range::Column, Access::Get, 0},
    {L"Row", dispid::range::Row, Access::Get, 0},
    {L"Font", dispid::range::Font, Access::Get, 0},
    {L"Borders", dispid::range::Borders, Access::Get, 0},
    {L"Comment", dispid::range::Comment, Access::Get, 0},
    {L"AddComment", dispid::range::AddComment, Access::Method, 1},
    {L"Parent", dispid::range::Parent, Access::Get, 0},
};

constexpr Member kBordersMembers[] = {
    {L"Color", dispid::borders::Color, Access::GetPut, 0},
    {L"LineStyle", dispid::borders::LineStyle, Access::GetPut, 0},
};

constexpr Member kFontMembers[] = {
    {L"Color", dispid::font::Color, Access::GetPut, 0},
};

// Text([Text], [Start], [Overwrite]): each missing or left off; Empty raises
// (CallArgs).
constexpr Member kCommentMembers[] = {
    {L"Text", dispid::comment::Text, Access::Method, 3},
    {L"Delete", dispid::comment::Delete, Access::Method, 0},
};

// Excel's line styles: continuous, dash, dash-dot, dash-dot-dot, dot,
// double, slant dash-dot, none.
bool IsLineStyle(long style) noexcept {
    switch (style) {
    case xlContinuous:
    case -4115:
    case 4:
    case 5:
    case -4118:
    case xlDouble:
    case 13:
    case xlLineStyleNone: return true;
    default: return false;
    }
}

// A colour is an RGB value; Excel refuses anything outside 0 to 0xFFFFFF.
std::uint32_t ColorOf(const CallArgs& args) {
    const double value = args.ValueNumber();
    if (!(value >= 0.0 && value <= 16777215.0)) Raise(kExcelObjectError);
    return static_cast<std::uint32_t>(std::lround(value));
}

}  // namespace

// ---- Range ------------------------------------------------------------------

Range::Range(ComPtr<Worksheet> sheet, CellRef cell)
    : Dispatchable("Range", IID_ExcelRange, kRangeMembers), m_sheet(std::move(sheet)), m_cell(cell) {}

Worksheet::CellRecord& Range::Record() const { return m_sheet->Record(m_cell); }

Variant Range::Run(const Member& member, const CallArgs& args) {
    m_sheet->ConnectedWorkbook();
    switch (member.id) {
    case dispid::range::Name:
        if (!args.IsPut()) return GetName();
        PutName(args);
        return {};
    case dispid::range::Address: return Address(args);
    case dispid::range::Column: return Variant::I4(m_cell.column);
    case dispid::range::Row: return Variant::I4(m_cell.row);
    case dispid::range::Font: return ObjectValue(MakeObject<Font>(m_sheet, m_cell));
    case dispid::range::Borders: return ObjectValue(MakeObject<Borders>(m_sheet, m_cell));
    case dispid::range::Comment: return CommentObject();
    case dispid::range::AddComment: return AddComment(args);
    case dispid::range::Parent: return ObjectValue(m_sheet->Dispatch());
    default: throw DispatchRefusal(DISP_E_MEMBERNOTFOUND);
    }
}

// Excel raises when no Name refers to exactly this cell.
Variant Range::GetName() const {
    Workbook& workbook = m_sheet->ConnectedWorkbook();
    auto record = workbook.NameOfCell(m_sheet->WideName(), m_cell);
    if (!record) Raise(kExcelObjectError);
    return ObjectValue(workbook.NameObject(record));
}

void Range::PutName(const CallArgs& args) const {
    m_sheet->ConnectedWorkbook().NameCell(args.ValueText(), m_sheet->WideName(), m_cell);
}

// Address([RowAbsolute], [ColumnAbsolute], [ReferenceStyle], [External],
// [RelativeTo]); external and relative R1C1 addresses are not stood in.
Variant Range::Address(const CallArgs& args) const {
    const bool rowAbsolute = args.Given(0) ? args.BoolAt(0) : true;
    const bool columnAbsolute = args.Given(1) ? args.BoolAt(1) : true;
    const long style = args.Given(2) ? args.LongAt(2) : xlA1;
    if ((args.Given(3) && args.BoolAt(3)) || args.Given(4)) Raise(kNotStoodIn);
    if (style == xlR1C1) {
        if (!rowAbsolute || !columnAbsolute) Raise(kNotStoodIn);
        return Variant::String(L"R" + std::to_wstring(m_cell.row) + L"C" + std::to_wstring(m_cell.column));
    }
    if (style != xlA1) Raise(kExcelObjectError);
    std::wstring address = (columnAbsolute ? L"$" : L"") + ColumnLetters(m_cell.column);
    address += (rowAbsolute ? L"$" : L"") + std::to_wstring(m_cell.row);
    return Variant::String(address);
}

Variant Range::CommentObject() const {
    const Worksheet::CellRecord* record = m_sheet->FindRecord(m_cell);
    if (!record || !record->comment) return ObjectValue(nullptr);
    return ObjectValue(MakeObject<Comment>(m_sheet, m_cell, record->commentId));
}

// Excel raises when the cell already has a comment.
Variant Range::AddComment(const CallArgs& args) const {
    Worksheet::CellRecord& record = Record();
    if (record.comment) Raise(kExcelObjectError);
    std::wstring text = args.Given(0) ? args.TextAt(0) : std::wstring();
    record.comment = std::move(text);
    record.commentId = Worksheet::NewCommentId();
    ++record.commentWrites;
    return ObjectValue(MakeObject<Comment>(m_sheet, m_cell, record.commentId));
}

// ---- Borders and Font ---------------------------------------------------------

Borders::Borders(ComPtr<Worksheet> sheet, CellRef cell)
    : Dispatchable("Borders", IID_ExcelBorders, kBordersMembers), m_sheet(std::move(sheet)), m_cell(cell) {}

Variant Borders::Run(const Member& member, const CallArgs& args) {
    m_sheet->ConnectedWorkbook();
    Worksheet::CellRecord& record = m_sheet->Record(m_cell);
    switch (member.id) {
    case dispid::borders::Color:
        if (!args.IsPut()) return NumberValue(record.borderColor);
        record.borderColor = ColorOf(args);
        ++record.borderColorWrites;
        return {};
    case dispid::borders::LineStyle: {
        if (!args.IsPut()) return Variant::I4(record.borderLineStyle);
        const long style = args.ValueLong();
        if (!IsLineStyle(style)) Raise(kExcelObjectError);
        record.borderLineStyle = style;
        ++record.borderLineStyleWrites;
        return {};
    }
    default: throw DispatchRefusal(DISP_E_MEMBERNOTFOUND);
    }
}

Font::Font(ComPtr<Worksheet> sheet, CellRef cell)
    : Dispatchable("Font", IID_ExcelFont, kFontMembers), m_sheet(std::move(sheet)), m_cell(cell) {}

Variant Font::Run(const Member& member, const CallArgs& args) {
    m_sheet->ConnectedWorkbook();
    Worksheet::CellRecord& record = m_sheet->Record(m_cell);
    if (member.id != dispid::font::Color) throw DispatchRefusal(DISP_E_MEMBERNOTFOUND);
    if (!args.IsPut()) return NumberValue(record.fontColor);
    record.fontColor = ColorOf(args);
    ++record.fontColorWrites;
    return {};
}

// ---- Comment ----------------------------------------------------------------

Comment::Comment(ComPtr<Worksheet> sheet, CellRef cell, unsigned id)
    : Dispatchable("Comment", IID_ExcelComment, kCommentMembers), m_sheet(std::move(sheet)), m_cell(cell), m_id(id) {}

// The cell's record while this comment still exists; a deleted comment (or
// one replaced by a new comment) raises.
Worksheet::CellRecord& Comment::Record() const {
    m_sheet->ConnectedWorkbook();
    Worksheet::CellRecord& record = m_sheet->Record(m_cell);
    if (!record.comment || record.commentId != m_id) Raise(kExcelObjectDisconnected);
    return record;
}

Variant Comment::Run(const Member& member, const CallArgs& args) {
    switch (member.id) {
    case dispid::comment::Text: return Text(args);
    case dispid::comment::Delete: {
        Worksheet::CellRecord& record = Record();
        record.comment.reset();
        record.commentId = 0;
        ++record.commentWrites;
        return {};
    }
    default: throw DispatchRefusal(DISP_E_MEMBERNOTFOUND);
    }
}

// Text([Text], [Start], [Overwrite]): without Start the whole text is
// replaced; with Start (from 1) the text is inserted there, or overwrites
// from there when Overwrite is true. Answers the comment's whole text.
Variant Comment::Text(const CallArgs& args) const {
    Worksheet::CellRecord& record = Record();
    std::wstring& current = *record.comment;
    if (!args.Given(0)) return Variant::String(current);
    const std::wstring text = args.TextAt(0);
    if (!args.Given(1)) {
        current = text;
    } else {
        const long start = args.LongAt(1);
        if (start < 1) Raise(kExcelObjectError);
        const size_t at = std::min(static_cast<size_t>(start - 1), current.size());
        if (args.Given(2) && args.BoolAt(2)) {
            current.replace(at, text.size(), text);
        } else {
            current.insert(at, text);
        }
    }
    ++record.commentWrites;
    return Variant::String(current);
}

}  // namespace vx::excel
