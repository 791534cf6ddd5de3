#include "module/class_table.h"

#include "addin/MMConnectExcel.h"
#include "module/class_factory.h"
#include "module/registration.h"
#include "platform/identities.h"

namespace vx {
namespace {

// Constant-initialised, so it is there before any code runs and outlives the
// module object, which releases the cached class object at its destruction.
ClassEntry g_classTable[] = {
    {&CLSID_MMConnectExcel, &UpdateRegistryMMConnectExcel, &CClassFactory::CreateClassObject,
     &CMMConnectExcel::CreateInstance},
};

}  // namespace

std::span<ClassEntry> ClassTable() noexcept { return g_classTable; }

}  // namespace vx
