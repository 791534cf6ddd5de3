#include <gtest/gtest.h>

#include "platform/com_types.h"

namespace vx {
namespace {

TEST(TextConversion, NullBstrIsEmptyText) {
    EXPECT_EQ(ToAnsi(static_cast<BSTR>(nullptr)), "");
}

}  // namespace
}  // namespace vx
