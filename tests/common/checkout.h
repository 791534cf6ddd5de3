// The files of the checkout (examples, test data), as the test processes
// open them.
#pragma once

#include <string>
#include <string_view>

namespace vx::test {

// A file of the checkout ("examples/blocks/x.blk"), as a Windows path: the
// prefix shows this machine's file system as drive Z:.
std::string CheckoutPath(std::string_view relative);

}  // namespace vx::test
