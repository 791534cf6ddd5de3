// Reads a text that a stand-in DLL's probe export writes into the caller's
// buffer: called once without a buffer for the length, then with one. Only
// plain C types cross the DLL boundary.
#pragma once

#include <string>

namespace vx::standin::detail {

template <class Read>
std::string ReadText(Read read) {
    const int length = read(nullptr, 0);
    if (length <= 0) return {};
    std::string text(static_cast<size_t>(length) + 1, '\0');
    read(text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<size_t>(length));
    return text;
}

}  // namespace vx::standin::detail
