// The texts that the user reads on the ribbon and in the add-in's message
// boxes. They come from the simulator's text library; where the library
// cannot be loaded, or has no text for a number, a plain English text of the
// add-in's own stands in, so that no button or box is ever left blank.
#pragma once

#include <string>

namespace vx {

// Text number id from the library, or the add-in's own text for it when the
// library answers an empty one. Numbers without a text of the add-in's own
// stay empty.
std::string UiText(int id);

// The add-in's own text for a number; empty when it has none.
std::string FallbackText(int id);

}  // namespace vx
