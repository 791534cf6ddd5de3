// For GoogleTest tests: declared after the blocks a test builds, a LeakCheck
// expects on leaving its scope the same census of nodes, lists and references
// that it saw when it was made, so everything the code under test took has
// been given back.
#pragma once

#include <gtest/gtest.h>

#include "sim_node_standin.h"

namespace simnode {

class LeakCheck {
public:
    LeakCheck() : m_before(TakeCensus()) {}
    ~LeakCheck() {
        const Census now = TakeCensus();
        EXPECT_EQ(now.objects, m_before.objects) << "nodes or lists created and left alive";
        EXPECT_EQ(now.references, m_before.references) << "references taken and not released";
    }
    LeakCheck(const LeakCheck&) = delete;
    LeakCheck& operator=(const LeakCheck&) = delete;

private:
    Census m_before;
};

}  // namespace simnode
