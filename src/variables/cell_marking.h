// The marks of a cell bound to a block variable: a double border and a font in
// the colour of the variable's class, and a comment that describes the
// variable. Marking with VC_UNDEFINED removes them.
//
// Marking reads the block first and writes the cell afterwards: every read is
// a call into the simulator's process, during which other calls may come in,
// so nothing is written to the cell until all that the marks need is read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/input_reads.h"
#include "catalogue/var_types.h"
#include "platform/excel.h"
#include "variables/var_names.h"

namespace vx {

// What marking writes to a cell: the class's colour (border and font) and
// line style, and the comment's text; no text deletes the comment.
struct CellMarks {
    std::uint32_t color;
    long lineStyle;
    std::optional<std::string> comment;
};

// The colour (border and font) and border line style of a class's marks;
// none for a class that is a failure code.
struct ClassMarks {
    std::uint32_t color;
    long lineStyle;
};
std::optional<ClassMarks> MarksOf(VarClass varClass);

// The marks of a variable of class varClass, described from inputs (the
// children of the block's "Input" node) and types; a vector's length cell
// gets the length text, which starts with lengthPrefix (the text library's
// text for it). None for a class that is a failure code: the cell is left as
// it is.
std::optional<CellMarks> CellMarksFor(const std::string& name, VarClass varClass, InputReads& inputs,
                                      const std::vector<VarTypeEntry>& types, const std::string& lengthPrefix);

// Writes marks to range; Excel members only. An absent range, border
// collection or font makes it a no-op. Errors that Excel raises propagate,
// leaving the marks written so far.
void WriteCellMarks(const xl::Range& range, const CellMarks& marks);

// Removes the marks of range (those of VC_UNDEFINED); no block is read.
void UnmarkCell(const xl::Range& range);

// Both: reads what the marks need, then writes them. An absent range is a
// no-op before anything is read.
void MarkVarCell(const std::string& name, const xl::Range& range, VarClass varClass, ISimNodeList* inputList,
                 const std::vector<VarTypeEntry>& varTypeList, const std::string& lengthPrefix);
// The same, describing from what the command has read of the block's inputs.
void MarkVarCell(const std::string& name, const xl::Range& range, VarClass varClass, InputReads& inputs,
                 const std::vector<VarTypeEntry>& varTypeList, const std::string& lengthPrefix);

// The comment of a vector's length cell "L" + X: lengthPrefix, a blank, X, a
// blank, and the field items of X's description.
std::string LengthCellText(const std::string& lengthName, ISimNodeList* inputList,
                           const std::vector<VarTypeEntry>& varTypeList, const std::string& lengthPrefix);
std::string LengthCellText(const std::string& lengthName, InputReads& inputs,
                           const std::vector<VarTypeEntry>& varTypeList, const std::string& lengthPrefix);

// The Excel side of binding name to Excel's active cell; the marks of the
// bound cell are the caller's. The new Name is set before anything else is
// written: when Excel refuses the name (one that reads as a cell reference,
// say), the cell keeps its binding and its marks, and no other cell is
// touched. Then the cell the Name bound before, when it is one the add-in can
// have bound, loses its marks, and the variable Name the cell carried before
// goes.
struct CellBinding {
    enum Result {
        kBound,    // cell carries the Name now
        kStopped,  // nothing changed: the active workbook, its Names, its first
                   // worksheet, the Name's range there or the active cell
                   // could not be had
        kRefused,  // Excel refused the name for the cell, or the cell's old
                   // Name could not go (the cell carries both then)
    };
    Result result = kStopped;
    xl::Range cell;
};
CellBinding BindNameToActiveCell(const xl::Application& application, const std::string& name);

}  // namespace vx
