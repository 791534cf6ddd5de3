// The page of a session: what a person would rather look at than read. The
// first worksheet as a grid with its real border and font colours, Names and
// comments; the ribbon group with its combo box text, labels and button
// pictures (the add-in's own getImage pictures, as PNG data inside the page);
// and the steps with the boxes answered.
#pragma once

#include <string>
#include <vector>

#include "excelhost/excel_session.h"
#include "excelhost/message_boxes.h"
#include "excelhost/ribbon_host.h"

namespace vx::host {

struct PageStep {
    int number = 0;
    std::string text;
    std::vector<AnsweredBox> boxes;
    std::vector<std::string> failures;
    long nodeCalls = -1;  // -1: no simulator to ask
};

struct PageRibbon {
    std::string owner;
    int afterStep = 0;
    std::vector<RibbonControl> controls;  // states only; the control objects are not kept
};

struct PageContent {
    std::string title;
    std::string workbook;
    std::string sheet;
    int sheetAfterStep = 0;
    SheetView cells;
    std::vector<PageRibbon> ribbons;
    std::vector<PageStep> steps;
    std::vector<std::string> notes;  // load and shutdown lines
    bool passed = false;
};

std::string RenderPage(const PageContent& content);

}  // namespace vx::host
