#include "variables/cell_marking.h"

#include "catalogue/var_description.h"
#include "controller/VelXl.h"
#include "controller/text_resources.h"
#include "platform/identities.h"

#include <cstdint>
#include <optional>

namespace vx {
namespace {

// Excel colours: red in the low byte, blue in the high byte.
struct ClassMarks {
    std::uint32_t color;
    long lineStyle;
};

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

}  // namespace

std::string LengthCellText(const std::string& lengthName, ISimNodeList* inputList,
                           std::vector<VarTypeEntry>& varTypeList) {
    InputReads inputs(inputList);
    return LengthCellText(lengthName, inputs, varTypeList);
}

std::string LengthCellText(const std::string& lengthName, InputReads& inputs, std::vector<VarTypeEntry>& varTypeList) {
    const std::string vector = lengthName.size() > 1 ? lengthName.substr(1) : std::string();
    const std::string description = GetVarDescription(vector, inputs, varTypeList);
    // From the character before the first blank on: the line feed that ends
    // the type line, then the field items; the type's name is dropped.
    const size_t blank = description.find(' ');
    const std::string items = blank == std::string::npos || blank == 0 ? description : description.substr(blank - 1);
    return ResourceText(text::LengthCommentPrefix) + " " + vector + " " + items;
}

void MarkVarCell(const std::string& name, const xl::Range& range, VarClass varClass, ISimNodeList* inputList,
                 std::vector<VarTypeEntry>& varTypeList) {
    InputReads inputs(inputList);
    MarkVarCell(name, range, varClass, inputs, varTypeList);
}

void MarkVarCell(const std::string& name, const xl::Range& range, VarClass varClass, InputReads& inputs,
                 std::vector<VarTypeEntry>& varTypeList) {
    if (!range) return;
    xl::Borders borders = range.GetBorders();
    if (!borders) return;
    xl::Font font = range.GetFont();
    if (!font) return;
    xl::Comment comment = range.GetComment();

    std::optional<ClassMarks> marks = MarksOf(varClass);
    if (!marks) return;
    borders.PutColor(marks->color);
    borders.PutLineStyle(marks->lineStyle);
    font.PutColor(marks->color);

    if (varClass == VC_UNDEFINED) {
        if (comment) comment.Delete();
        return;
    }
    const std::string text = varClass == VC_VECLENGTH ? LengthCellText(name, inputs, varTypeList)
                                                      : GetVarDescription(name, inputs, varTypeList);
    if (comment)
        comment.SetText(text);
    else
        range.AddComment(text);
}

void CVelXl::MarkCellForVar(const std::string& name, const xl::Range& range, VarClass varClass) {
    MarkVarCell(name, range, varClass, m_pInputList.Get(), m_vecVarTypes);
}

void CVelXl::MarkCellForVar(const std::string& name, const xl::Range& range, VarClass varClass, BlockReads& reads) {
    MarkVarCell(name, range, varClass, reads.Inputs(), m_vecVarTypes);
}

}  // namespace vx
