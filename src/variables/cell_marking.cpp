#include "variables/cell_marking.h"

#include "catalogue/var_description.h"
#include "platform/com_error.h"
#include "platform/identities.h"
#include "variables/excel_names.h"

namespace vx {

// Excel colours: red in the low byte, blue in the high byte.
std::optional<ClassMarks> MarksOf(VarClass varClass) {
    switch (varClass) {
    case VC_READ: return ClassMarks{0x008000, xlDouble};       // green
    case VC_WRITE: return ClassMarks{0xFF0000, xlDouble};      // blue
    case VC_SCALE: return ClassMarks{0x007FFF, xlDouble};      // orange
    case VC_VECLENGTH: return ClassMarks{0x808080, xlDouble};  // grey
    case VC_UNLISTED: return ClassMarks{0x000080, xlDouble};   // dark red
    case VC_UNDEFINED: return ClassMarks{0x000000, xlLineStyleNone};
    default: return std::nullopt;  // a failure code of the classification
    }
}

std::string LengthCellText(const std::string& lengthName, ISimNodeList* inputList,
                           const std::vector<VarTypeEntry>& varTypeList, const std::string& lengthPrefix) {
    InputReads inputs(inputList);
    return LengthCellText(lengthName, inputs, varTypeList, lengthPrefix);
}

std::string LengthCellText(const std::string& lengthName, InputReads& inputs,
                           const std::vector<VarTypeEntry>& varTypeList, const std::string& lengthPrefix) {
    const std::string vector = lengthName.size() > 1 ? lengthName.substr(1) : std::string();
    const std::string description = GetVarDescription(vector, inputs, varTypeList);
    // From the character before the first blank on: the line feed that ends
    // the type line, then the field items; the type's name is dropped.
    const size_t blank = description.find(' ');
    const std::string items = blank == std::string::npos || blank == 0 ? description : description.substr(blank - 1);
    return lengthPrefix + " " + vector + " " + items;
}

std::optional<CellMarks> CellMarksFor(const std::string& name, VarClass varClass, InputReads& inputs,
                                      const std::vector<VarTypeEntry>& types, const std::string& lengthPrefix) {
    std::optional<ClassMarks> marks = MarksOf(varClass);
    if (!marks) return std::nullopt;
    CellMarks cell{marks->color, marks->lineStyle, std::nullopt};
    if (varClass == VC_UNDEFINED) return cell;
    cell.comment = varClass == VC_VECLENGTH ? LengthCellText(name, inputs, types, lengthPrefix)
                                            : GetVarDescription(name, inputs, types);
    return cell;
}

void WriteCellMarks(const xl::Range& range, const CellMarks& marks) {
    if (!range) return;
    xl::Borders borders = range.GetBorders();
    if (!borders) return;
    xl::Font font = range.GetFont();
    if (!font) return;
    xl::Comment comment = range.GetComment();

    borders.PutColor(marks.color);
    borders.PutLineStyle(marks.lineStyle);
    font.PutColor(marks.color);

    if (!marks.comment) {
        if (comment) comment.Delete();
        return;
    }
    if (comment)
        comment.SetText(*marks.comment);
    else
        range.AddComment(*marks.comment);
}

void UnmarkCell(const xl::Range& range) {
    const ClassMarks none = *MarksOf(VC_UNDEFINED);
    WriteCellMarks(range, CellMarks{none.color, none.lineStyle, std::nullopt});
}

void MarkVarCell(const std::string& name, const xl::Range& range, VarClass varClass, ISimNodeList* inputList,
                 const std::vector<VarTypeEntry>& varTypeList, const std::string& lengthPrefix) {
    InputReads inputs(inputList);
    MarkVarCell(name, range, varClass, inputs, varTypeList, lengthPrefix);
}

void MarkVarCell(const std::string& name, const xl::Range& range, VarClass varClass, InputReads& inputs,
                 const std::vector<VarTypeEntry>& varTypeList, const std::string& lengthPrefix) {
    if (!range) return;
    if (std::optional<CellMarks> marks = CellMarksFor(name, varClass, inputs, varTypeList, lengthPrefix))
        WriteCellMarks(range, *marks);
}

CellBinding BindNameToActiveCell(const xl::Application& application, const std::string& name) {
    xl::Workbook workbook;
    xl::Names names;
    long count = 0;
    if (!SwallowComError([&] {
            workbook = application.ActiveWorkbook();
            names = workbook.GetNames();
            count = CountNames(names);
        }))
        return {};

    // The name may be bound elsewhere already: Excel moves its Name below,
    // and that cell then loses its marks. Only a cell the add-in can have
    // bound does; the user's Name of several cells, a hidden Name and a Name
    // of a sheet keep their cells' formatting.
    xl::Range earlierCell;
    if (count > 0) {
        bool stop = false;
        SwallowComError([&] {
            xl::Name earlier = names.Item(name);  // raises when there is no such Name
            const std::string text = GetNameText(earlier);
            xl::Worksheet sheet;
            xl::Range range;
            if (!SwallowComError([&] { sheet = workbook.FirstWorksheet(); }) || !sheet ||
                !SwallowComError([&] { range = sheet.GetRange(text, text); })) {
                stop = true;
                return;
            }
            if (range && IsVariableName(earlier, text) && IsSingleCell(range)) earlierCell = range;
        });
        if (stop) return {};
    }

    xl::Range cell;
    if (!SwallowComError([&] { cell = application.ActiveCell(); }) || !cell) return {};
    const std::string current = CellVarName(cell);

    if (!SwallowComError([&] { cell.PutName(name); })) return {CellBinding::kRefused, {}};
    if (earlierCell) SwallowComError([&] { UnmarkCell(earlierCell); });
    // A cell carries one variable: the Name it held before goes, by its
    // text. Excel has given the cell the new Name beside it; a name that
    // differs from the old one in letter case only has redefined that Name,
    // and no Name has the old text any more. When the old one cannot go, the
    // cell carries both, and the binding is reported as failed.
    if (!current.empty() && current != name) {
        const bool dropped = SwallowComError([&] {
            if (xl::Name old = FindNameByText(names, current)) DeleteName(old);
        });
        if (!dropped) return {CellBinding::kRefused, {}};
    }
    return {CellBinding::kBound, cell};
}

}  // namespace vx
