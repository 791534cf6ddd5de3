#include "variables/excel_names.h"

#include <array>

#include "platform/ansi_text.h"
#include "platform/com_error.h"
#include "platform/identities.h"

namespace vx {
namespace {

// The built-in names of Excel's file formats, as Name.Name shows them.
constexpr std::array<std::string_view, 14> kBuiltInNames = {
    "Consolidate_Area", "Auto_Open",   "Auto_Close",    "Extract",  "Database",
    "Criteria",         "Print_Area",  "Print_Titles",  "Recorder", "Data_Form",
    "Auto_Activate",    "Auto_Deactivate", "Sheet_Title", "_FilterDatabase",
};
// How the file formats write a built-in name.
constexpr std::string_view kBuiltInPrefix = "_xlnm.";

// The one-byte character that separates a sheet from a name in the text of
// a Name of that sheet ("Sheet1!Total"); no name holds it.
constexpr char kSheetSeparator = '!';

// The name after the sheet of a Name of one sheet; the whole text otherwise.
std::string_view LocalName(std::string_view text) {
    size_t local = 0;
    for (size_t at = 0; at < text.size(); at += AnsiCharLength(text, at)) {
        if (text[at] == kSheetSeparator) local = at + 1;
    }
    return text.substr(local);
}

}  // namespace

bool IsBuiltInName(std::string_view text) {
    const std::string_view local = LocalName(text);
    if (local.size() >= kBuiltInPrefix.size() &&
        AnsiEqualIgnoringCase(local.substr(0, kBuiltInPrefix.size()), kBuiltInPrefix))
        return true;
    for (std::string_view builtIn : kBuiltInNames)
        if (AnsiEqualIgnoringCase(local, builtIn)) return true;
    return false;
}

bool IsVariableNameText(std::string_view text) {
    const bool ofASheet = LocalName(text).size() != text.size();
    return !text.empty() && !ofASheet && !IsBuiltInName(text);
}

bool IsVariableName(const xl::Name& name, std::string_view text) {
    return IsVariableNameText(text) && name.Visible();
}

bool IsSingleCell(const xl::Range& range) {
    long count = 0;
    if (!SwallowComError([&] { count = range.Count(); })) return false;
    return count == 1;
}

xl::Range RangeOnSheet(const xl::Worksheet& sheet, std::string_view text) {
    try {
        return sheet.GetRange(text, text);
    } catch (const ComError& error) {
        if (error.Code() == kExcelObjectError) return {};
        throw;
    }
}

xl::Range VariableCellOn(const xl::Names& names, const xl::Worksheet& sheet, std::string_view text) {
    if (!IsVariableNameText(text)) return {};
    xl::Name found = names.Item(text);
    if (!found) return {};
    const std::string foundText = GetNameText(found);
    if (!IsVariableName(found, foundText)) return {};
    xl::Range range = RangeOnSheet(sheet, foundText);
    if (!range || !IsSingleCell(range)) return {};
    return range;
}

xl::Name VariableNameOf(const xl::Name& answered, const xl::Range& cell) {
    // A variable is bound to one cell: the Name of a range of several (a
    // selection that is the user's named range) is none.
    if (!answered || !IsSingleCell(cell)) return {};
    if (IsVariableName(answered, GetNameText(answered))) return answered;
    const std::string refersTo = answered.RefersTo();
    xl::Worksheet sheet = xl::Worksheet::Query(cell.Parent().Get());
    if (!sheet) return {};
    xl::Workbook workbook = xl::Workbook::Query(sheet.Parent().Get());
    if (!workbook) return {};
    const xl::Names names = workbook.GetNames();
    const long count = CountNames(names);
    for (long i = 1; i <= count; ++i) {
        xl::Name item = names.Item(i);
        if (!item) continue;
        const std::string text = GetNameText(item);
        if (!IsVariableNameText(text) || item.RefersTo() != refersTo) continue;
        if (item.Visible()) return item;
    }
    return {};
}

std::string GetNameText(const xl::Name& nameObject) { return nameObject.Text(); }

std::string NameTextFromVariant(const Variant& value) {
    xl::Name name = xl::Name::Query(value.ObjectOrNull());
    return name ? GetNameText(name) : std::string();
}

void DeleteName(const xl::Name& nameObject) { nameObject.Delete(); }

long CountNames(const xl::Names& names) { return names.Count(); }

xl::Name FindNameByText(const xl::Names& names, std::string_view text) {
    // Every Name has a text: an empty one would match whatever Name Excel
    // answers without one.
    if (text.empty()) return {};
    const long count = CountNames(names);
    for (long i = 1; i <= count; ++i) {
        xl::Name item = names.Item(i);
        if (item && GetNameText(item) == text) return item;
    }
    return {};
}

xl::Name NameLookedUp(const xl::Names& names, std::string_view text) {
    xl::Name name;
    SwallowComError([&] { name = names.Item(text); });
    return name;
}

xl::Name CellName(const xl::Range& cell) {
    xl::Name name;
    // Excel raises when the cell carries no Name: then it has none.
    SwallowComError([&] {
        Variant value = cell.GetName();
        name = VariableNameOf(xl::Name::Query(value.ObjectOrNull()), cell);
    });
    return name;
}

std::string CellVarName(const xl::Range& range) {
    std::string name;
    SwallowComError([&] {
        if (xl::Name variable = CellName(range)) name = GetNameText(variable);
    });
    return name;
}

}  // namespace vx
