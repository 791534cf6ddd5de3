#include "variables/excel_names.h"

#include "platform/com_error.h"

namespace vx {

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
    SwallowComError([&] {
        Variant value = cell.GetName();
        name = xl::Name::Query(value.ObjectOrNull());
    });
    return name;
}

std::string CellVarName(const xl::Range& range) {
    std::string name;
    // Excel raises when the cell carries no Name: that is an empty name.
    SwallowComError([&] { name = NameTextFromVariant(range.GetName()); });
    return name;
}

}  // namespace vx
