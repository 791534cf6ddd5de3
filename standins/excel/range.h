// A one-cell Range and the parts of its cell: Borders, Font and Comment.
// Each holds a counted reference on its worksheet (which never points back
// at it), and the cell state lives in the worksheet, so that several objects
// for one cell see the same state. Once the workbook is closed or gone, their
// members raise kExcelObjectDisconnected.
#pragma once

#include "excel/cell_references.h"
#include "excel/standin_object.h"
#include "excel/worksheet.h"

namespace vx::excel {

class Range final : public Dispatchable<IDispatch> {
public:
    // Made by Worksheet::RangeObject and Excel's members.
    Range(ComPtr<Worksheet> sheet, CellRef cell);

    CellRef Cell() const noexcept { return m_cell; }
    Worksheet& ParentSheet() const noexcept { return *m_sheet.Get(); }

private:
    Variant Run(const Member& member, const CallArgs& args) override;
    Variant GetName() const;
    void PutName(const CallArgs& args) const;
    Variant Address(const CallArgs& args) const;
    Variant AddComment(const CallArgs& args) const;
    Variant CommentObject() const;
    Worksheet::CellRecord& Record() const;

    ComPtr<Worksheet> m_sheet;
    CellRef m_cell;
};

// Range.Borders: the cell's borders as one collection (Color and LineStyle
// set all of them at once).
class Borders final : public Dispatchable<IDispatch> {
public:
    Borders(ComPtr<Worksheet> sheet, CellRef cell);

private:
    Variant Run(const Member& member, const CallArgs& args) override;

    ComPtr<Worksheet> m_sheet;
    CellRef m_cell;
};

class Font final : public Dispatchable<IDispatch> {
public:
    Font(ComPtr<Worksheet> sheet, CellRef cell);

private:
    Variant Run(const Member& member, const CallArgs& args) override;

    ComPtr<Worksheet> m_sheet;
    CellRef m_cell;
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
