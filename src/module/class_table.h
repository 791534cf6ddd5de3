// The module's creatable classes: the one entry of MMConnectExcel.
#pragma once

#include <span>

#include "module/module.h"

namespace vx {

// The class table that the DLL's entry point gives the module object.
std::span<ClassEntry> ClassTable() noexcept;

}  // namespace vx
