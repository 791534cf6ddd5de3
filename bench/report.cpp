#include "report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vx::bench {

std::string MarkdownTable(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows) {
    std::vector<size_t> width(header.size());
    for (size_t c = 0; c < header.size(); ++c) width[c] = std::max<size_t>(header[c].size(), 3);
    for (const auto& row : rows)
        for (size_t c = 0; c < row.size() && c < width.size(); ++c) width[c] = std::max(width[c], row[c].size());
    auto cell = [&](const std::string& text, size_t c) {
        const std::string pad(width[c] - std::min(width[c], text.size()), ' ');
        return c == 0 ? text + pad : pad + text;
    };
    // Appended piece by piece: a text literal in front of a temporary string
    // draws a false -Wrestrict from GCC 12.
    std::string out = "|";
    auto append = [&](const std::string& text) {
        out += ' ';
        out += text;
        out += " |";
    };
    for (size_t c = 0; c < header.size(); ++c) append(cell(header[c], c));
    out += "\n|";
    for (size_t c = 0; c < header.size(); ++c) append(c == 0 ? std::string(width[c], '-') : std::string(width[c] - 1, '-') + ":");
    out += "\n";
    for (const auto& row : rows) {
        out += "|";
        for (size_t c = 0; c < header.size(); ++c) append(cell(c < row.size() ? row[c] : std::string(), c));
        out += "\n";
    }
    return out;
}

LinearFit FitLine(const std::vector<double>& x, const std::vector<double>& y) {
    const double n = static_cast<double>(x.size());
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        sx += x[i];
        sy += y[i];
        sxx += x[i] * x[i];
        sxy += x[i] * y[i];
    }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    return {(sy - slope * sx) / n, slope};
}

double FitExponent(const std::vector<double>& x, const std::vector<double>& y) {
    std::vector<double> lx, ly;
    for (size_t i = 0; i < x.size(); ++i) {
        lx.push_back(std::log(x[i]));
        ly.push_back(std::log(std::max(y[i], 1.0)));
    }
    return FitLine(lx, ly).slope;
}

std::string Ratio(double value) {
    char text[32];
    if (value >= 100)
        std::snprintf(text, sizeof text, "%.0f", value);
    else if (value >= 0.1)
        std::snprintf(text, sizeof text, "%.2f", value);
    else
        std::snprintf(text, sizeof text, "%.4f", value);
    return text;
}

namespace {

std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", v);
    return text;
}

std::string Tick(double v) {
    char text[32];
    if (v >= 1000000)
        std::snprintf(text, sizeof text, "%gM", v / 1000000);
    else if (v >= 1000)
        std::snprintf(text, sizeof text, "%gk", v / 1000);
    else
        std::snprintf(text, sizeof text, "%g", v);
    return text;
}

}  // namespace

std::string GrowthSvg(const std::string& title, const std::string& xLabel, const std::vector<Series>& series) {
    double xMin = 1e300, xMax = 0, yMin = 1e300, yMax = 0;
    for (const Series& s : series)
        for (size_t i = 0; i < s.x.size(); ++i) {
            xMin = std::min(xMin, s.x[i]);
            xMax = std::max(xMax, s.x[i]);
            yMin = std::min(yMin, std::max(s.y[i], 1.0));
            yMax = std::max(yMax, s.y[i]);
        }
    // Whole decades around the data.
    const double lx0 = std::floor(std::log10(xMin)), lx1 = std::ceil(std::log10(xMax));
    const double ly0 = std::floor(std::log10(yMin)), ly1 = std::max(ly0 + 1, std::ceil(std::log10(yMax)));
    const double left = 80, top = 50, width = 560, height = 380;
    auto px = [&](double x) { return left + (std::log10(x) - lx0) / std::max(lx1 - lx0, 1.0) * width; };
    auto py = [&](double y) { return top + height - (std::log10(std::max(y, 1.0)) - ly0) / (ly1 - ly0) * height; };

    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"820\" height=\"500\" "
                      "font-family=\"sans-serif\" font-size=\"12\">\n";
    svg += "<rect width=\"820\" height=\"500\" fill=\"white\"/>\n";
    svg += "<text x=\"" + Number(left) + "\" y=\"28\" font-size=\"15\">" + title + "</text>\n";
    for (double d = ly0; d <= ly1; ++d) {
        const double y = py(std::pow(10, d));
        svg += "<line x1=\"" + Number(left) + "\" y1=\"" + Number(y) + "\" x2=\"" + Number(left + width) + "\" y2=\"" +
               Number(y) + "\" stroke=\"#ddd\"/>\n";
        svg += "<text x=\"" + Number(left - 8) + "\" y=\"" + Number(y + 4) + "\" text-anchor=\"end\">" +
               Tick(std::pow(10, d)) + "</text>\n";
    }
    for (double d = lx0; d <= lx1; ++d) {
        for (double m : {1.0, 2.0, 5.0}) {
            const double v = m * std::pow(10, d);
            if (v < std::pow(10, lx0) || v > std::pow(10, lx1)) continue;
            const double x = px(v);
            svg += "<line x1=\"" + Number(x) + "\" y1=\"" + Number(top) + "\" x2=\"" + Number(x) + "\" y2=\"" +
                   Number(top + height) + "\" stroke=\"#eee\"/>\n";
            svg += "<text x=\"" + Number(x) + "\" y=\"" + Number(top + height + 18) + "\" text-anchor=\"middle\">" +
                   Tick(v) + "</text>\n";
        }
    }
    svg += "<rect x=\"" + Number(left) + "\" y=\"" + Number(top) + "\" width=\"" + Number(width) + "\" height=\"" +
           Number(height) + "\" fill=\"none\" stroke=\"#444\"/>\n";
    svg += "<text x=\"" + Number(left + width / 2) + "\" y=\"" + Number(top + height + 40) +
           "\" text-anchor=\"middle\">" + xLabel + "</text>\n";
    svg += "<text transform=\"translate(22," + Number(top + height / 2) +
           ") rotate(-90)\" text-anchor=\"middle\">node calls (logarithmic)</text>\n";
    double legendY = top + 10;
    for (const Series& s : series) {
        std::string points;
        for (size_t i = 0; i < s.x.size(); ++i) points += Number(px(s.x[i])) + "," + Number(py(s.y[i])) + " ";
        const std::string dash = s.dashed ? " stroke-dasharray=\"6,4\"" : "";
        svg += "<polyline points=\"" + points + "\" fill=\"none\" stroke=\"" + s.colour + "\" stroke-width=\"2\"" +
               dash + "/>\n";
        for (size_t i = 0; i < s.x.size(); ++i)
            svg += "<circle cx=\"" + Number(px(s.x[i])) + "\" cy=\"" + Number(py(s.y[i])) + "\" r=\"3\" fill=\"" +
                   s.colour + "\"/>\n";
        svg += "<line x1=\"" + Number(left + width + 14) + "\" y1=\"" + Number(legendY) + "\" x2=\"" +
               Number(left + width + 40) + "\" y2=\"" + Number(legendY) + "\" stroke=\"" + s.colour +
               "\" stroke-width=\"2\"" + dash + "/>\n";
        svg += "<text x=\"" + Number(left + width + 46) + "\" y=\"" + Number(legendY + 4) + "\">" + s.label +
               "</text>\n";
        legendY += 20;
    }
    svg += "</svg>\n";
    return svg;
}

}  // namespace vx::bench
