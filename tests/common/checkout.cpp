#include "common/checkout.h"

#include <algorithm>

namespace vx::test {

std::string CheckoutPath(std::string_view relative) {
    std::string path = std::string("Z:") + VX_SOURCE_DIR + "/" + std::string(relative);
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

}  // namespace vx::test
