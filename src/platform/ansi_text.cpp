#include "platform/ansi_text.h"

#include <windows.h>

#include <limits>
#include <new>

namespace vx {
namespace {

enum class Case { Upper, Lower };

std::string Converted(std::string_view text, Case to) {
    std::string result(text);
    if (result.empty()) return result;
    if (result.size() > std::numeric_limits<DWORD>::max()) throw std::bad_alloc();
    const DWORD length = static_cast<DWORD>(result.size());
    if (to == Case::Upper) {
        CharUpperBuffA(result.data(), length);
    } else {
        CharLowerBuffA(result.data(), length);
    }
    return result;
}

}  // namespace

std::string AnsiUpper(std::string_view text) { return Converted(text, Case::Upper); }

std::string AnsiLower(std::string_view text) { return Converted(text, Case::Lower); }

std::string AnsiCapitalised(std::string_view text) {
    if (text.empty()) return {};
    return AnsiUpper(text.substr(0, 1)) + AnsiLower(text.substr(1));
}

bool AnsiEqualIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && AnsiUpper(a) == AnsiUpper(b);
}

}  // namespace vx
