// Excel's rules for defined names and the A1 references of single cells, as
// the stand-in reads and writes them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vx::excel {

inline constexpr long kMaxRows = 1048576;
inline constexpr long kMaxColumns = 16384;
inline constexpr size_t kMaxNameLength = 255;

struct CellRef {
    long row = 0;     // from 1
    long column = 0;  // from 1
    friend bool operator==(const CellRef&, const CellRef&) = default;
};

// A rectangle of cells, first its top-left and last its bottom-right cell;
// one cell when both are the same.
struct RangeRef {
    CellRef first;
    CellRef last;
    bool IsCell() const noexcept { return first == last; }
    long Rows() const noexcept { return last.row - first.row + 1; }
    long Columns() const noexcept { return last.column - first.column + 1; }
    long Count() const noexcept { return Rows() * Columns(); }
    bool Contains(CellRef cell) const noexcept {
        return cell.row >= first.row && cell.row <= last.row && cell.column >= first.column &&
               cell.column <= last.column;
    }
    // The smallest rectangle that holds both.
    RangeRef Spanning(const RangeRef& other) const noexcept;
    friend bool operator==(const RangeRef&, const RangeRef&) = default;
};
inline RangeRef CellRange(CellRef cell) noexcept { return {cell, cell}; }

// Whether Excel accepts text as a defined name: 1 to 255 characters; the
// first a letter, '_' or '\', the others letters, digits, '.', '_', '\' or
// '?'; not an A1 cell reference; not beginning with an R1C1 reference; not
// TRUE or FALSE in any case.
bool IsValidName(std::wstring_view text);

// One cell in A1 style, any letter case, with optional '$' markers: "B2",
// "$B$2", "b$2". Empty when the text is no such reference or lies outside the
// grid (A1 to XFD1048576).
std::optional<CellRef> ParseCellReference(std::wstring_view text);
// Whether the reference carried '$' before both its column and its row.
bool IsAbsoluteReference(std::wstring_view text);
// A cell ("B2") or a rectangle of two corners ("A1:B5", "$B$5:$A$1", in any
// order and letter case, '$' optional). Empty for anything else.
std::optional<RangeRef> ParseRangeReference(std::wstring_view text);
// Whether every corner of the reference carried both its '$' markers.
bool IsAbsoluteRangeReference(std::wstring_view text);

// "A" for 1, "XFD" for 16384.
std::wstring ColumnLetters(long column);
// "$B$2"
std::wstring AbsoluteAddress(CellRef cell);
// "$B$2" for one cell, "$A$1:$B$5" for a rectangle.
std::wstring AbsoluteAddress(const RangeRef& range);
// The sheet's name as a reference writes it, quoted where Excel quotes it:
// Sheet1, 'My Sheet', 'It''s'.
std::wstring SheetReferenceName(std::wstring_view sheet);
// "=Sheet1!$B$2", as Excel records a Name assigned to that cell.
std::wstring RefersToCell(std::wstring_view sheet, CellRef cell);
// "=Sheet1!$A$1:$B$5" (or RefersToCell's form for one cell).
std::wstring RefersToRange(std::wstring_view sheet, const RangeRef& range);

// A reference split at its sheet prefix: "Sheet1!$B$2" and "'My Sheet'!B2"
// give the sheet and the local part; text without a prefix gives no sheet.
// Empty when the quoting is broken.
struct SheetQualified {
    std::optional<std::wstring> sheet;
    std::wstring local;
};
std::optional<SheetQualified> SplitSheetPrefix(std::wstring_view text);

}  // namespace vx::excel
