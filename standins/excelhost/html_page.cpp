#include "excelhost/html_page.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "excel/cell_references.h"
#include "excelhost/picture.h"
#include "platform/com_types.h"

namespace vx::host {
namespace {

// Text escaped for the page; lineBreak stands for each line feed (a carriage
// return is dropped).
std::string Escaped(const std::string& text, const char* lineBreak) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\r': break;
        case '\n': out += lineBreak; break;
        default: out += c;
        }
    }
    return out;
}

std::string Html(const std::string& text) { return Escaped(text, "<br>"); }

// Text inside an attribute (a tooltip): line breaks stay line breaks.
std::string Attribute(const std::string& text) { return Escaped(text, "&#10;"); }

// Excel keeps colours as 0xBBGGRR.
std::string CssColor(std::uint32_t color) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
    return text;
}

// One edge of a cell as CSS draws it ("border-top:...").
std::string EdgeStyle(const char* side, const excel::EdgeState& edge) {
    if (edge.lineStyle == xlDouble) return std::string("border-") + side + ":3px double " + CssColor(edge.color) + ";";
    if (edge.lineStyle != xlLineStyleNone) return std::string("border-") + side + ":1px solid " + CssColor(edge.color) + ";";
    return {};
}

std::string CellStyle(const CellView& cell) {
    std::string style = EdgeStyle("top", cell.top) + EdgeStyle("left", cell.left) + EdgeStyle("bottom", cell.bottom) +
                        EdgeStyle("right", cell.right);
    if (cell.fontColor) style += "color:" + CssColor(cell.fontColor) + ";";
    return style;
}

std::string PictureTag(const Picture& picture) {
    return "<img width=\"" + std::to_string(picture.width) + "\" height=\"" + std::to_string(picture.height) +
           "\" src=\"data:image/png;base64," + Base64(picture.png) + "\" alt=\"\">";
}

void RenderSheet(std::ostringstream& out, const PageContent& content) {
    out << "<h2>" << Html(content.workbook) << " &mdash; " << Html(content.sheet) << "</h2>\n";
    if (content.sheet.empty()) {
        out << "<p>No workbook was open.</p>\n";
        return;
    }
    out << "<p class=\"note\">as it stood after step " << content.sheetAfterStep << "</p>\n";
    long rows = 8, columns = 4;
    for (const auto& [position, cell] : content.cells) {
        rows = std::max(rows, position.first + 1);
        columns = std::max(columns, position.second + 1);
    }
    out << "<table class=\"sheet\">\n<tr><th></th>";
    for (long c = 1; c <= columns; ++c) out << "<th>" << ToAnsi(excel::ColumnLetters(c)) << "</th>";
    out << "</tr>\n";
    for (long r = 1; r <= rows; ++r) {
        out << "<tr><th>" << r << "</th>";
        for (long c = 1; c <= columns; ++c) {
            auto found = content.cells.find({r, c});
            if (found == content.cells.end()) {
                out << "<td></td>";
                continue;
            }
            const CellView& cell = found->second;
            const std::string style = CellStyle(cell);
            out << "<td" << (style.empty() ? "" : " style=\"" + style + "\"");
            if (cell.comment) out << " class=\"commented\" title=\"" << Attribute(*cell.comment) << "\"";
            out << ">";
            if (!cell.name.empty()) out << "<span class=\"name\">" << Html(cell.name) << "</span>";
            out << Html(cell.value) << "</td>";
        }
        out << "</tr>\n";
    }
    out << "</table>\n";
    bool any = false;
    for (const auto& [position, cell] : content.cells) {
        if (!cell.comment) continue;
        if (!any) out << "<h3>Comments</h3>\n<dl class=\"comments\">\n";
        any = true;
        out << "<dt>" << ToAnsi(excel::ColumnLetters(position.second)) << position.first;
        if (!cell.name.empty()) out << " (" << Html(cell.name) << ")";
        out << "</dt><dd>" << Html(*cell.comment) << "</dd>\n";
    }
    if (any) out << "</dl>\n";
}

void RenderRibbon(std::ostringstream& out, const PageRibbon& ribbon) {
    out << "<h2>Add-ins tab: " << Html(ribbon.owner) << "</h2>\n";
    out << "<p class=\"note\">as it stood after step " << ribbon.afterStep << "</p>\n<div class=\"tab\">\n";
    bool inGroup = false;
    std::string groupLabel;
    for (const RibbonControl& control : ribbon.controls) {
        const ControlState& state = control.state;
        if (control.kind == "group") {
            if (inGroup) out << "<div class=\"grouplabel\">" << Html(groupLabel) << "</div></div>\n";
            groupLabel = control.label.empty() ? control.id : control.label;
            out << "<div class=\"group\"" << (state.visible.value_or(true) ? "" : " style=\"opacity:.4\"") << ">";
            inGroup = true;
        } else if (control.kind == "comboBox" || control.kind == "editBox") {
            out << "<div class=\"combo\"><div class=\"combotext\" title=\"" << Attribute(state.supertip.value_or("")) << "\">"
                << Html(state.text.value_or("")) << "</div>";
            if (state.items) {
                out << "<ul>";
                for (const std::string& item : *state.items) {
                    out << "<li" << (state.text && *state.text == item ? " class=\"current\"" : "") << ">" << Html(item)
                        << "</li>";
                }
                out << "</ul>";
            }
            out << "</div>";
        } else if (control.kind == "separator") {
            out << "<div class=\"separator\"></div>";
        } else if (control.kind == "button" || control.kind == "toggleButton") {
            const std::string tip = state.screentip.value_or("") +
                                    (state.supertip ? "\n" + *state.supertip : std::string());
            out << "<div class=\"button\" title=\"" << Attribute(tip) << "\">";
            if (state.image) out << PictureTag(*state.image);
            out << "<div>" << Html(state.label.value_or(control.label)) << "</div></div>";
        }
    }
    if (inGroup) out << "<div class=\"grouplabel\">" << Html(groupLabel) << "</div></div>\n";
    out << "</div>\n";
}

void RenderSteps(std::ostringstream& out, const PageContent& content) {
    out << "<h2>Steps</h2>\n<ol class=\"steps\">\n";
    for (const PageStep& step : content.steps) {
        out << "<li value=\"" << step.number << "\"><code>" << Html(step.text) << "</code>";
        if (step.nodeCalls >= 0) out << " <span class=\"calls\">" << step.nodeCalls << " node calls</span>";
        for (const AnsweredBox& box : step.boxes) {
            out << "<div class=\"box\">&#9633; <b>" << Html(box.caption) << "</b>: " << Html(box.text) << " &rarr; "
                << (box.button == IDOK ? "OK" : "Cancel") << (box.expected ? "" : " (unexpected)") << "</div>";
        }
        for (const std::string& failure : step.failures) out << "<div class=\"failure\">" << Html(failure) << "</div>";
        out << "</li>\n";
    }
    out << "</ol>\n";
}

constexpr char kStyle[] = R"(
body { font-family: "Segoe UI", Arial, sans-serif; font-size: 14px; margin: 24px; color: #222; }
h1 { font-size: 20px; } h2 { font-size: 16px; margin-top: 28px; } .note { color: #777; margin: 0 0 8px; }
.verdict { font-weight: bold; } .passed { color: #107C10; } .failed { color: #C00000; }
table.sheet { border-collapse: collapse; }
table.sheet th { background: #F3F3F3; color: #555; font-weight: normal; border: 1px solid #D9D9D9; padding: 2px 8px; }
table.sheet td { border: 1px solid #D9D9D9; min-width: 110px; height: 24px; padding: 2px 6px; position: relative; }
table.sheet td.commented::after { content: ""; position: absolute; top: 0; right: 0;
  border-top: 7px solid #C00000; border-left: 7px solid transparent; }
.name { display: block; font-size: 10px; color: #666; }
dl.comments dt { font-weight: bold; margin-top: 6px; } dl.comments dd { margin-left: 16px; white-space: pre-wrap; }
.tab { display: inline-flex; background: #F8F8F8; border: 1px solid #D0D0D0; padding: 6px; }
.group { display: inline-flex; align-items: flex-start; gap: 6px; border-right: 1px solid #D0D0D0; padding: 4px 8px 22px;
  position: relative; }
.grouplabel { position: absolute; bottom: 2px; left: 0; right: 0; text-align: center; color: #555; font-size: 12px; }
.combo { width: 150px; } .combotext { border: 1px solid #ABABAB; background: #fff; height: 20px; padding: 1px 4px; }
.combo ul { margin: 2px 0 0; padding: 0; list-style: none; border: 1px solid #E0E0E0; background: #fff; font-size: 12px; }
.combo li { padding: 1px 4px; } .combo li.current { background: #CCE4F7; }
.separator { width: 1px; align-self: stretch; background: #D0D0D0; }
.button { width: 64px; text-align: center; font-size: 12px; } .button img { display: block; margin: 0 auto 4px; }
ol.steps li { margin: 3px 0; } .calls { color: #777; font-size: 12px; }
.box { margin-left: 12px; color: #333; } .failure { margin-left: 12px; color: #C00000; }
)";

}  // namespace

std::string RenderPage(const PageContent& content) {
    std::ostringstream out;
    out << "<!DOCTYPE html>\n<html><head><meta charset=\"windows-1252\"><title>" << Html(content.title)
        << "</title>\n<style>" << kStyle << "</style></head><body>\n";
    out << "<h1>" << Html(content.title) << "</h1>\n<p class=\"verdict " << (content.passed ? "passed" : "failed")
        << "\">" << (content.passed ? "The session passed." : "The session failed.") << "</p>\n";
    for (const PageRibbon& ribbon : content.ribbons) RenderRibbon(out, ribbon);
    RenderSheet(out, content);
    RenderSteps(out, content);
    if (!content.notes.empty()) {
        out << "<h2>Excel</h2>\n<ul>\n";
        for (const std::string& note : content.notes) out << "<li>" << Html(note) << "</li>\n";
        out << "</ul>\n";
    }
    out << "</body></html>\n";
    return out.str();
}

}  // namespace vx::host
