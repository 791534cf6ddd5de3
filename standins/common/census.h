// The census of live COM objects: every kit::ComObject (com_object.h) is
// counted from its construction to its destruction under its family (the
// stand-in or fake it belongs to: "excel", "simnode", "wizard", "help",
// "fuzz", "test"...) and its kind (its class: "Range", "SimNodeList"...),
// with its reference count. A test proves with it that the code under test
// gave back what it took:
//
//   const kit::Count before = kit::CensusOf("simnode");
//   ... the code under test runs and lets go ...
//   EXPECT_EQ(kit::CensusOf("simnode"), before);      // objects and references
//   EXPECT_EQ(kit::CensusOf("excel").objects, 0) << kit::CensusSummary("excel");
//   EXPECT_EQ(kit::CensusOf("fuzz", "DeadObject").objects, 0);
//
// Each module has a census of its own: a stand-in server DLL (velwizard.dll,
// htmlhelplauncher.dll) counts its objects in its copy, which its probe
// exports read for the tests.
#pragma once

#include <string>
#include <string_view>

namespace vx::kit {

struct Count {
    long objects = 0;     // alive now
    long references = 0;  // the sum of their reference counts
    friend bool operator==(const Count&, const Count&) = default;
};

// The objects of a family alive now; with a kind, those of that kind only.
Count CensusOf(std::string_view family, std::string_view kind = {}) noexcept;

// The family's live objects by kind, for failure messages: "Range 1,
// Worksheet 2" (kinds in alphabetical order), or "none".
std::string CensusSummary(std::string_view family);

}  // namespace vx::kit
