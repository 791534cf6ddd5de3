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

// Taking narrow texts apart. In a double-byte code page the second byte of a
// character may be a backslash or an ASCII letter, so these step from
// character to character and only ever match whole characters.

// The length in bytes of the character that starts at byte at (1 or 2).
size_t AnsiCharLength(std::string_view text, size_t at);
// Whether the last character of text is the one-byte character c.
bool AnsiEndsWith(std::string_view text, char c);
// text without the one-byte characters c at its end.
std::string_view AnsiTrimEnd(std::string_view text, char c);
// text with every one-byte character from replaced by to.
std::string AnsiReplace(std::string_view text, char from, char to);
// Whether part occurs in text starting at a character of text.
bool AnsiContains(std::string_view text, std::string_view part);

}  // namespace vx
