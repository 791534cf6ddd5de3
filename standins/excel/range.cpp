#include "excel/range.h"

#include <algorithm>
#include <cmath>
#include <vector>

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
    {L"Count", dispid::range::Count, Access::Get, 0},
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

// The value of a property over several cells: the common one, or Null.
template <class T>
Variant CommonValue(const std::vector<T>& values, Variant (*of)(T)) {
    for (const T& value : values) {
        if (!(value == values.front())) {
            Variant null;
            V_VT(&null.Raw()) = VT_NULL;
            return null;
        }
    }
    return values.empty() ? Variant() : of(values.front());
}

Variant ColorValue(std::uint32_t color) { return NumberValue(color); }
Variant LineStyleValue(long style) { return Variant::I4(style); }

}  // namespace

// ---- Range ------------------------------------------------------------------

Range::Range(ComPtr<Worksheet> sheet, RangeRef range)
    : Dispatchable("Range", IID_ExcelRange, kRangeMembers), m_sheet(std::move(sheet)), m_range(range) {}

Variant Range::Run(const Member& member, const CallArgs& args) {
    m_sheet->ConnectedWorkbook();
    switch (member.id) {
    case dispid::range::Name:
        if (!args.IsPut()) return GetName();
        PutName(args);
        return {};
    case dispid::range::Address: return Address(args);
    case dispid::range::Column: return Variant::I4(m_range.first.column);
    case dispid::range::Row: return Variant::I4(m_range.first.row);
    case dispid::range::Font: return ObjectValue(MakeObject<Font>(m_sheet, m_range));
    case dispid::range::Borders: return ObjectValue(MakeObject<Borders>(m_sheet, m_range));
    case dispid::range::Comment: return CommentObject();
    case dispid::range::AddComment: return AddComment(args);
    case dispid::range::Parent: return ObjectValue(m_sheet->Dispatch());
    case dispid::range::Count: return Variant::I4(m_range.Count());
    default: throw DispatchRefusal(DISP_E_MEMBERNOTFOUND);
    }
}

// Excel raises when no Name refers to exactly this range.
Variant Range::GetName() const {
    Workbook& workbook = m_sheet->ConnectedWorkbook();
    auto record = workbook.NameOfRange(m_sheet->WideName(), m_range);
    if (!record) Raise(kExcelObjectError);
    return ObjectValue(workbook.NameObject(record));
}

void Range::PutName(const CallArgs& args) const {
    m_sheet->ConnectedWorkbook().NameRange(args.ValueText(), m_sheet->WideName(), m_range);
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
        auto r1c1 = [](CellRef cell) { return L"R" + std::to_wstring(cell.row) + L"C" + std::to_wstring(cell.column); };
        return Variant::String(m_range.IsCell() ? r1c1(m_range.first) : r1c1(m_range.first) + L":" + r1c1(m_range.last));
    }
    if (style != xlA1) Raise(kExcelObjectError);
    auto a1 = [&](CellRef cell) {
        return (columnAbsolute ? L"$" : L"") + ColumnLetters(cell.column) + (rowAbsolute ? L"$" : L"") +
               std::to_wstring(cell.row);
    };
    return Variant::String(m_range.IsCell() ? a1(m_range.first) : a1(m_range.first) + L":" + a1(m_range.last));
}

// The comment of the range's top-left cell, as Excel answers it.
Variant Range::CommentObject() const {
    const Worksheet::CellRecord* record = m_sheet->FindRecord(m_range.first);
    if (!record || !record->comment) return ObjectValue(nullptr);
    return ObjectValue(MakeObject<Comment>(m_sheet, m_range.first, record->commentId));
}

// Excel raises for a range of more than one cell and when the cell already
// has a comment.
Variant Range::AddComment(const CallArgs& args) const {
    if (!m_range.IsCell()) Raise(kExcelObjectError);
    Worksheet::CellRecord& record = m_sheet->Record(m_range.first);
    if (record.comment) Raise(kExcelObjectError);
    std::wstring text = args.Given(0) ? args.TextAt(0) : std::wstring();
    record.comment = std::move(text);
    record.commentId = Worksheet::NewCommentId();
    ++record.commentWrites;
    return ObjectValue(MakeObject<Comment>(m_sheet, m_range.first, record.commentId));
}

// ---- Borders and Font ---------------------------------------------------------

Borders::Borders(ComPtr<Worksheet> sheet, RangeRef range)
    : Dispatchable("Borders", IID_ExcelBorders, kBordersMembers), m_sheet(std::move(sheet)), m_range(range) {}

void Borders::CountWrites(int Worksheet::CellRecord::*count) const {
    for (long row = m_range.first.row; row <= m_range.last.row; ++row) {
        for (long column = m_range.first.column; column <= m_range.last.column; ++column) {
            ++(m_sheet->Record({row, column}).*count);
        }
    }
}

Variant Borders::Run(const Member& member, const CallArgs& args) {
    m_sheet->ConnectedWorkbook();
    const Worksheet& sheet = *m_sheet.Get();
    std::vector<std::uint32_t> colors;
    std::vector<long> styles;
    if (!args.IsPut()) {
        for (const EdgeState& edge : sheet.EdgesOf(m_range)) {
            colors.push_back(edge.color);
            styles.push_back(edge.lineStyle);
        }
    }
    switch (member.id) {
    case dispid::borders::Color:
        if (!args.IsPut()) return CommonValue(colors, ColorValue);
        m_sheet->SetEdges(m_range, std::nullopt, ColorOf(args));
        CountWrites(&Worksheet::CellRecord::borderColorWrites);
        return {};
    case dispid::borders::LineStyle: {
        if (!args.IsPut()) return CommonValue(styles, LineStyleValue);
        const long style = args.ValueLong();
        if (!IsLineStyle(style)) Raise(kExcelObjectError);
        m_sheet->SetEdges(m_range, style, std::nullopt);
        CountWrites(&Worksheet::CellRecord::borderLineStyleWrites);
        return {};
    }
    default: throw DispatchRefusal(DISP_E_MEMBERNOTFOUND);
    }
}

Font::Font(ComPtr<Worksheet> sheet, RangeRef range)
    : Dispatchable("Font", IID_ExcelFont, kFontMembers), m_sheet(std::move(sheet)), m_range(range) {}

Variant Font::Run(const Member& member, const CallArgs& args) {
    m_sheet->ConnectedWorkbook();
    if (member.id != dispid::font::Color) throw DispatchRefusal(DISP_E_MEMBERNOTFOUND);
    if (!args.IsPut()) {
        std::vector<std::uint32_t> colors;
        for (long row = m_range.first.row; row <= m_range.last.row; ++row) {
            for (long column = m_range.first.column; column <= m_range.last.column; ++column) {
                const Worksheet::CellRecord* record = m_sheet->FindRecord({row, column});
                colors.push_back(record ? record->fontColor : 0);
            }
        }
        return CommonValue(colors, ColorValue);
    }
    const std::uint32_t color = ColorOf(args);
    for (long row = m_range.first.row; row <= m_range.last.row; ++row) {
        for (long column = m_range.first.column; column <= m_range.last.column; ++column) {
            Worksheet::CellRecord& record = m_sheet->Record({row, column});
            record.fontColor = color;
            ++record.fontColorWrites;
        }
    }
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
