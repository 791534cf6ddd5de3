#include "excel/cell_references.h"

#include <windows.h>

#include <algorithm>

#include "excel/standin_object.h"

namespace vx::excel {
namespace {

bool IsAsciiLetter(wchar_t c) noexcept { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }
bool IsDigit(wchar_t c) noexcept { return c >= L'0' && c <= L'9'; }
// Excel takes letters of any script, not only A to Z.
bool IsLetter(wchar_t c) noexcept { return IsAsciiLetter(c) || (c > 0x7F && IsCharAlphaW(c)); }
wchar_t Upper(wchar_t c) noexcept { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

// Reads the digits from pos on; answers how many there were. The value stops
// growing past the grid so that long digit runs cannot overflow.
size_t ReadNumber(std::wstring_view text, size_t pos, long& value) noexcept {
    value = 0;
    size_t count = 0;
    for (; pos + count < text.size() && IsDigit(text[pos + count]); ++count) {
        if (value <= kMaxRows) value = value * 10 + (text[pos + count] - L'0');
    }
    return count;
}

// "R", "C", "RC", or a name that begins with R<row>, C<column> or RC<column>
// inside the grid ("R1C1", "R2C3x", "R1D"); a number beyond the grid is no
// reference ("R1048577C1" is a valid name), and neither is a bare R or C
// followed by other letters ("Rate", "Cost").
bool BeginsWithR1C1Reference(std::wstring_view text) noexcept {
    if (text.empty()) return false;
    const wchar_t first = Upper(text[0]);
    if (text.size() == 1) return first == L'R' || first == L'C';
    long number = 0;
    if (first == L'R') {
        if (ReadNumber(text, 1, number) > 0) return number >= 1 && number <= kMaxRows;
        if (Upper(text[1]) != L'C') return false;
        if (ReadNumber(text, 2, number) > 0) return number >= 1 && number <= kMaxColumns;
        return text.size() == 2;
    }
    if (first == L'C') return ReadNumber(text, 1, number) > 0 && number >= 1 && number <= kMaxColumns;
    return false;
}

bool IsNameStart(wchar_t c) noexcept { return IsLetter(c) || c == L'_' || c == L'\\'; }
bool IsNamePart(wchar_t c) noexcept { return IsNameStart(c) || IsDigit(c) || c == L'.' || c == L'?'; }

}  // namespace

bool IsValidName(std::wstring_view text) {
    if (text.empty() || text.size() > kMaxNameLength) return false;
    if (!IsNameStart(text[0])) return false;
    for (wchar_t c : text.substr(1)) {
        if (!IsNamePart(c)) return false;
    }
    if (ParseCellReference(text)) return false;
    if (BeginsWithR1C1Reference(text)) return false;
    return !SameText(text, L"TRUE") && !SameText(text, L"FALSE");
}

std::optional<CellRef> ParseCellReference(std::wstring_view text) {
    size_t i = 0;
    if (i < text.size() && text[i] == L'$') ++i;
    long column = 0;
    size_t letters = 0;
    for (; i < text.size() && IsAsciiLetter(text[i]); ++i, ++letters) {
        if (letters == 3) return std::nullopt;
        column = column * 26 + (Upper(text[i]) - L'A' + 1);
    }
    if (letters == 0 || column > kMaxColumns) return std::nullopt;
    if (i < text.size() && text[i] == L'$') ++i;
    long row = 0;
    const size_t digits = ReadNumber(text, i, row);
    if (digits == 0 || i + digits != text.size()) return std::nullopt;
    if (row < 1 || row > kMaxRows) return std::nullopt;
    return CellRef{row, column};
}

bool IsAbsoluteReference(std::wstring_view text) {
    if (!ParseCellReference(text) || text.empty() || text[0] != L'$') return false;
    return text.find(L'$', 1) != std::wstring_view::npos;
}

RangeRef RangeRef::Spanning(const RangeRef& other) const noexcept {
    return {{std::min(first.row, other.first.row), std::min(first.column, other.first.column)},
            {std::max(last.row, other.last.row), std::max(last.column, other.last.column)}};
}

std::optional<RangeRef> ParseRangeReference(std::wstring_view text) {
    const size_t colon = text.find(L':');
    if (colon == std::wstring_view::npos) {
        if (auto cell = ParseCellReference(text)) return CellRange(*cell);
        return std::nullopt;
    }
    const auto from = ParseCellReference(text.substr(0, colon));
    const auto to = ParseCellReference(text.substr(colon + 1));
    if (!from || !to) return std::nullopt;
    return CellRange(*from).Spanning(CellRange(*to));
}

bool IsAbsoluteRangeReference(std::wstring_view text) {
    const size_t colon = text.find(L':');
    if (colon == std::wstring_view::npos) return IsAbsoluteReference(text);
    return IsAbsoluteReference(text.substr(0, colon)) && IsAbsoluteReference(text.substr(colon + 1));
}

std::wstring ColumnLetters(long column) {
    std::wstring letters;
    for (; column > 0; column = (column - 1) / 26) {
        letters.insert(letters.begin(), static_cast<wchar_t>(L'A' + (column - 1) % 26));
    }
    return letters;
}

std::wstring AbsoluteAddress(CellRef cell) {
    return L"$" + ColumnLetters(cell.column) + L"$" + std::to_wstring(cell.row);
}

std::wstring AbsoluteAddress(const RangeRef& range) {
    if (range.IsCell()) return AbsoluteAddress(range.first);
    return AbsoluteAddress(range.first) + L":" + AbsoluteAddress(range.last);
}

std::wstring SheetReferenceName(std::wstring_view sheet) {
    bool plain = !sheet.empty() && !IsDigit(sheet[0]);
    for (wchar_t c : sheet) {
        if (!(IsLetter(c) || IsDigit(c) || c == L'_' || c == L'.')) plain = false;
    }
    // A sheet named like a reference is quoted too, or it would read as one.
    if (plain && !ParseCellReference(sheet) && !BeginsWithR1C1Reference(sheet)) return std::wstring(sheet);
    std::wstring quoted = L"'";
    for (wchar_t c : sheet) {
        quoted += c;
        if (c == L'\'') quoted += c;
    }
    return quoted + L"'";
}

std::wstring RefersToCell(std::wstring_view sheet, CellRef cell) {
    return L"=" + SheetReferenceName(sheet) + L"!" + AbsoluteAddress(cell);
}

std::wstring RefersToRange(std::wstring_view sheet, const RangeRef& range) {
    return L"=" + SheetReferenceName(sheet) + L"!" + AbsoluteAddress(range);
}

std::optional<SheetQualified> SplitSheetPrefix(std::wstring_view text) {
    if (!text.empty() && text[0] == L'\'') {
        std::wstring sheet;
        for (size_t i = 1; i < text.size(); ++i) {
            if (text[i] != L'\'') {
                sheet += text[i];
            } else if (i + 1 < text.size() && text[i + 1] == L'\'') {
                sheet += L'\'';
                ++i;
            } else if (i + 1 < text.size() && text[i + 1] == L'!' && !sheet.empty()) {
                return SheetQualified{sheet, std::wstring(text.substr(i + 2))};
            } else {
                return std::nullopt;
            }
        }
        return std::nullopt;
    }
    const size_t bang = text.find(L'!');
    if (bang == std::wstring_view::npos) return SheetQualified{std::nullopt, std::wstring(text)};
    if (bang == 0) return std::nullopt;
    return SheetQualified{std::wstring(text.substr(0, bang)), std::wstring(text.substr(bang + 1))};
}

}  // namespace vx::excel
