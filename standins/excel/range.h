// A Range (one cell or a rectangle of cells) and the parts of its cells:
// Borders, Font and Comment. Each holds a counted reference on its worksheet
// (which never points back at it), and the cell state lives in the
// worksheet, so that several objects for one cell see the same state. Once
// the workbook is closed or gone, their members raise
// kExcelObjectDisconnected.
#pragma once

#include "excel/cell_references.h"
#include "excel/standin_object.h"
#include "excel/worksheet.h"

namespace vx::excel {

class Range final : public Dispatchable<IDispatch> {
public:
    // Made by Worksheet::RangeObject and Excel's members.
    Range(ComPtr<Worksheet> sheet, RangeRef range);

    // The top-left cell, and the whole rectangle.
    CellRef Cell() const noexcept { return m_range.first; }
    const RangeRef& Area() const noexcept { return m_range; }
    Worksheet& ParentSheet() const noexcept { return *m_sheet.Get(); }

private:
    Variant Run(const Member& member, const CallArgs& args) override;
    Variant GetName() const;
    void PutName(const CallArgs& args) const;
    Variant Address(const CallArgs& args) const;
    Variant AddComment(const CallArgs& args) const;
    Variant CommentObject() const;

    ComPtr<Worksheet> m_sheet;
    RangeRef m_range;
};

// Range.Borders: the borders of every cell of the range as one collection:
// Color and LineStyle set every edge at once, the inside ones included, and
// read Null when the edges differ. Neighbouring cells share their edges.
class Borders final : public Dispatchable<IDispatch> {
public:
    Borders(ComPtr<Worksheet> sheet, RangeRef range);

private:
    Variant Run(const Member& member, const CallArgs& args) override;
    void CountWrites(int Worksheet::CellRecord::*count) const;

    ComPtr<Worksheet> m_sheet;
    RangeRef m_range;
};

// Range.Font: the font colour of every cell of the range; it reads Null when
// the cells differ.
class Font final : public Dispatchable<IDispatch> {
public:
    Font(ComPtr<Worksheet> sheet, RangeRef range);

private:
    Variant Run(const Member& member, const CallArgs& args) override;

    ComPtr<Worksheet> m_sheet;
    RangeRef m_range;
};

// The comment of a cell, bound to the comment's identity: it keeps working
// while the text changes, and raises once the comment was deleted.
class Comment final : public Dispatchable<IDispatch> {
public:
    Comment(ComPtr<Worksheet> sheet, CellRef cell, unsigned id);

private:
    Variant Run(const Member& member, const CallArgs& args) override;
    Variant Text(const CallArgs& args) const;
    Worksheet::CellRecord& Record() const;

    ComPtr<Worksheet> m_sheet;
    CellRef m_cell;
    unsigned m_id;
};

}  // namespace vx::excel
