// The in-process stand-in for Microsoft Excel and the Office ribbon objects
// that the add-in talks to; include this one header in a test.
#pragma once

#include "excel/application.h"
#include "excel/cell_references.h"
#include "excel/range.h"
#include "excel/ribbon.h"
#include "excel/standin_object.h"
#include "excel/workbook.h"
#include "excel/worksheet.h"
