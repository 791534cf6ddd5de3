// The stand-in kit: what every stand-in under standins/ and every COM fake
// of the tests is built on, in three parts (each header says more):
//
//   common/com_object.h   kit::ComObject<Interfaces...>: the IUnknown (the
//                         reference count, QueryInterface over the listed
//                         interfaces, three hooks) and the census entry
//   common/census.h       kit::CensusOf, kit::CensusSummary: the objects
//                         alive now, by family and kind, with their references
//   common/fault_table.h  kit::FaultTable, kit::FailOptions, kit::FaultScope:
//                         faults armed by member name, and the scope that
//                         disarms them
//
// Making a COM object. Derive from kit::ComObject with its interfaces and
// name its family and kind; make it with new and take its first reference
// with ComPtr::Attach, or give it Lifetime::Unowned when it lives on the
// stack or in static storage:
//
//   class Sink final : public kit::ComObject<IDispatch> { ... ComObject("test", "Sink") ... };
//
// Reading the census. The families of the stand-ins are "excel" (Excel's
// objects: excel::LiveObjects and excel::LiveObjectSummary read them),
// "simnode" (the nodes and lists: simnode::TakeCensus), "wizard" and "help"
// (in their DLLs: the probes' LiveObjects), "inproc" (those DLLs' class
// objects), "nulladdin" and "simulator"; the fuzzer's stray objects are
// "fuzz", the tests' own fakes "test".
//
//   const kit::Count before = kit::CensusOf("simnode");
//   ... run, let go ...
//   EXPECT_EQ(kit::CensusOf("simnode"), before);
//   EXPECT_EQ(kit::CensusOf("excel").objects, 0) << kit::CensusSummary("excel");
//
// Arming a fault. Every stand-in arms by member name, with kit::FailOptions
// (after N calls, once, a null result; Excel's returned):
//
//   workbook->Fail("FullName", E_FAIL);                 // one Excel object (by name or DISPID)
//   app->FailQuery(IID_IConnectionPointContainer);      // a refused query
//   excel::FailKindMember("Names", "Item", hr);         // every Names made from now on
//   excel::FailEveryMember("Worksheet", "Index", hr, {.after = 1, .once = true});
//                                                       // all alive and made later, counted together
//   node.Fail("GetValue", RPC_E_DISCONNECTED);          // a node or list operation
//   list.FailItemAt(2, S_OK);                           // one position of GetItem: no node
//   standin::wizard::Fail("ShowWizard", E_FAIL);        // a member of velwizard.dll
//   standin::help::Fail("Invoke", E_FAIL);              // a member of htmlhelplauncher.dll
//   standin::help::RemoveMethod("HtmlHelpDisplayTopic");
//
// Disarming. Arm inside a kit::FaultScope; when it ends, everything armed
// while it lived is disarmed in every stand-in, the server DLLs included:
//
//   {
//       kit::FaultScope faults;
//       ... arm, run the step ...
//   }
//
// A fixture holds one as a member (tests/common/addin_fixture.h); its
// TearDown calls End() first where the teardown itself must run without the
// test's faults.
#pragma once

#include "common/census.h"
#include "common/com_object.h"
#include "common/fault_table.h"
