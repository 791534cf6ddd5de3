// The quarantining allocator of the interleaving tests (quarantine.cpp).
#pragma once

#include <cstddef>

namespace vx::test {

// The bytes handed out so far; none of them is ever handed out again.
std::size_t QuarantineBytesHandedOut() noexcept;

}  // namespace vx::test
