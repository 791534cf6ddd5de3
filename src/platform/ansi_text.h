// Letter case of the add-in's narrow texts. The texts are in the process's
// ANSI code page, so upper and lower case are that code page's (accented
// letters included), not only ASCII's.
#pragma once

#include <string>
#include <string_view>

namespace vx {

std::string AnsiUpper(std::string_view text);
std::string AnsiLower(std::string_view text);
// The first character in upper case, the rest in lower case.
std::string AnsiCapitalised(std::string_view text);
// Equal when both are equal in upper case.
bool AnsiEqualIgnoringCase(std::string_view a, std::string_view b);

}  // namespace vx
