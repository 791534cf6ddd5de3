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
    const size_t first = AnsiCharLength(text, 0);
    return AnsiUpper(text.substr(0, first)) + AnsiLower(text.substr(first));
}

bool AnsiEqualIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && AnsiUpper(a) == AnsiUpper(b);
}

size_t AnsiCharLength(std::string_view text, size_t at) {
    // A lead byte at the very end has no second byte; it counts alone.
    const bool lead = IsDBCSLeadByteEx(CP_ACP, static_cast<BYTE>(text[at])) != FALSE;
    return lead && at + 1 < text.size() ? 2 : 1;
}

bool AnsiEndsWith(std::string_view text, char c) {
    size_t last = text.size();
    for (size_t at = 0; at < text.size(); at += AnsiCharLength(text, at)) last = at;
    return last + 1 == text.size() && text[last] == c;
}

std::string_view AnsiTrimEnd(std::string_view text, char c) {
    size_t end = 0;  // just after the last character that is not c
    for (size_t at = 0; at < text.size();) {
        const size_t length = AnsiCharLength(text, at);
        at += length;
        if (length != 1 || text[at - 1] != c) end = at;
    }
    return text.substr(0, end);
}

std::string AnsiReplace(std::string_view text, char from, char to) {
    std::string result(text);
    for (size_t at = 0; at < result.size(); at += AnsiCharLength(result, at)) {
        if (result[at] == from && AnsiCharLength(result, at) == 1) result[at] = to;
    }
    return result;
}

bool AnsiContains(std::string_view text, std::string_view part) {
    for (size_t at = 0; at + part.size() <= text.size(); at += AnsiCharLength(text, at)) {
        if (text.substr(at, part.size()) == part) return true;
    }
    return false;
}

}  // namespace vx
