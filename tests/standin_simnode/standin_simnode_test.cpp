// The node stand-in where a wrong stand-in would hide a fault of the add-in:
// absent items answered both ways, references handed out and given back,
// operations made to fail, writes recorded, blocks read from text.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/com_ptr.h"
#include "platform/com_types.h"
#include "platform/sim_node.h"
#include "simnode/block.h"

namespace simnode {
namespace {

using vx::Bstr;
using vx::ComPtr;
using vx::Variant;

HRESULT GetItem(ISimNodeList* list, const Variant& first, ComPtr<ISimNode>& item,
                const Variant& second = Variant()) {
    Variant empty;
    return list->GetItem(first.Raw(), second.Raw(), empty.Raw(), empty.Raw(), empty.Raw(), item.Put());
}

Variant I2(short value) {
    Variant v;
    V_VT(v.Put()) = VT_I2;
    V_I2(&v.Raw()) = value;
    return v;
}

TEST(SimNodeList, AbsentItemIsAnsweredAsConfigured) {
    struct Case {
        const char* what;
        AbsentItem how;
        Variant location;
        HRESULT expected;
    };
    const Case cases[] = {
        {"name, failure", AbsentItem::Failure, Variant::AnsiString("NOPE"), DISP_E_MEMBERNOTFOUND},
        {"name in other case, failure", AbsentItem::Failure, Variant::AnsiString("flow1"), DISP_E_MEMBERNOTFOUND},
        {"position past the end, failure", AbsentItem::Failure, Variant::I4(1), DISP_E_MEMBERNOTFOUND},
        {"negative position, failure", AbsentItem::Failure, Variant::I4(-1), DISP_E_MEMBERNOTFOUND},
        {"name, null node", AbsentItem::NullNode, Variant::AnsiString("NOPE"), S_OK},
        {"position past the end, null node", AbsentItem::NullNode, I2(1), S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Block block;
        block.Var("FLOW1", "MOLE-FLOW");
        CSimNodeList& list = block.List("FVN_VARTYPE");
        list.SetAbsentItem(c.how, DISP_E_MEMBERNOTFOUND);
        ComPtr<ISimNode> item;
        EXPECT_EQ(GetItem(&list, c.location, item), c.expected);
        EXPECT_FALSE(item);
    }
}

TEST(SimNodeList, FindsItemsByNameAndByPosition) {
    Block block;
    block.Var("FLOW1", "MOLE-FLOW").Var("FLOWS", "STREAM-VEC");
    CSimNodeList& list = block.List("FVN_VARTYPE");
    const Variant locations[] = {Variant::AnsiString("FLOWS"), Variant::I4(1), I2(1)};
    for (const Variant& location : locations) {
        ComPtr<ISimNode> item;
        ASSERT_EQ(GetItem(&list, location, item), S_OK);
        EXPECT_EQ(item.Get(), static_cast<ISimNode*>(list.At(1)));
    }
    ComPtr<ISimNode> item;
    EXPECT_EQ(GetItem(&list, Variant::Bool(true), item), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(GetItem(&list, Variant::I4(0), item, Variant::I4(0)), E_INVALIDARG) << "a trailing location is set";
}

TEST(SimNodeList, LabelsAndRowDeletion) {
    Block block;
    block.Var("A", "BLOCK-VAR").Var("B", "BLOCK-VAR");
    CSimNodeList& list = block.List("FVN_VARTYPE");
    long position = 7;
    EXPECT_EQ(list.FindLabel(vx::Bstr(L"B").Get(), 0, &position), S_OK);
    EXPECT_EQ(position, 1);
    EXPECT_EQ(list.FindLabel(vx::Bstr(L"b").Get(), 0, &position), S_OK);
    EXPECT_EQ(position, -1);

    Variant empty;
    vx::Bstr label;
    EXPECT_EQ(list.GetLabel(0, 0, empty.Raw(), label.Put()), S_OK);
    EXPECT_EQ(label.Ansi(), "A");
    EXPECT_EQ(list.GetLabel(0, 2, empty.Raw(), label.Put()), DISP_E_BADINDEX);

    EXPECT_EQ(list.DeleteRow(0, 0), S_OK);
    EXPECT_EQ(list.Labels(), std::vector<std::string>{"B"});
    EXPECT_EQ(list.DeleteRow(0, 1), DISP_E_BADINDEX);
}

TEST(SimNodeCensus, HandedOutReferencesAreCountedAndFreed) {
    const Census before = TakeCensus();
    {
        Block block;
        block.Var("FLOW1", "MOLE-FLOW").OfferedText("MOLE-FLOW");
        const Census built = TakeCensus();
        CSimNode& input = block.Input();
        const ULONG inputRefs = input.RefCount();
        {
            ComPtr<ISimNode> found = vx::sim::FindChild(block.MainNode(), "Input");
            ComPtr<ISimNodeList> children = vx::sim::GetChildren(found.Get());
            ComPtr<ISimNode> varType = vx::sim::ItemByName(children.Get(), "FVN_VARTYPE");
            std::optional<Variant> offered = vx::sim::Attribute(varType.Get(), 5);
            EXPECT_EQ(input.RefCount(), inputRefs + 1);
            EXPECT_EQ(TakeCensus().references, built.references + 4);
            EXPECT_EQ(TakeCensus().objects, built.objects);
        }
        EXPECT_EQ(TakeCensus(), built);
    }
    EXPECT_EQ(TakeCensus(), before) << "a block leaves nothing alive behind";
}

TEST(SimNodeFaults, OperationsFailWithTheChosenCode) {
    Block block;
    block.Var("FLOW1", "MOLE-FLOW");
    CSimNode& node = *block.List("FVN_VARTYPE").At(0);
    node.Fail("GetValue", E_ACCESSDENIED);
    Variant empty, value = Variant::I4(5);
    EXPECT_EQ(node.GetValue(empty.Raw(), value.Put()), E_ACCESSDENIED);
    EXPECT_EQ(value.Type(), VT_EMPTY);
    EXPECT_EQ(node.Calls("GetValue"), 1);
    node.Fail("GetValue", S_OK);
    EXPECT_EQ(node.GetValue(empty.Raw(), value.Put()), S_OK);
    EXPECT_EQ(value.TextOrEmpty(), "MOLE-FLOW");

    CSimNodeList& list = block.List("FVN_VARTYPE");
    list.FailItemAt(0, E_FAIL);
    ComPtr<ISimNode> item;
    EXPECT_EQ(GetItem(&list, Variant::I4(0), item), E_FAIL);
    list.FailItemAt(0, S_OK);
    EXPECT_EQ(GetItem(&list, Variant::I4(0), item), S_OK);
    EXPECT_FALSE(item) << "S_OK at a failed position answers a null node";
}

// A null result is no failure: S_OK with nothing in the out-parameter, and a
// write that does nothing.
TEST(SimNodeFaults, ANullResultAnswersSOkWithNothing) {
    Block block;
    block.Var("FLOW1", "MOLE-FLOW").Handle(Variant::I4(7));
    CSimNode& input = block.Input();
    CSimNodeList& types = block.List("FVN_VARTYPE");
    CSimNode& handle = block.InputNode("HANDLE");
    for (StandinObject* object : {static_cast<StandinObject*>(&input), static_cast<StandinObject*>(&types),
                                  static_cast<StandinObject*>(&handle)}) {
        for (const char* operation : {"GetName", "GetValue", "PutValue", "GetAttribute", "GetChildren", "FindChild",
                                      "GetCount", "GetItem", "GetLabel", "FindLabel"}) {
            object->Fail(operation, S_OK, {.nullOf = VT_EMPTY});
        }
    }
    Variant empty, value = Variant::I4(5);
    EXPECT_EQ(handle.GetValue(empty.Raw(), value.Put()), S_OK);
    EXPECT_EQ(value.Type(), VT_EMPTY);
    EXPECT_EQ(handle.PutValue(empty.Raw(), Variant::I4(1).Raw()), S_OK);
    EXPECT_EQ(V_I4(&handle.Value().Raw()), 7);
    EXPECT_TRUE(handle.Writes().empty());
    vx::Bstr name;
    EXPECT_EQ(input.GetName(empty.Raw(), name.Put()), S_OK);
    EXPECT_EQ(name.Get(), nullptr);
    ComPtr<ISimNodeList> children;
    EXPECT_EQ(input.GetChildren(children.Put()), S_OK);
    EXPECT_FALSE(children);
    vx::Bstr wanted = vx::Bstr::FromAnsi("FVN_VARTYPE");
    ComPtr<ISimNode> child;
    EXPECT_EQ(input.FindChild(wanted.Get(), child.Put()), S_OK);
    EXPECT_FALSE(child);
    LONG count = 9, position = 9;
    EXPECT_EQ(types.GetCount(&count), S_OK);
    EXPECT_EQ(count, 0);
    ComPtr<ISimNode> item;
    EXPECT_EQ(GetItem(&types, Variant::I4(0), item), S_OK);
    EXPECT_FALSE(item);
    vx::Bstr label;
    EXPECT_EQ(types.GetLabel(0, 0, empty.Raw(), label.Put()), S_OK);
    EXPECT_EQ(label.Get(), nullptr);
    vx::Bstr flow = vx::Bstr::FromAnsi("FLOW1");
    EXPECT_EQ(types.FindLabel(flow.Get(), 0, &position), S_OK);
    EXPECT_EQ(position, -1);
    // The node still answers its own interface.
    handle.Fail("QueryInterface", S_OK, {.nullOf = VT_EMPTY});
    EXPECT_TRUE(vx::QueryAs<ISimNode>(static_cast<ISimNode*>(&handle)));
}

TEST(SimNodeFaults, RefusedNodeInterfaceStillAnswersDispatch) {
    Block block;
    block.OfferedText("MOLE-FLOW");
    block.Offered()->Fail("QueryInterface", E_NOINTERFACE);
    std::optional<Variant> attribute = vx::sim::Attribute(&block.InputNode("FVN_VARTYPE"), 5);
    ASSERT_TRUE(attribute);
    ASSERT_EQ(attribute->Type(), VT_DISPATCH);
    HRESULT hr = S_OK;
    EXPECT_FALSE(vx::QueryAs<ISimNode>(attribute->ObjectOrNull(), &hr));
    EXPECT_EQ(hr, E_NOINTERFACE);
    EXPECT_TRUE(vx::QueryAs<IDispatch>(attribute->ObjectOrNull()));
}

TEST(SimNodeRecords, WritesAndWriteFlagsInCallOrder) {
    Block block;
    block.Handle(Variant::I4(42));
    CSimNode& handle = block.InputNode("HANDLE");
    Variant empty;
    handle.SetWriteFlag(1);
    handle.PutValue(empty.Raw(), Variant::I4(99999).Raw());
    handle.PutValue(empty.Raw(), Variant::I4(42).Raw());
    handle.SetWriteFlag(0);
    const std::vector<CSimNode::Write>& writes = handle.Writes();
    ASSERT_EQ(writes.size(), 4u);
    const std::pair<const char*, int> expected[] = {
        {"SetWriteFlag", 1}, {"PutValue", 99999}, {"PutValue", 42}, {"SetWriteFlag", 0}};
    for (size_t i = 0; i < writes.size(); ++i) {
        EXPECT_EQ(writes[i].operation, expected[i].first) << i;
        EXPECT_EQ(V_I4(&writes[i].value.Raw()), expected[i].second) << i;
    }
    EXPECT_EQ(V_I4(&handle.Value().Raw()), 42);
}

TEST(SimNodeTally, CountsNodeOperationsAcrossObjects) {
    Block block;
    block.Var("A", "BLOCK-VAR");
    ResetTally();
    ComPtr<ISimNodeList> inputs = vx::sim::ChildrenOf(block.MainNode(), "Input");
    ComPtr<ISimNode> varType = vx::sim::ItemByName(inputs.Get(), "FVN_VARTYPE");
    vx::sim::ValueText(varType.Get());
    EXPECT_EQ(Tally("FindChild"), 1);
    EXPECT_EQ(Tally("GetChildren"), 1);
    EXPECT_EQ(Tally("GetItem"), 1);
    EXPECT_EQ(Tally("GetValue"), 1);
    EXPECT_EQ(TotalCalls(), 4);
}

TEST(SimNodeCallLog, RecordsEachNodeOperationWithItsObjectAndArgument) {
    Block block;
    block.Var("A", "BLOCK-VAR").Read("A");
    std::vector<CallRecord> log;
    ComPtr<ISimNodeList> inputs = vx::sim::ChildrenOf(block.MainNode(), "Input");
    SetCallLog(&log);
    ComPtr<ISimNode> types = vx::sim::ItemByName(inputs.Get(), "FVN_VARTYPE");
    ComPtr<ISimNodeList> typeList = vx::sim::GetChildren(types.Get());
    ComPtr<ISimNode> first = vx::sim::ItemAt(typeList.Get(), 0);
    vx::sim::Attribute(first.Get(), 7);
    vx::QueryAs<ISimNode>(first.Get());  // not a node operation
    SetCallLog(nullptr);
    vx::sim::ValueText(first.Get());  // after the log stopped

    const CallRecord expected[] = {
        {static_cast<CSimNodeList*>(inputs.Get()), "GetItem", "FVN_VARTYPE"},
        {&block.InputNode("FVN_VARTYPE"), "GetChildren", ""},
        {&block.List("FVN_VARTYPE"), "GetItem", "0"},
        {block.List("FVN_VARTYPE").At(0), "GetAttribute", "7"},
    };
    ASSERT_EQ(log.size(), std::size(expected));
    for (size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].object, expected[i].object) << i;
        EXPECT_EQ(log[i].operation, expected[i].operation) << i;
        EXPECT_EQ(log[i].argument, expected[i].argument) << i;
    }
}

// The IDispatch part answers as a dual interface of the type library does:
// members by name and DISPID reach the vtable methods, which count the
// operation; the method's failure comes back as an exception.
TEST(SimNodeDispatch, MembersReachTheVtableMethods) {
    Block block;
    block.Var("A", "BLOCK-VAR").AbsentItems(AbsentItem::NullNode);
    CSimNodeList& types = block.List("FVN_VARTYPE");
    IDispatch* list = &types;
    UINT count = 0;
    ASSERT_EQ(list->GetTypeInfoCount(&count), S_OK);
    ASSERT_EQ(count, 1u) << "simnode.tlb beside the test";
    LPOLESTR name = const_cast<LPOLESTR>(L"GetItem");
    DISPID id = 0;
    ASSERT_EQ(list->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
    EXPECT_EQ(id, 2);

    auto getItem = [&](Variant first, Variant& result, EXCEPINFO& exception) {
        Variant args[5];  // reversed: location5 ... location1
        args[4] = std::move(first);
        VARIANT raw[5];
        for (int i = 0; i < 5; ++i) raw[i] = args[i].Raw();
        DISPPARAMS params{raw, nullptr, 5, 0};
        exception = EXCEPINFO{};
        return list->Invoke(2, IID_NULL, 0, DISPATCH_METHOD, &params, result.Put(), &exception, nullptr);
    };
    ResetTally();
    Variant result;
    EXCEPINFO exception{};
    ASSERT_EQ(getItem(Variant::I4(0), result, exception), S_OK);
    ASSERT_EQ(result.Type(), VT_DISPATCH);
    EXPECT_EQ(V_DISPATCH(&result.Raw()), static_cast<IDispatch*>(types.At(0)));
    EXPECT_EQ(Tally("GetItem"), 1);
    EXPECT_EQ(Tally("Invoke"), 1);

    EXPECT_EQ(getItem(Block::Text("NONE"), result, exception), S_OK) << "absent: no node";
    EXPECT_EQ(result.ObjectOrNull(), nullptr);

    types.Fail("GetItem", E_ACCESSDENIED);
    EXPECT_EQ(getItem(Variant::I4(0), result, exception), DISP_E_EXCEPTION);
    EXPECT_EQ(exception.scode, E_ACCESSDENIED);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
}

// A pointer handed out reaches the caller as a proxy: its last Release and a
// query for an interface it was not handed are round trips, nothing else is.
TEST(SimNodeProxies, LastReleaseAndQueriesForOtherInterfacesAreRoundTrips) {
    Block block = Block::Parse("var A BLOCK-VAR\nvar B BLOCK-VEC\noffered text \"BLOCK-VAR\"\nabsent null\n");
    CSimNodeList& types = block.List("FVN_VARTYPE");
    ComPtr<ISimNodeList> inputs = vx::sim::ChildrenOf(block.MainNode(), "Input");
    ResetTally();
    {
        ComPtr<ISimNode> first = vx::sim::ItemAt(&types, 0);
        ComPtr<ISimNode> again = vx::sim::ItemByName(&types, "A");  // the same object: the proxy it has
        EXPECT_TRUE(vx::QueryAs<ISimNode>(first.Get()));             // handed as ISimNode: answered at home
        EXPECT_TRUE(vx::QueryAs<IUnknown>(first.Get()));
        EXPECT_EQ(Tally("RemoteQuery"), 0);
        EXPECT_TRUE(vx::QueryAs<IDispatch>(first.Get()));            // another interface: asked
        EXPECT_TRUE(vx::QueryAs<IDispatch>(first.Get()));            // once
        EXPECT_EQ(Tally("RemoteQuery"), 1);
        again = nullptr;
        EXPECT_EQ(Tally("LastRelease"), 0) << "the first pointer still holds the proxy";
    }
    EXPECT_EQ(Tally("LastRelease"), 1);
    EXPECT_FALSE(types.At(0)->HasProxy());

    // An attribute that holds a node hands it over as IDispatch.
    ResetTally();
    {
        ComPtr<ISimNode> typeNode = vx::sim::ItemByName(inputs.Get(), "FVN_VARTYPE");
        std::optional<Variant> offered = vx::sim::Attribute(typeNode.Get(), 5);
        ASSERT_TRUE(offered);
        EXPECT_TRUE(vx::QueryAs<ISimNode>(offered->ObjectOrNull()));
        EXPECT_EQ(Tally("RemoteQuery"), 1);
    }
    EXPECT_EQ(Tally("LastRelease"), 2) << "the type node and the offered node";
    EXPECT_EQ(RoundTrips(), TotalCalls() + 3);

    // An element the caller holds may leave the list: its proxy goes with the
    // caller's last reference, once.
    ResetTally();
    {
        ComPtr<ISimNode> second = vx::sim::ItemAt(&types, 1);
        EXPECT_EQ(types.DeleteRow(0, 1), S_OK);
        EXPECT_EQ(Tally("LastRelease"), 0);
    }
    EXPECT_EQ(Tally("LastRelease"), 1);
}

// Fetched through Invoke, a node arrives as IDispatch, as a VARIANT carries it:
// asking it for ISimNode is a round trip.
TEST(SimNodeProxies, ANodeFetchedThroughInvokeHasOnlyIDispatch) {
    Block block = Block::Parse("var A BLOCK-VAR\n");
    CSimNodeList& types = block.List("FVN_VARTYPE");
    ResetTally();
    {
        Variant args[5];  // reversed: location5 ... location1
        args[4] = Variant::I4(0);
        VARIANT raw[5];
        for (int i = 0; i < 5; ++i) raw[i] = args[i].Raw();
        DISPPARAMS params{raw, nullptr, 5, 0};
        Variant element;
        ASSERT_EQ(static_cast<IDispatch*>(&types)->Invoke(2, IID_NULL, 0, DISPATCH_METHOD, &params, element.Put(),
                                                          nullptr, nullptr),
                  S_OK);
        ASSERT_EQ(element.Type(), VT_DISPATCH);
        EXPECT_TRUE(vx::QueryAs<IDispatch>(element.ObjectOrNull()));
        EXPECT_EQ(Tally("RemoteQuery"), 0);
        EXPECT_TRUE(vx::QueryAs<ISimNode>(element.ObjectOrNull()));
        EXPECT_EQ(Tally("RemoteQuery"), 1);
    }
    EXPECT_EQ(Tally("LastRelease"), 1);
}

// A simulator may compare names ignoring letter case; the stand-in does so
// for every lookup by name when told, and compares exactly by default.
TEST(SimNodeList, LookupsByNameIgnoreCaseWhenTold) {
    for (bool ignore : {false, true}) {
        Block block = Block::Parse(std::string("var \xC4RGER BLOCK-VAR\nvar \xE4rger BLOCK-VEC\nscale \xE4RGER\n") +
                                   (ignore ? "lookups nocase\n" : "") + "absent null\n");
        CSimNodeList& types = block.List("FVN_VARTYPE");
        ComPtr<ISimNode> item;
        ASSERT_EQ(GetItem(&types, Variant::AnsiString("\xE4rger"), item), S_OK);
        EXPECT_EQ(static_cast<CSimNode*>(item.Get()), types.At(ignore ? 0 : 1)) << ignore;
        ASSERT_EQ(GetItem(&types, Variant::AnsiString("\xC4RGEr"), item), S_OK);
        EXPECT_EQ(static_cast<CSimNode*>(item.Get()), ignore ? types.At(0) : nullptr) << ignore;
        Bstr wanted = Bstr::FromAnsi("\xC4rger");
        LONG position = 7;
        ASSERT_EQ(block.List("SCALE").FindLabel(wanted.Get(), 0, &position), S_OK);
        EXPECT_EQ(position, ignore ? 0 : -1) << ignore;
        ComPtr<ISimNode> input = vx::sim::FindChild(block.MainNode(), "INPUT");
        EXPECT_EQ(input != nullptr, ignore);
    }
}

TEST(BlockText, StatementsBuildTheTree) {
    Block block = Block::Parse(R"(
        block CALC1          # the block's name
        var FLOW1 MOLE-FLOW FVN_STREAM=S1 +FVN_UOM="KMOL/HR"
        var N "12"
        read FLOW1 N
        scale FLOW1
        handle 17
        field FVN_PHYS_QTY FLOW1 @r8:12.5 "1"
        offered text "MOLE-FLOW\r\nFOO"
        absent null
    )");
    EXPECT_EQ(block.Main().Name(), "CALC1");
    EXPECT_EQ(block.List("FVN_VARTYPE").Labels(), (std::vector<std::string>{"FLOW1", "N"}));
    EXPECT_EQ(block.List("FVN_VARTYPE").At(1)->Value().Type(), VT_BSTR);
    EXPECT_EQ(block.List("READ_VAR").At(1)->Value().TextOrEmpty(), "N");
    EXPECT_EQ(block.List("SCALE").Labels(), std::vector<std::string>{"FLOW1"});
    EXPECT_EQ(V_I4(&block.InputNode("HANDLE").Value().Raw()), 17);

    CSimNode& units = *block.List("FVN_UOM").Find("FLOW1");
    EXPECT_EQ(units.Value().TextOrEmpty(), "KMOL/HR");
    ASSERT_TRUE(units.Attribute(7));
    EXPECT_EQ(V_I4(&units.Attribute(7)->Raw()), 1);
    EXPECT_FALSE(block.List("FVN_STREAM").Find("FLOW1")->Attribute(7));
    CSimNode& phys = *block.List("FVN_PHYS_QTY").Find("FLOW1");
    EXPECT_EQ(phys.Value().Type(), VT_R8);
    EXPECT_EQ(phys.Attribute(7)->TextOrEmpty(), "1");

    ASSERT_TRUE(block.Offered());
    EXPECT_EQ(block.Offered()->Value().TextOrEmpty(), "MOLE-FLOW\r\nFOO");
    EXPECT_EQ(block.List("READ_VAR").AbsentItemMode(), AbsentItem::NullNode);
    EXPECT_EQ(block.Offered()->Children().AbsentItemMode(), AbsentItem::NullNode);
}

TEST(BlockText, BadStatementsNameTheirLine) {
    const char* texts[] = {"var X\n", "\n\nfrob X\n", "offered text \"open\n", "field FVN_UOM X @i8:1\n",
                           "omit NOPE\n", "absent fail nonsense\n"};
    const int lines[] = {1, 3, 1, 1, 1, 1};
    for (size_t i = 0; i < std::size(texts); ++i) {
        try {
            Block::Parse(texts[i]);
            ADD_FAILURE() << "accepted: " << texts[i];
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(std::string(error.what()).rfind("line " + std::to_string(lines[i]) + ":", 0), 0u)
                << error.what();
        }
    }
}

TEST(BlockText, ExamplesParse) {
    size_t examples = 0;
    for (const auto& entry : std::filesystem::directory_iterator(VX_EXAMPLE_BLOCKS_DIR)) {
        if (entry.path().extension() != ".blk") continue;
        ++examples;
        SCOPED_TRACE(entry.path().string());
        EXPECT_NO_THROW(Block::Load(entry.path().string()));
    }
    EXPECT_GT(examples, 0u);
}

}  // namespace
}  // namespace simnode
