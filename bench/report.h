// The benchmark's printed tables, fitted growth and the plot it writes.
#pragma once

#include <string>
#include <vector>

namespace vx::bench {

// A table in Markdown: a header row and rows of cells; columns after the
// first are right-aligned.
std::string MarkdownTable(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows);

// Least squares over (x, y): the slope and intercept of y = a + b x, and the
// exponent b of y = c x^b (fitted on logarithms).
struct LinearFit {
    double intercept;
    double slope;
};
LinearFit FitLine(const std::vector<double>& x, const std::vector<double>& y);
double FitExponent(const std::vector<double>& x, const std::vector<double>& y);

// A number as the tables write it: integers as they are, ratios with three
// significant digits.
std::string Ratio(double value);

struct Series {
    std::string label;
    std::string colour;
    bool dashed;
    std::vector<double> x, y;
};
// Node calls against block size, both axes logarithmic.
std::string GrowthSvg(const std::string& title, const std::string& xLabel, const std::vector<Series>& series);

}  // namespace vx::bench
